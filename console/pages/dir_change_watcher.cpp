/*
 * Runs a thread that waits for either a stop event or a change in the folder, and posts at most
 * one message until the window acknowledges it. The window should call Acknowledge before it reads
 * the folder again: a change that comes after the reading but before the call would go unreported.
 */
#include "console/pages/dir_change_watcher.h"

#include <array>

namespace vantrel::console {

CDirChangeWatcher::CDirChangeWatcher(const std::wstring& folder, HWND window, WPARAM value) {
    HANDLE change = FindFirstChangeNotificationW(folder.c_str(), FALSE, FILE_NOTIFY_CHANGE_DIR_NAME);
    if (change == INVALID_HANDLE_VALUE) {
        return;
    }
    change_.reset(change);
    stop_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (stop_) {
        thread_ = std::thread(&CDirChangeWatcher::Watch, this, window, value);
    }
}

CDirChangeWatcher::~CDirChangeWatcher() {
    if (thread_.joinable()) {
        // The join has to end before the members close the handles that the thread waits on.
        SetEvent(stop_.get());
        thread_.join();
    }
}

void CDirChangeWatcher::Watch(HWND window, WPARAM value) {
    // The stop event comes first because the lowest signalled index is returned, so stopping wins
    // over a pending change. A failed wait ends the loop too.
    const std::array events{stop_.get(), change_.get()};
    while (WaitForMultipleObjects(events.size(), events.data(), FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
        // Armed again before the window looks, so that no change falls between the two.
        const bool armed = FindNextChangeNotification(change_.get()) != FALSE;
        if (!reported_.exchange(true)) {
            PostMessageW(window, kChangedMessage, value, 0);
        }
        if (!armed) {
            return;
        }
    }
}

}  // namespace vantrel::console
