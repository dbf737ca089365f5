// What the system tests cannot reach: the server never starts its HTTP agent, and they cannot move the clock.
#include <gtest/gtest.h>

#include <system_error>

#include "common/link_code.h"
#include "common/sha1.h"
#include "platform/file.h"
#include "server/admin/admin.h"
#include "server/media/http_server.h"
#include "server/task/task_db.h"
#include "server/util/log.h"
#include "server/util/paths.h"
#include "server/util/settings.h"
#include "tests/unit/support/support.h"
#include "tests/unit/support/tcp_client.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using platform::Socket;
using test::TcpClient;

class PlayerServer : public testing::Test {
protected:
    static constexpr std::uint16_t kPort = 18680;

    void SetUp() override {
        SetProgramDir(test::NewFolder());
        platform::MakeFolder(SeedDir());
        // Tasks are listed only once their rows are stored.
        ASSERT_TRUE(GetDbTaskConfig().Open(ProgramDir() + "fileList.dat"));
        Settings().htpLimit = 8000;
        ASSERT_TRUE(GetHttpServerMgr().Start(kPort));
    }
    void TearDown() override {
        GetHttpServerMgr().Stop();
        GetHttpAgent().Stop();
        GetDbTaskConfig().Close();
    }

    TcpClient Request(const std::string& target, std::uint8_t host = 1, std::uint16_t port = kPort) const {
        TcpClient client(port, host);
        client.Send("GET " + target + " HTTP/1.1\r\nHost: " + site_ + "\r\n\r\n");
        return client;
    }

    // Plays the web site for one request, and keeps the connection open.
    Socket AnswerAsSite(const std::string& reply) const {
        EXPECT_TRUE(platform::WaitForSocket({.socket = &origin_}, 30s));
        Endpoint remote;
        Socket socket = origin_.Accept(remote);
        Bytes request(65536);
        EXPECT_TRUE(socket.ReceiveWithin(request, 30s).Ok());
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
    const TcpClient refused = Request("http://" + site_ + "/missing.flv");
    const Socket first = AnswerAsSite(refusal);
    EXPECT_EQ(refused.ReadToEnd(), refusal);

    const TcpClient served = Request("http://" + site_ + "/fetched.flv");
    const Socket second = AnswerAsSite(
        "HTTP/1.1 200 OK\r\nContent-Type: video/x-flv\r\nContent-Length: 40000\r\n\r\n" + content_);
    EXPECT_TRUE(served.ReadToEnd().ends_with(content_));
}

TEST_F(PlayerServer, ALinkShareServesTheWaitingBrowserAndTheNextFromItsTask) {
    const std::string url = "http://" + site_ + "/shared.mp4";
    const RequestKey key{Sha1(AsBytes("shared.mp4"))};
    const TcpClient waiting = Request(url);
    GetMediaHooks().bindRequestToTask = [](const RequestKey& waitedFor, const InfoHash& task) {
        EXPECT_TRUE(test::WaitUntil([&] { return GetHttpServerMgr().BindRequestToTask(waitedFor, task); }));
    };
    test::PutFile(ProgramDir() + "shared.mp4", content_);
    GetShareTaskMgr().AddLinkShare(
        {.path = ProgramDir() + "shared.mp4", .sourceUrl = url, .requestKey = key});
    GetShareTaskMgr().Start();
    EXPECT_TRUE(waiting.ReadToEnd() == content_);
    GetShareTaskMgr().Stop();

    EXPECT_EQ(GetTaskMgr().GetHttpSourceUrl(GetHttpAgent().GetLinkHash(key).value()), url);
    EXPECT_TRUE(Request(url).ReadToEnd() == content_);
}

TEST_F(PlayerServer, AStreamWithoutDataEndsAfterFiftySeconds) {
    test::ManualClock clock;
    const InfoHash hash{Sha1(AsBytes("never arrives"))};
    ASSERT_TRUE(GetTaskAdder().AddTaskByHash(hash, ProgramDir() + "a.mp4"));
    const TcpClient player = Request("/100/" + HashToHex(ScrambleLinkHash(hash)) + "/a.mp4");
    EXPECT_TRUE(player.ReadSome().starts_with("HTTP/1.1 200 OK"));

    clock.Advance(51s);
    EXPECT_EQ(player.ReadToEnd(), "");
    GetHttpServerMgr().Stop();
}

TEST_F(PlayerServer, ARequestMayArriveInPiecesForThreeSeconds) {
    test::ManualClock clock;
    const TcpClient slow(kPort, 2);
    const TcpClient unfinished(kPort, 3);
    slow.Send("GET /zelk");
    unfinished.Send("GET /zelk.js HTTP/1.1\r\n");
    // The thread that answers this has read the others.
    EXPECT_NE(Request("/zelk.js").ReadSome(), "");
    slow.Send(".js HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(slow.ReadSome().starts_with("HTTP/1.1 200 OK"));

    clock.Advance(4s);
    EXPECT_TRUE(unfinished.ReadSome().starts_with("HTTP/1.1 200 OK"));
    GetHttpServerMgr().Stop();
}

TEST_F(PlayerServer, IdleClientsCannotAddServersWithoutEnd) {
    constexpr std::uint16_t kOtherPort = kPort + 1;
    CHttpServerMgr manager({GetTaskMgr(), GetHttpAgent(), GetTrackerMgr(), GetIpRules(), GetDomainRules()},
                           {.servers = 3, .connectionsPerAddress = 2});
    ASSERT_TRUE(manager.Start(kOtherPort));
    std::vector<TcpClient> held;
    const auto admitted = [&](int first, int last) {
        int count = 0;
        for (int host = first; host <= last; ++host) {
            held.push_back(Request("/zelk.js", static_cast<std::uint8_t>(host), kOtherPort));
            count += held.back().ReadSome().empty() ? 0 : 1;
        }
        return count;
    };
    EXPECT_EQ(admitted(1, 63), 63);
    EXPECT_EQ(admitted(1, 64), 64);
    EXPECT_EQ(admitted(1, 63), 0);
    EXPECT_EQ(admitted(101, 170), 64);
}

TEST_F(PlayerServer, AClientWhoseServerCannotHaveAThreadIsRefusedAndTheOthersGoOn) {
    constexpr std::uint16_t kOtherPort = kPort + 1;
    std::atomic<bool> noThreads = false;
    std::vector<std::string> lines;
    SetLogSink([&](std::string_view line) { lines.emplace_back(line); });
    CHttpServerMgr manager(
        {GetTaskMgr(), GetHttpAgent(), GetTrackerMgr(), GetIpRules(), GetDomainRules()}, {},
        [&](std::function<void()> body) {
            if (noThreads) {
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            }
            return std::thread(std::move(body));
        });
    ASSERT_TRUE(manager.Start(kOtherPort));
    std::vector<TcpClient> held;
    for (int host = 1; host <= 63; ++host) {
        held.push_back(Request("/zelk.js", static_cast<std::uint8_t>(host), kOtherPort));
        ASSERT_FALSE(held.back().ReadSome().empty()) << host;
    }
    noThreads = true;
    EXPECT_EQ(Request("/zelk.js", 64, kOtherPort).ReadSome(), "");
    held.front().Send("GET /zelk.js HTTP/1.1\r\n\r\n");
    EXPECT_FALSE(held.front().ReadSome().empty());
    SetLogSink(nullptr);
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_TRUE(lines[0].starts_with("ERROR ")) << lines[0];

    noThreads = false;
    EXPECT_FALSE(Request("/zelk.js", 65, kOtherPort).ReadSome().empty());
}

}  // namespace
}  // namespace vantrel
