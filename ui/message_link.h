// Subclassing: an object that sees a window's messages before the window's own procedure does.
//
// A module replaces a window's procedure once, however many links it puts on the window, and its links
// can leave in any order. Leaving never cuts off somebody else who has subclassed the window since.
// Only the thread that owns the windows uses this; nothing is locked.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

namespace vantrel::ui {

class MessageLink {
public:
    MessageLink() = default;
    MessageLink(const MessageLink&) = delete;
    MessageLink& operator=(const MessageLink&) = delete;
    // Leaves the window; never destroys it.
    virtual ~MessageLink();

    // Null before Subclass, after Unsubclass and once the window is destroyed.
    HWND Handle() const { return window_; }

    // Goes in front of the module's other links on the window. False when `window` is no window or the
    // object is on one already.
    bool Subclass(HWND window);
    // May be called from within WindowProc; DefaultProc keeps working afterwards.
    void Unsubclass();

    // The module's newest link on the window that is a `Link`, or null.
    template <class Link>
    static Link* Find(HWND window) {
        for (MessageLink* link = First(window); link != nullptr; link = link->Next()) {
            if (auto* found = dynamic_cast<Link*>(link)) {
                return found;
            }
        }
        return nullptr;
    }

protected:
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
        return DefaultProc(message, wParam, lParam);
    }
    // Hands any message to the next link, or to the procedure that the window had before.
    LRESULT DefaultProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Runs after WM_NCDESTROY, when Handle() is null already. The object may be deleted in it.
    virtual void OnWindowGone() {}

private:
    struct Chain;

    static MessageLink* First(HWND window);
    MessageLink* Next() const;

    HWND window_ = nullptr;
    std::shared_ptr<Chain> chain_;
    std::uint64_t position_ = 0;  // Higher positions see a message first.
};

}  // namespace vantrel::ui
