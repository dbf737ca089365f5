/*
 * Keeps the link alive with one worker thread that sleeps on an event until a poll finds the link
 * down. Start must store the hooks before the thread runs. Status requests and connection attempts
 * both hold consoleLock_, which is not recursive, so no hook may take it.
 */
#include "console/model/server_link.h"

namespace vantrel::console {

void ServerLink::Start(Hooks hooks) {
    hooks_ = std::move(hooks);
    thread_ = std::thread(&ServerLink::ConnectWatchThread, this);
}

void ServerLink::Stop() {
    if (thread_.joinable()) {
        // Set before the wake-up, or the thread could see the old value and sleep again while join
        // waits.
        stopping_ = true;
        wake_.Set();
        thread_.join();
    }
}

void ServerLink::PollServerStatus() {
    if (Connected()) {
        const std::lock_guard lock(consoleLock_);
        // A failure code stored here makes the next poll wake the thread.
        linkErrorCode_ = hooks_.requestStatus(status_);
    } else if (!connecting_.exchange(true)) {
        wake_.Set();
    }
}

void ServerLink::ConnectWatchThread() {
    for (wake_.Wait(); !stopping_; wake_.Wait()) {
        if (!Connected()) {
            const std::lock_guard lock(consoleLock_);
            if (hooks_.connect()) {
                linkErrorCode_ = netlib::NET_OK;
                hooks_.onConnected();
            }
        }
        connecting_ = false;
    }
}

}  // namespace vantrel::console
