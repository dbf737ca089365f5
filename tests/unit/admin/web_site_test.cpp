#include "server/admin/web_site.h"

#include <gtest/gtest.h>

#include <system_error>

#include "common/md5.h"
#include "common/text.h"
#include "server/admin/web_server.h"
#include "server/util/log.h"
#include "server/util/paths.h"
#include "tests/unit/support/support.h"
#include "tests/unit/support/tcp_client.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;

std::string Formatted(std::string_view format) {
    return WebPage::Expand("%%%x%%%", [format](std::string_view, WebPage& page) {
        page.AppendItem(format, {"ab\xD6\xD0", 42U, 0xFFFFFFFFU});
    });
}

TEST(WebPage, FormatsOnlyWhatItKnowsAndChecksEachArgument) {
    const std::pair<const char*, const char*> cases[] = {
        {"%s|%d|%u", "ab\xD6\xD0|42|4294967295"},
        {"%.0s%u %d", "42 -1"},
        {"%.3s.", "ab."},
        {"%4.1s|%-4d|%04d", "   a|42  |-001"},
        {"%.0s%5.3u 100%%", "  042 100%"},
        {"%d,%s,%s", ",,"},
        {"%n%x%u%s%s%s", "4294967295"},
        {"end%", "end"},
    };
    for (const auto& [format, expected] : cases) {
        EXPECT_EQ(Formatted(format), expected) << format;
    }
    EXPECT_LT(Formatted("%99999999999999999999s").size(), 10000U);
}

TEST(WebPage, LeavesBadMarkersAloneAndStopsAtTheLastWholeItem) {
    const auto brackets = [](std::string_view command, WebPage& page) { page.AppendItem("[%s]", {command}); };
    EXPECT_EQ(WebPage::Expand("a%%%1%%%b%%%2%%%c%%%open", brackets), "a[1]b[2]c%%%open");
    const std::string tooLong = "%%%" + std::string(10240, 'x') + "%%% %%%1%%%";
    EXPECT_EQ(WebPage::Expand(tooLong, brackets), tooLong);

    const std::string page = WebPage::Expand("<%%%list%%%>", [](std::string_view, WebPage& out) {
        for (int i = 0; i < 5000; ++i) {
            out.AppendItem("%999s;", {"item"});
        }
        out.AppendItem("x", {});
    });
    EXPECT_EQ(page.size(), WebPage::kMaxSize / 1000 * 1000 + 2);
    EXPECT_TRUE(page.ends_with("item;>"));
}

class WebSiteTest : public testing::Test {
protected:
    WebSiteTest() {
        SetProgramDir(test::NewFolder());
        Configure("remoteUser=admin\r\nremotePwd=secret\r\n");
        test::PutFile(ProgramDir() + "user.ini",
                      "[bob]\r\nremotePwd=pw\r\npath=d:\\bob\r\n[ADMIN]\r\nremotePwd=other\r\n"
                      "[nopassword]\r\npath=D:\\\r\n");
        for (const char* name : {"index.htm", "main.htm", "a.txt", "B.HTML", "sub\\c.css"}) {
            test::PutFile(ProgramDir() + "web\\" + name, std::string(name) + "%%%who%%%");
        }
    }

    static void Configure(const std::string& keys) {
        test::PutFile(MainIniPath(), "[ZELKSERVER]\r\n" + keys);
    }
    static std::string Body(const std::string& reply) {
        return reply.empty() ? "(closed)" : reply.substr(reply.find("\r\n\r\n") + 4);
    }

    std::string Get(const std::string& target, const std::string& cookie = "") {
        return site_.HandleWebRequest(
            "GET " + target + " HTTP/1.1\r\nCookie: a=b; hash=" + cookie + "\r\n\r\n", {});
    }
    std::string Post(const std::string& body, std::uint8_t host = 1, const std::string& cookie = "") {
        return site_.HandleWebRequest("POST /main.htm HTTP/1.1\r\nCookie: hash=" + cookie + "\r\n\r\n" + body,
                                      {10, 0, 0, host});
    }
    // The session's hash, or empty.
    std::string Login(const std::string& user, const std::string& password, std::uint8_t host = 1) {
        const std::string reply = Post("username=" + user + "&password=" + password + "&x=1", host);
        return reply.empty() ? "" : reply.substr(reply.find("hash=") + 5, 32);
    }

    test::ManualClock clock_;
    WebSite site_{[](const WebCommand& command, WebPage& page) {
        page.AppendItem(":%s%s",
                        {command.user.isAdministrator ? "admin" : "user", command.query.value_or("")});
    }};
};

TEST_F(WebSiteTest, RepliesHaveTheirExactHeads) {
    const std::string start =
        "HTTP/1.1 200 OK\r\nServer: Zelk Server/2.0\r\nConnection: close\r\nCache-Control: no-cache\r\n";
    const std::string session = CMD5Checksum::GetMD5("adminsecret10.0.0.1");
    const std::string form = "username=admin&password=secret&";
    EXPECT_EQ(Post(form),
              start + "Set-Cookie: hash=" + session + "\r\nContent-Length: 14\r\n\r\nmain.htm:admin");
    EXPECT_EQ(Post(form, 1, session), start + "Set-Cookie: \r\nContent-Length: 8\r\n\r\nmain.htm");
    EXPECT_EQ(Get("/sub/c.css"), start + "Content-Length: 18\r\n\r\nsub\\c.css%%%who%%%");

    test::PutFile(ProgramDir() + "web\\big.png", std::string(30000, 'x'));
    EXPECT_EQ(Get("/big.png"), start + "Content-Length: 20480\r\n\r\n" + std::string(20480, 'x'));
}

TEST_F(WebSiteTest, OnlyAnAccountThatIsSetUpLogsIn) {
    for (const char* form : {"username=admin&password=Secret&", "username=admin&password=secret",
                             "username=&password=&", "password=secret&username=admin&",
                             "username=nopassword&password=&", "username=bob&password=secret&"}) {
        EXPECT_EQ(Post(form), "") << form;
    }
    EXPECT_EQ(Body(Get("/a.txt", Login("bob", "pw"))), "a.txt:user");
    EXPECT_EQ(Body(Get("/a.txt", Login("admin", "other"))), "a.txt:user");

    for (const char* user : {"", "admin"}) {
        Configure(Format("remoteUser=%s\r\nremotePwd=\r\n", user));
        EXPECT_EQ(Login(user, ""), "");
    }
}

TEST_F(WebSiteTest, NoSpellingOfAPathGetsPastTheSessionCheck) {
    const std::string session = Login("admin", "secret");
    EXPECT_EQ(Body(Get("/a.txt?q=..", session)), "a.txt:adminq=..");
    EXPECT_EQ(Body(Get("/B.HTML", session)), "B.HTML:admin");
    for (const char* target : {"/a.txt?q", "/B.HTML", "/main.htm"}) {
        EXPECT_EQ(Body(Get(target)), "index.htm") << target;
        EXPECT_EQ(Body(Get(target, session + "; later=1")), "index.htm") << target;
    }
    for (const char* target :
         {"/a.txt.", "/a.txt ", "/a.txt::$DATA", "/a.txt/", "/a.txt/.", "/sub\\c.css", "/../main.ini",
          "/sub/../../user.ini", "//a.txt", "/nul", "/missing.png", "/?x"}) {
        EXPECT_EQ(Get(target, session), "") << target;
    }
}

TEST_F(WebSiteTest, TenSessionsLiveUntilTheyExpireOrLogOut) {
    Configure("remoteUser=admin\r\nremotePwd=secret\r\ntimeout=60\r\n");
    const std::string twice = Login("admin", "secret");
    EXPECT_EQ(Login("admin", "secret"), twice);
    std::vector<std::string> sessions;
    for (std::uint8_t host = 3; host <= 10; ++host) {
        sessions.push_back(Login("bob", "pw", host));
    }
    EXPECT_EQ(Login("bob", "pw", 11), "");

    EXPECT_EQ(Body(Get("/", twice)), "index.htm");
    EXPECT_EQ(Body(Get("/a.txt", twice)), "index.htm");
    EXPECT_NE(Login("bob", "pw", 11), "");

    clock_.Advance(60s);
    EXPECT_EQ(Body(Get("/a.txt", sessions[0])), "a.txt:user");
    clock_.Advance(1ms);
    EXPECT_EQ(Body(Get("/a.txt", sessions[0])), "a.txt:user");
    EXPECT_EQ(Body(Get("/a.txt", sessions[1])), "index.htm");
}

TEST_F(WebSiteTest, SilentConnectionsKeepNobodyFromLoggingInPieceByPiece) {
    WebAdminServer server([](const WebCommand&, WebPage&) {}, 1h);
    ASSERT_TRUE(server.Start(kWebAdminPort));
    std::vector<test::TcpClient> silent;
    while (silent.size() <= WebAdminServer::kMaxRequests) {
        silent.emplace_back(kWebAdminPort, 2);
    }
    EXPECT_EQ(silent.back().ReadSome(), "");

    const std::string form = "username=bob&password=pw&x=1";
    const test::TcpClient slow(kWebAdminPort);
    slow.Send(Format("POST /main.htm HTTP/1.1\r\nContent-Length: %zu\r\n\r\n", form.size()));
    const test::TcpClient other(kWebAdminPort);
    other.Send("GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(Body(other.ReadToEnd()), "index.htm");
    slow.Send(form);
    EXPECT_EQ(Body(slow.ReadToEnd()), "main.htm");
}

TEST_F(WebSiteTest, ARequestWhoseThreadCannotBeMadeIsRefusedAndTheNextIsAnswered) {
    std::atomic<bool> noThreads = false;
    std::vector<std::string> lines;
    SetLogSink([&](std::string_view line) { lines.emplace_back(line); });
    WebAdminServer server(
        [](const WebCommand&, WebPage&) {}, 1h,
        [&](std::function<void()> body) {
            if (noThreads) {
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            }
            return std::thread(std::move(body));
        });
    ASSERT_TRUE(server.Start(kWebAdminPort));
    noThreads = true;
    const test::TcpClient refused(kWebAdminPort);
    refused.Send("GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(refused.ReadToEnd(), "");
    SetLogSink(nullptr);
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_TRUE(lines[0].starts_with("ERROR ")) << lines[0];

    noThreads = false;
    const test::TcpClient answered(kWebAdminPort);
    answered.Send("GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(Body(answered.ReadToEnd()), "index.htm");
}

}  // namespace
}  // namespace vantrel
