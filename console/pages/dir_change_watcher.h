// Tells a window when a folder gains, loses or renames a sub-folder. The window thread owns the
// watcher; the watcher's own thread only posts, so ending it never waits for the window.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace vantrel::console {

class CDirChangeWatcher {
public:
    // Its first parameter is the value that the watcher was given. It may arrive after the watcher's end.
    static constexpr UINT kChangedMessage = 0x04D7;

    // Does nothing when the folder cannot be watched.
    CDirChangeWatcher(const std::wstring& folder, HWND window, WPARAM value);
    ~CDirChangeWatcher();

    // After a message no other is posted until this is called, so a burst of changes costs one refresh.
    void Acknowledge() { reported_ = false; }

private:
    using Handle = std::unique_ptr<void, BOOL(WINAPI*)(HANDLE)>;

    void Watch(HWND window, WPARAM value);

    Handle change_{nullptr, &FindCloseChangeNotification};
    Handle stop_{nullptr, &CloseHandle};
    std::atomic<bool> reported_ = false;
    std::thread thread_;
};

}  // namespace vantrel::console
