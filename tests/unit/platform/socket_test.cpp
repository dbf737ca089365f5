#include "platform/socket.h"

#include <gtest/gtest.h>

#include <thread>

#include "native_socket.h"
#include "platform/poller.h"
#include "tests/unit/support/support.h"

namespace vantrel::platform {
namespace {

using namespace std::chrono_literals;

struct Connection {
    Socket client = Socket::Tcp();
    Socket server;

    explicit Connection(const Socket& listener) {
        EXPECT_TRUE(client.ConnectWithin(listener.LocalEndpoint(), 30s));
        EXPECT_TRUE(WaitForSocket({.socket = &listener}, 30s));
        Endpoint remote;
        server = listener.Accept(remote);
        EXPECT_EQ(remote, client.LocalEndpoint());
    }
};

TEST(Socket, CarriesMoreThanItsBuffersHoldAndThenReportsTheClose) {
    Connection connection(Socket::TcpListener({kLoopback, 0}));
    const Bytes sent = test::Noise(8 << 20);
    const std::jthread sender([&] {
        EXPECT_TRUE(connection.client.SendAllWithin(sent, 30s));
        connection.client.ShutdownSending();
    });

    Bytes received;
    Bytes buffer(65536);
    Transfer transfer;
    while ((transfer = connection.server.ReceiveWithin(buffer, 30s)).Ok()) {
        AppendBytes(received, ByteSpan(buffer).first(transfer.count));
    }
    EXPECT_EQ(transfer.status, SocketStatus::Closed);
    EXPECT_TRUE(received == sent);
}

TEST(Socket, SendingToAClosedPeerFailsWithoutASignal) {
    Connection connection(Socket::TcpListener({kLoopback, 0}));
    connection.server.Close();
    EXPECT_TRUE(test::WaitUntil([&] { return connection.client.Send(AsBytes("a"), AsBytes("b")).Ended(); }));
}

TEST(Socket, ATakenPortIsUnavailableAndAFreeOneRefuses) {
    Socket listener = Socket::TcpListener({kLoopback, 0});
    const Endpoint endpoint = listener.LocalEndpoint();
    EXPECT_EQ(Socket::Tcp().Listen(endpoint), BindResult::Unavailable);

    listener.Close();
    const Socket client = Socket::Tcp();
    const bool started = client.StartConnect(endpoint);
    EXPECT_TRUE(!started || WaitForSocket({.socket = &client, .wantRead = false, .wantWrite = true}, 30s));
    EXPECT_FALSE(client.ConnectSucceeded());
}

TEST(Socket, ALongDatagramIsCutAndAnUnreachablePortIsNoError) {
    const Socket socket = Socket::Udp();
    ASSERT_EQ(socket.Bind({kLoopback, 0}), BindResult::Ok);
    socket.SendTo(AsBytes("lost"), {kLoopback, 9});
    socket.SendTo(AsBytes("0123456789"), socket.LocalEndpoint());

    Bytes buffer(4);
    Endpoint sender;
    ASSERT_TRUE(test::WaitUntil([&] {
        const Transfer received = socket.ReceiveFrom(buffer, sender);
        EXPECT_FALSE(received.Ended());
        return received.count == 4;
    }));
    EXPECT_EQ(AsText(buffer), "0123");
    EXPECT_EQ(sender, socket.LocalEndpoint());
}

TEST(Poller, NamesTheReadySocketAmongMoreThanSixtyFour) {
    const Socket listener = Socket::TcpListener({kLoopback, 0});
    std::vector<Connection> connections;
    connections.reserve(100);
    std::vector<PollItem> items{{.socket = nullptr}};
    for (int count = 0; count < 100; ++count) {
        items.push_back({.socket = &connections.emplace_back(listener).server});
    }
    connections.back().client.Send(AsBytes("x"));

    ASSERT_TRUE(Poller().Wait(items, 30s));
    for (const PollItem& item : items) {
        EXPECT_EQ(item.readable, &item == &items.back());
    }
}

TEST(Poller, UrgentDataDoNotMakeAFullSocketWritable) {
    Connection connection(Socket::TcpListener({kLoopback, 0}));
    ASSERT_EQ(send(static_cast<native::Handle>(connection.client.NativeHandle()), "ab", 2, MSG_OOB), 2);
    ASSERT_TRUE(WaitForSocket({.socket = &connection.server}, 30s));

    const Bytes block(65536);
    EXPECT_TRUE(test::WaitUntil([&] {
        while (connection.server.Send(block).Ok()) {
        }
        return !WaitForSocket({.socket = &connection.server, .wantRead = false, .wantWrite = true}, 0s);
    }));
}

TEST(Poller, AWakeEndsTheCurrentWaitOrTheNext) {
    Poller poller;
    poller.Wake();
    EXPECT_TRUE(poller.Wait({}, 24h));
    const std::jthread waker([&] { poller.Wake(); });
    EXPECT_TRUE(poller.Wait({}, 24h));
}

TEST(Address, OnlyFourOctetsAreAnAddress) {
    EXPECT_EQ(Ipv4Address::Parse("192.168.0.255").value().ToString(), "192.168.0.255");
    for (const char* text : {"", "1.2.3", "1.2.3.4.5", "1.2.3.256", "1.2.3.-4", "1..2.3", "1.2.3.4 "}) {
        EXPECT_FALSE(Ipv4Address::Parse(text)) << text;
    }
    EXPECT_EQ(Resolve("localhost"), kLoopback);
    EXPECT_FALSE(Resolve("nowhere.invalid"));
}

}  // namespace
}  // namespace vantrel::platform
