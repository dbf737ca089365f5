// A client of one of the server's TCP ports, for tests that run the port on real sockets.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/bytes.h"
#include "platform/socket.h"

namespace vantrel::test {

class TcpClient {
public:
    // Connects from 127.0.0.`host`.
    explicit TcpClient(std::uint16_t port, std::uint8_t host = 1) {
        EXPECT_EQ(socket_.Bind({{127, 0, 0, host}, 0}), platform::BindResult::Ok);
        EXPECT_TRUE(socket_.ConnectWithin({platform::kLoopback, port}, kLongestWait));
    }

    // A failure shows in what is read next.
    void Send(std::string_view text) const { socket_.SendAllWithin(AsBytes(text), kLongestWait); }

    // Empty when the server has closed the connection.
    std::string ReadSome() const {
        Bytes buffer(65536);
        const auto transfer = socket_.ReceiveWithin(buffer, kLongestWait);
        EXPECT_NE(transfer.status, platform::SocketStatus::WouldBlock);
        return std::string(AsText(ByteSpan(buffer).first(transfer.count)));
    }

    std::string ReadToEnd() const {
        std::string all;
        for (std::string more; !(more = ReadSome()).empty();) {
            all += more;
        }
        return all;
    }

private:
    static constexpr std::chrono::seconds kLongestWait{30};

    platform::Socket socket_ = platform::Socket::Tcp();
};

}  // namespace vantrel::test
