#include "server/admin/server_frame.h"

#include "common/admin_protocol.h"
#include "common/ini_file.h"
#include "common/random.h"
#include "server/util/log.h"
#include "server/util/paths.h"

namespace vantrel {
namespace {

constexpr int kMaxBindRetries = 4096;

// From 4096 to 8191.
std::uint16_t DrawSparePort() {
    return static_cast<std::uint16_t>((Random32() | 0x1000) & 0x1FFF);
}

}  // namespace

Bytes ProcessAdminRequest(const AdminCmdRegistry& registry, ByteSpan frame) {
    WireReader request(frame);
    const std::uint32_t command = AdminFrameHeader::Read(request).command;
    ByteBuffer reply;
    if (const auto handler = registry.find(command); handler != registry.end()) {
        handler->second(request, reply);
    }
    return MakeAdminFrame(command, reply.View());
}

bool CNetCore::Listen(std::uint16_t port) {
    platform::BindResult result = listener_.Open({platform::kLoopback, port});
    for (int retry = 0; result == platform::BindResult::Unavailable && retry < kMaxBindRetries; ++retry) {
        port = DrawSparePort();
        LogMessage(LOG_FAIL, "Bind adminport failed!Retry another port(%d)!\n", port);
        result = listener_.Open({platform::kLoopback, port});
    }
    if (result != platform::BindResult::Ok) {
        return false;
    }
    CIniFile(MainIniPath()).WriteInt("NET_MOD", "cmdPort", port);
    return true;
}

void CNetCore::Start() {
    loop_.Start([this] { RunPass(); });
}

void CNetCore::Stop() {
    loop_.Stop();
    connections_.clear();
    listener_.Close();
}

void CNetCore::RunPass() {
    // A client that does not take its reply is not read from, which bounds what it can make us hold.
    std::vector<platform::PollItem> items;
    for (const AdminConnection& connection : connections_) {
        const bool replying = !connection.unsent.Empty();
        items.push_back({.socket = &connection.socket, .wantRead = !replying, .wantWrite = replying});
    }
    items.push_back(listener_.Item(connections_.size() < kMaxConnections));
    if (!loop_.Wait(items, kIdleWait)) {
        return;
    }

    for (std::size_t i = 0; i < connections_.size(); ++i) {
        if ((items[i].readable || items[i].writable) && !Serve(connections_[i], items[i].readable)) {
            connections_[i].socket.Close();
        }
    }
    std::erase_if(connections_, [](const AdminConnection& connection) { return !connection.socket; });

    listener_.AcceptReady(items.back(), kMaxConnections - connections_.size(), [this](AcceptedClient client) {
        client.socket.SetNoDelay();
        connections_.push_back({.socket = std::move(client.socket)});
    });
}

bool CNetCore::Serve(AdminConnection& connection, bool readable) {
    if (readable && !RecvMessage(connection.socket, connection.received)) {
        connection.inputEnded = true;
    }
    while (connection.unsent.Flush(connection.socket)) {
        if (!connection.unsent.Empty()) {
            return true;
        }
        if (const auto frame = connection.received.NextFrame()) {
            connection.unsent.Append(ProcessAdminRequest(registry_, *frame));
        } else if (connection.inputEnded && connection.received.HoldsPartialFrame()) {
            // A request that was cut short is answered as command 0.
            connection.received = {};
            connection.unsent.Append(MakeAdminFrame(0, {}));
        } else {
            return !connection.inputEnded && !connection.received.IsBroken();
        }
    }
    return false;
}

bool CServerFrame::Start(std::uint16_t port) {
    if (!core_.Listen(port)) {
        return false;
    }
    core_.Start();
    return true;
}

}  // namespace vantrel
