// Whether the console is connected to the server. Connecting takes seconds when nobody answers, so a
// thread of its own does it.
//
// The window thread calls everything here. ConsoleLock keeps the status request, and any other that
// takes it, apart from a connection attempt; the thread never waits for the window thread.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "netlib/entries.h"
#include "netlib/error_code.h"
#include "platform/event.h"

namespace vantrel::console {

class ServerLink {
public:
    struct Hooks {
        std::function<netlib::NetErrorCode(netlib::ServerStatus&)> requestStatus;
        // These two run on the link's thread.
        std::function<bool()> connect;
        std::function<void()> onConnected;
    };

    ~ServerLink() { Stop(); }

    void Start(Hooks hooks);
    // Waits for an attempt that is under way.
    void Stop();

    // Connected, it fetches the status, and a failure breaks the link. Otherwise it has the thread try.
    void PollServerStatus();

    bool Connected() const { return linkErrorCode_ == netlib::NET_OK; }
    // The last one received; all zero before the first.
    const netlib::ServerStatus& Status() const { return status_; }
    std::mutex& ConsoleLock() { return consoleLock_; }

private:
    void ConnectWatchThread();

    Hooks hooks_;
    netlib::ServerStatus status_{};
    std::mutex consoleLock_;
    std::atomic<netlib::NetErrorCode> linkErrorCode_ = netlib::NET_ERR_FAILED;
    std::atomic<bool> connecting_ = false;
    std::atomic<bool> stopping_ = false;
    platform::Event wake_;
    std::thread thread_;
};

}  // namespace vantrel::console
