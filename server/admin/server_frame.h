// The admin port. It has no login, and therefore listens on the loopback interface only.
// One thread accepts, reads, runs every command and replies, so the connection table needs no lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "common/wire.h"
#include "server/admin/recv_buffer.h"
#include "server/net/send_queue.h"
#include "server/net/socket_loop.h"

namespace vantrel {

// Reads all its fields before it acts. When one is missing it does nothing and appends nothing.
using AdminCmdHandler = std::function<void(WireReader& request, ByteBuffer& reply)>;
using AdminCmdRegistry = std::map<std::uint32_t, AdminCmdHandler>;

// The reply frame to a whole request frame. A command without a handler gets the head alone.
Bytes ProcessAdminRequest(const AdminCmdRegistry& registry, ByteSpan frame);

class CNetCore {
public:
    static constexpr std::size_t kMaxConnections = 63;

    explicit CNetCore(const AdminCmdRegistry& registry) : registry_(registry) {}

    // Takes a random port when `port` is in use, and names the one it got in "main.ini".
    bool Listen(std::uint16_t port);
    void Start();
    void Stop();

private:
    struct AdminConnection {
        platform::Socket socket;
        RecvBuffer received;
        SendQueue unsent;
        bool inputEnded = false;
    };

    void RunPass();
    // False when the connection is done with.
    bool Serve(AdminConnection& connection, bool readable);

    const AdminCmdRegistry& registry_;
    Listener listener_;
    std::vector<AdminConnection> connections_;
    LoopThread loop_;
};

class IAppFrame {
public:
    virtual ~IAppFrame() = default;
    virtual bool Start(std::uint16_t port) = 0;
    virtual void Stop() = 0;
};

class CServerFrame final : public IAppFrame {
public:
    // The registry is complete before Start and outlives the frame.
    explicit CServerFrame(const AdminCmdRegistry& registry) : core_(registry) {}

    bool Start(std::uint16_t port) override;
    void Stop() override { core_.Stop(); }

private:
    CNetCore core_;
};

}  // namespace vantrel
