#include "ui/message_link.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace vantrel::ui {

// The links of this module on one window. A chain without links stays for as long as a later subclass
// still calls into it, and then only passes messages on.
struct MessageLink::Chain {
    using Map = std::unordered_map<HWND, std::shared_ptr<Chain>>;

    HWND window = nullptr;
    WNDPROC previous = nullptr;
    std::vector<MessageLink*> links;  // oldest first
    std::uint64_t lastPosition = 0;

    static Map& All() {
        // Never destroyed: messages still arrive, and static objects still leave, while the module ends.
        static union Storage {
            Map map;
            Storage() : map() {}
            ~Storage() {}
        } storage;
        return storage.map;
    }

    static std::shared_ptr<Chain> Of(HWND window) {
        const auto found = All().find(window);
        return found == All().end() ? nullptr : found->second;
    }

    static std::shared_ptr<Chain> Install(HWND window) {
        auto chain = std::make_shared<Chain>();
        chain->window = window;
        chain->previous = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Dispatch)));
        return chain->previous == nullptr ? nullptr : (All()[window] = chain);
    }

    void RemoveIfOutermost() const {
        if (GetWindowLongPtrW(window, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&Dispatch)) {
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
            All().erase(window);
        }
    }

    LRESULT Deliver(MessageLink* link, UINT message, WPARAM wParam, LPARAM lParam) const {
        return link != nullptr ? link->WindowProc(message, wParam, lParam)
                               : CallWindowProcW(previous, window, message, wParam, lParam);
    }

    void Dissolve() {
        RemoveIfOutermost();
        All().erase(window);
        while (!links.empty()) {
            MessageLink* link = links.back();
            links.pop_back();
            link->window_ = nullptr;
            link->OnWindowGone();
        }
    }

    static LRESULT CALLBACK Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        const auto chain = Of(window);
        if (!chain) {
            return DefWindowProcW(window, message, wParam, lParam);
        }
        MessageLink* first = chain->links.empty() ? nullptr : chain->links.back();
        const LRESULT result = chain->Deliver(first, message, wParam, lParam);
        if (message == WM_NCDESTROY) {
            chain->Dissolve();
        }
        return result;
    }
};

MessageLink::~MessageLink() {
    Unsubclass();
}

bool MessageLink::Subclass(HWND window) {
    if (window_ != nullptr || !IsWindow(window)) {
        return false;
    }
    chain_ = Chain::Of(window);
    if (!chain_) {
        chain_ = Chain::Install(window);
    }
    if (!chain_) {
        return false;
    }
    window_ = window;
    position_ = ++chain_->lastPosition;
    chain_->links.push_back(this);
    return true;
}

void MessageLink::Unsubclass() {
    if (window_ == nullptr) {
        return;
    }
    window_ = nullptr;
    std::erase(chain_->links, this);
    if (chain_->links.empty()) {
        chain_->RemoveIfOutermost();
    }
}

LRESULT MessageLink::DefaultProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const auto chain = chain_;  // This object may be gone before the call returns.
    return chain ? chain->Deliver(Next(), message, wParam, lParam) : 0;
}

MessageLink* MessageLink::First(HWND window) {
    const auto chain = Chain::Of(window);
    return chain && !chain->links.empty() ? chain->links.back() : nullptr;
}

MessageLink* MessageLink::Next() const {
    const auto& links = chain_->links;
    const auto next = std::find_if(links.rbegin(), links.rend(),
                                   [this](const MessageLink* link) { return link->position_ < position_; });
    return next == links.rend() ? nullptr : *next;
}

}  // namespace vantrel::ui
