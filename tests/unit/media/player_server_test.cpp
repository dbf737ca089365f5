// What the system tests cannot reach: the server never starts its HTTP agent, and they cannot move the clock.
#include <gtest/gtest.h>

#include "common/link_code.h"
#include "common/sha1.h"
#include "platform/file.h"
#include "server/admin/admin.h"
#include "server/media/http_server.h"
#include "server/util/paths.h"
#include "server/util/settings.h"
#include "tests/unit/support/support.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using platform::Socket;

class PlayerServer : public testing::Test {
protected:
    static constexpr std::uint16_t kPort = 18680;

    void SetUp() override {
        SetProgramDir(test::NewFolder());
        platform::MakeFolder(SeedDir());
        Settings().htpLimit = 8000;
        ASSERT_TRUE(GetHttpServerMgr().Start(kPort));
    }
    void TearDown() override {
        GetHttpServerMgr().Stop();
        GetHttpAgent().Stop();
    }

    Socket Request(const std::string& target) const {
        Socket socket = Socket::Tcp();
        const std::string request = "GET " + target + " HTTP/1.1\r\nHost: " + site_ + "\r\n\r\n";
        EXPECT_TRUE(socket.ConnectWithin({platform::kLoopback, kPort}, 30s));
        EXPECT_TRUE(socket.SendAllWithin(AsBytes(request), 30s));
        return socket;
    }

    static std::string ReadSome(const Socket& socket) {
        Bytes buffer(65536);
        const auto transfer = socket.ReceiveWithin(buffer, 30s);
        EXPECT_NE(transfer.status, platform::SocketStatus::WouldBlock);
        return std::string(AsText(ByteSpan(buffer).first(transfer.count)));
    }

    static std::string ReadToEnd(const Socket& socket) {
        std::string all;
        for (std::string more; !(more = ReadSome(socket)).empty();) {
            all += more;
        }
        return all;
    }

    // Plays the web site for one request, and keeps the connection open.
    Socket AnswerAsSite(const std::string& reply) const {
        EXPECT_TRUE(platform::WaitForSocket({.socket = &origin_}, 30s));
        Endpoint remote;
        Socket socket = origin_.Accept(remote);
        ReadSome(socket);
        EXPECT_TRUE(socket.SendAllWithin(AsBytes(reply), 30s));
        return socket;
    }

    const Socket origin_ = Socket::TcpListener({platform::kLoopback, 0});
    const std::string site_ = origin_.LocalEndpoint().ToString();
    const std::string content_{AsText(test::Noise(40000))};
};

TEST_F(PlayerServer, ABrowserGetsWhatTheAgentFetches) {
    GetHttpAgent().Start();
    const std::string refusal = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
    const Socket refused = Request("http://" + site_ + "/missing.flv");
    const Socket first = AnswerAsSite(refusal);
    EXPECT_EQ(ReadToEnd(refused), refusal);

    const Socket served = Request("http://" + site_ + "/fetched.flv");
    const Socket second = AnswerAsSite(
        "HTTP/1.1 200 OK\r\nContent-Type: video/x-flv\r\nContent-Length: 40000\r\n\r\n" + content_);
    EXPECT_TRUE(ReadToEnd(served).ends_with(content_));
}

TEST_F(PlayerServer, ALinkShareServesTheWaitingBrowserAndTheNextFromItsTask) {
    const std::string url = "http://" + site_ + "/shared.mp4";
    const RequestKey key{Sha1(AsBytes("shared.mp4"))};
    const Socket waiting = Request(url);
    GetMediaHooks().bindRequestToTask = [](const RequestKey& waitedFor, const InfoHash& task) {
        EXPECT_TRUE(test::WaitUntil([&] { return GetHttpServerMgr().BindRequestToTask(waitedFor, task); }));
    };
    test::PutFile(ProgramDir() + "shared.mp4", content_);
    GetShareTaskMgr().AddLinkShare(
        {.path = ProgramDir() + "shared.mp4", .sourceUrl = url, .requestKey = key});
    GetShareTaskMgr().Start();
    EXPECT_TRUE(ReadToEnd(waiting) == content_);
    GetShareTaskMgr().Stop();

    EXPECT_EQ(GetTaskMgr().GetHttpSourceUrl(GetHttpAgent().GetLinkHash(key).value()), url);
    EXPECT_TRUE(ReadToEnd(Request(url)) == content_);
}

TEST_F(PlayerServer, AStreamWithoutDataEndsAfterFiftySeconds) {
    test::ManualClock clock;
    const InfoHash hash{Sha1(AsBytes("never arrives"))};
    ASSERT_TRUE(GetTaskAdder().AddTaskByHash(hash, ProgramDir() + "a.mp4"));
    const Socket player = Request("/100/" + HashToHex(ScrambleLinkHash(hash)) + "/a.mp4");
    EXPECT_TRUE(ReadSome(player).starts_with("HTTP/1.1 200 OK"));

    clock.Advance(51s);
    EXPECT_EQ(ReadToEnd(player), "");
    GetHttpServerMgr().Stop();
}

}  // namespace
}  // namespace vantrel
