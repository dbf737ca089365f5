/*
 * Runs a server's pass function on a thread of its own until it is stopped or a wait fails, and
 * takes clients from a listening socket in bounded batches. A pass waits through LoopThread::Wait
 * on the items that Listener::Item and others supply, then gives the listener's item back to
 * AcceptReady.
 */
#include "server/net/socket_loop.h"

#include <system_error>
#include <utility>

#include "platform/process.h"
#include "server/util/log.h"

namespace vantrel {

bool LoopThread::Start(std::function<void()> pass, const ThreadFactory& makeThread, LogThrottle* refusals) {
    // Set before the thread exists, since a new thread that still saw false would end at once.
    running_ = true;
    try {
        thread_ = makeThread([this, pass = std::move(pass)] {
            while (running_) {
                pass();
            }
        });
    } catch (const std::system_error& error) {
        running_ = false;
        LogThreadRefused(refusals != nullptr ? *refusals : ownRefusals_, "A port's",
                         "the work that needed it is refused", error);
        return false;
    }
    return true;
}

void LoopThread::Stop() {
    if (thread_.joinable()) {
        // The flag goes down before the wake, or the loop could wake, find it still set and wait
        // once more. A pass must not call Stop, as the thread would join itself.
        running_ = false;
        poller_.Wake();
        thread_.join();
    }
}

bool LoopThread::Wait(std::span<platform::PollItem> items, std::chrono::milliseconds timeout) {
    if (!poller_.Wait(items, timeout)) {
        LogMessage(LOG_ERROR, "Waiting on sockets failed (%d); a port is no longer served.\n",
                   platform::LastErrorCode());
        // The thread ends by itself after this pass but stays joinable, so Stop still has to join
        // it.
        running_ = false;
    }
    return running_;
}

platform::BindResult Listener::Open(Endpoint local) {
    socket_ = platform::Socket::Tcp();
    const auto result = socket_ ? socket_.Listen(local) : platform::BindResult::Failed;
    if (result != platform::BindResult::Ok) {
        socket_.Close();
    }
    return result;
}

platform::PollItem Listener::Item(bool hasRoom) {
    // Reading the mark also clears it, so the listener sits out one pass only.
    const bool resting = std::exchange(resting_, false);
    return {.socket = &socket_, .wantRead = hasRoom && !resting};
}

void Listener::AcceptReady(const platform::PollItem& item, std::size_t limit,
                           const std::function<void(AcceptedClient)>& take) {
    // Clients beyond the limit stay in the backlog for a later pass, so a rush of them cannot hold
    // up the loop's other sockets.
    for (std::size_t count = 0; item.readable && count < limit; ++count) {
        AcceptedClient client;
        client.socket = socket_.Accept(client.remote);
        if (!client.socket) {
            // Out of descriptors, the socket stays ready; sitting a pass out keeps the loop from spinning.
            resting_ = count == 0 && platform::WaitForSocket({.socket = &socket_}, {});
            return;
        }
        take(std::move(client));
    }
}

}  // namespace vantrel
