// The port of the browser administration. One thread accepts, and each request runs on a thread of
// its own. Only the accepting thread, and Stop after it has ended, touch the list of requests.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <thread>

#include "server/admin/web_site.h"
#include "server/net/socket_loop.h"

namespace vantrel {

inline constexpr std::uint16_t kWebAdminPort = 8780;

class WebAdminServer {
public:
    // Further clients wait in the backlog; a silent one holds its place for three seconds at most.
    static constexpr std::size_t kMaxRequests = 64;

    explicit WebAdminServer(WebSite::Expander expander) : site_(std::move(expander)) {}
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
    void WebAdminConnThread(Request& request);

    WebSite site_;
    Listener listener_;
    LoopThread loop_;
    std::list<Request> requests_;
};

}  // namespace vantrel
