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

namespace vantrel {

inline constexpr std::uint16_t kWebAdminPort = 8780;

class WebAdminServer {
public:
    // Further clients wait in the backlog; a silent one holds its place for `receiveTime` at most.
    static constexpr std::size_t kMaxRequests = 64;
    // More than a browser opens. Further ones are closed, or one stranger could keep every place taken.
    static constexpr std::size_t kMaxRequestsPerAddress = 16;

    explicit WebAdminServer(WebSite::Expander expander,
                            std::chrono::milliseconds receiveTime = std::chrono::seconds(3))
        : site_(std::move(expander)), receiveTime_(receiveTime) {}
    ~WebAdminServer() { Stop(); }

    bool Start(std::uint16_t port);
    // Breaks off the requests under way and waits for their threads.
    void Stop();

private:
    struct Request {
        AcceptedClient client;
        std::atomic<bool> done = false;
        std::jthread thread;  // last, so that it is joined before the socket closes
    };

    void WebAdminListenPass();
    void Admit(AcceptedClient client);
    void WebAdminConnThread(Request& request);

    WebSite site_;
    const std::chrono::milliseconds receiveTime_;
    Listener listener_;
    LoopThread loop_;
    std::list<Request> requests_;
};

}  // namespace vantrel
