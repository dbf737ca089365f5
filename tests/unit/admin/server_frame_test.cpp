#include "server/admin/server_frame.h"

#include <gtest/gtest.h>

#include "common/admin_protocol.h"
#include "server/util/paths.h"
#include "tests/unit/support/support.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using platform::Socket;

constexpr std::uint32_t kEcho = 1;
constexpr std::uint32_t kLarge = 2;

class AdminPort : public testing::Test {
protected:
    void SetUp() override {
        SetProgramDir(test::NewFolder());
        registry_[kEcho] = [](WireReader& in, ByteBuffer& reply) { reply.Append(in.TakeRest()); };
        registry_[kLarge] = [this](WireReader&, ByteBuffer& reply) { reply.Append(large_); };
        ASSERT_TRUE(frame_.Start(kAdminPort));
    }

    static Socket Connect(ByteSpan request = {}) {
        Socket socket = Socket::Tcp();
        EXPECT_TRUE(socket.ConnectWithin({platform::kLoopback, kAdminPort}, 30s));
        EXPECT_TRUE(socket.SendAllWithin(request, 30s));
        return socket;
    }

    // Fewer bytes when the connection ends first.
    static Bytes Read(const Socket& socket, std::size_t count) {
        Bytes bytes(count);
        std::size_t have = 0;
        while (have < count) {
            const auto transfer = socket.ReceiveWithin(std::span(bytes).subspan(have), 30s);
            if (!transfer.Ok()) {
                EXPECT_TRUE(transfer.Ended());
                break;
            }
            have += transfer.count;
        }
        bytes.resize(have);
        return bytes;
    }

    const Bytes echo_ = MakeAdminFrame(kEcho, test::Hex("01 02 03"));
    const Bytes large_ = test::Noise(12 << 20);
    AdminCmdRegistry registry_;
    CServerFrame frame_{registry_};
};

TEST_F(AdminPort, AReplyOfMegabytesReachesASlowReaderWholeAndHoldsUpNobody) {
    Bytes requests = MakeAdminFrame(kLarge, {});
    AppendBytes(requests, echo_);
    const Socket slow = Connect(requests);
    slow.ShutdownSending();

    Bytes received = Read(slow, 100);
    EXPECT_EQ(Read(Connect(echo_), echo_.size()), echo_);
    AppendBytes(received, Read(slow, 2 * large_.size()));

    Bytes expected = MakeAdminFrame(kLarge, large_);
    AppendBytes(expected, echo_);
    EXPECT_TRUE(received == expected) << received.size();
}

TEST_F(AdminPort, TheLargestFrameIsAnsweredAndAnImpossibleLengthCloses) {
    const Bytes largest = MakeAdminFrame(kEcho, test::Noise(kMaxAdminRequestSize - 8));
    EXPECT_TRUE(Read(Connect(largest), largest.size()) == largest);

    for (const char* head : {"00000007 00000001", "00010001 00000001", "FFFFFFFF 00000001"}) {
        Bytes requests = echo_;
        AppendBytes(requests, test::Hex(head));
        EXPECT_EQ(Read(Connect(requests), 100), echo_) << head;
    }
}

TEST_F(AdminPort, AFrameThatIsCutShortIsAnsweredAsCommandZero) {
    const Socket socket = Connect(ByteSpan(echo_).first(9));
    socket.ShutdownSending();
    EXPECT_EQ(Read(socket, 100), test::Hex("00000008 00000000"));
}

TEST_F(AdminPort, AClientBeyondTheTableWaitsForAPlace) {
    std::vector<Socket> clients;
    while (clients.size() < CNetCore::kMaxConnections) {
        ASSERT_EQ(Read(clients.emplace_back(Connect(echo_)), echo_.size()), echo_);
    }
    const Socket waiting = Connect(echo_);
    for (int pass = 0; pass < 3; ++pass) {
        ASSERT_TRUE(clients[0].SendAllWithin(echo_, 30s));
        ASSERT_EQ(Read(clients[0], echo_.size()), echo_);
    }
    EXPECT_FALSE(platform::WaitForSocket({.socket = &waiting}, 0ms));

    clients.pop_back();
    EXPECT_EQ(Read(waiting, echo_.size()), echo_);
}

}  // namespace
}  // namespace vantrel
