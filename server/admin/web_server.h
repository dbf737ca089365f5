// The port of the browser administration. One thread accepts, and each request runs on a thread of
// its own. Only the accepting thread, and Stop after it has ended, touch the list of requests.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <thread>

#include "server/admin/web_site.h"
#include "server/net/socket_loop.h"
#include "server/net/thread_factory.h"

namespace vantrel {

inline constexpr std::uint16_t kWebAdminPort = 8780;

class WebAdminServer {
public:
    // Further clients wait in the backlog; a silent one holds its place for `receiveTime` at most.
    static constexpr std::size_t kMaxRequests = 64;
    // More than a browser opens. Further ones are closed, or one stranger could keep every place taken.
    static constexpr std::size_t kMaxRequestsPerAddress = 16;

    // A request whose thread `makeThread` cannot give is refused, and the port goes on.
    explicit WebAdminServer(WebSite::Expander expander,
                            std::chrono::milliseconds receiveTime = std::chrono::seconds(3),
                            ThreadFactory makeThread = SystemThread)
        : site_(std::move(expander)), receiveTime_(receiveTime), makeThread_(std::move(makeThread)) {}
    ~WebAdminServer() { Stop(); }

    // False, logged, when the port is taken or its thread cannot be made.
    bool Start(std::uint16_t port);
    // Breaks off the requests under way and waits for their threads.
    void Stop();

private:
    struct Request {
        // Joined before the socket closes.
        ~Request() {
            if (thread.joinable()) {
                thread.join();
            }
        }
        AcceptedClient client;
        std::atomic<bool> done = false;
        std::thread thread;
    };

    void WebAdminListenPass();
    void Admit(AcceptedClient client);
    void WebAdminConnThread(Request& request);

    WebSite site_;
    const std::chrono::milliseconds receiveTime_;
    const ThreadFactory makeThread_;
    LogThrottle refusals_;
    Listener listener_;
    LoopThread loop_;
    std::list<Request> requests_;
};

}  // namespace vantrel
