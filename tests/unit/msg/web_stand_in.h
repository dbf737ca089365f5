// A web server on a real socket, which a test drives one step at a time.
#pragma once

#include <gtest/gtest.h>

#include <array>

#include "common/http_head.h"
#include "common/text.h"
#include "platform/poller.h"

namespace vantrel::test {

// Holds one connection at a time. A test calls NextRequest first, then Send or Reply on the
// connection it accepted; port 0 lets the system pick a free port, which Address reports.
class WebStandIn {
public:
    explicit WebStandIn(std::uint16_t port = 0)
        : listener_(platform::Socket::TcpListener({platform::kLoopback, port})) {}

    Endpoint Address() const { return listener_.LocalEndpoint(); }

    // Hangs up, accepts the next connection and returns its request, body included.
    std::string NextRequest() {
        HangUp();
        Endpoint remote;
        EXPECT_TRUE(platform::WaitForSocket({.socket = &listener_}, kPatience));
        connection_ = listener_.Accept(remote);
        std::string request;
        // The loop also ends when the client closes or the time runs out, so the returned request
        // can be incomplete.
        while (!IsWhole(request) && ReceiveInto(request).Ok()) {
        }
        return request;
    }

    void Send(std::string_view text) const { connection_.SendAllWithin(AsBytes(text), kPatience); }
    // Extra headers are pasted in as they are, so each one has to bring its own "\r\n".
    void Reply(std::string_view status, std::string_view body, std::string_view headers = "") const {
        Send("HTTP/1.1 " + std::string(status) + "\r\n" + std::string(headers) +
             "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body));
    }
    void HangUp() { connection_.Close(); }

    // Waits for the client to close the connection.
    bool ClientHangsUp() const {
        std::string unexpected;
        // A single read decides: if the client sends data instead of closing, the result is false.
        return ReceiveInto(unexpected).Ended();
    }
    // The empty timeout makes this a check that does not wait.
    bool HasWaitingClient() const { return platform::WaitForSocket({.socket = &listener_}, {}); }

private:
    static constexpr std::chrono::seconds kPatience{60};

    // Without a Content-Length the body counts as empty. With a head of 80 bytes and a length of
    // 20, the request is whole at 100 bytes.
    static bool IsWhole(std::string_view request) {
        const auto head = HttpHeadLength(request);
        const auto body = LeadingNumber(FindHttpHeader(request, "Content-Length").value_or("0"));
        return head && request.size() >= *head + static_cast<std::size_t>(body);
    }

    platform::Transfer ReceiveInto(std::string& text) const {
        std::array<std::byte, 4096> buffer;
        const platform::Transfer transfer = connection_.ReceiveWithin(buffer, kPatience);
        text += AsText(std::span(buffer).first(transfer.count));
        return transfer;
    }

    platform::Socket listener_;
    platform::Socket connection_;
};

}  // namespace vantrel::test
