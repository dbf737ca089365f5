// What the servers that answer on a TCP port of their own have in common: the thread that waits on
// their sockets, and the listening socket.
// Unless said otherwise, an object is used by its loop's thread alone.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <span>
#include <thread>

#include "platform/poller.h"
#include "platform/socket.h"
#include "server/net/thread_factory.h"

namespace vantrel {

// The longest wait of a loop that has nothing scheduled.
inline constexpr std::chrono::milliseconds kIdleWait{1000};

class LoopThread {
public:
    ~LoopThread() { Stop(); }

    // Calls `pass` over and over until Stop, or until a wait fails. Start and Stop belong to the owner.
    // False, logged through `refusals` (the loop's own throttle when null), when `makeThread` has no
    // thread to give; the loop then does not run.
    bool Start(std::function<void()> pass, const ThreadFactory& makeThread = SystemThread,
               LogThrottle* refusals = nullptr);
    // Returns when the thread has ended. Does nothing when it was not started.
    void Stop();

    // Any thread may end the current wait.
    void Wake() { poller_.Wake(); }
    // False when the pass should return at once, because the loop is ending.
    bool Wait(std::span<platform::PollItem> items, std::chrono::milliseconds timeout);

private:
    platform::Poller poller_;
    std::atomic<bool> running_ = false;
    std::thread thread_;
    LogThrottle ownRefusals_;
};

struct AcceptedClient {
    platform::Socket socket;
    Endpoint remote;
};

class Listener {
public:
    platform::BindResult Open(Endpoint local);
    void Close() { socket_.Close(); }
    std::uint16_t Port() const { return socket_.LocalEndpoint().port; }

    // What to wait for in this pass; without `hasRoom`, new clients stay in the backlog.
    platform::PollItem Item(bool hasRoom = true);
    // Hands over the waiting clients, at most `limit`, when the wait reported `item` as ready.
    void AcceptReady(const platform::PollItem& item, std::size_t limit,
                     const std::function<void(AcceptedClient)>& take);

private:
    platform::Socket socket_;
    bool resting_ = false;
};

}  // namespace vantrel
