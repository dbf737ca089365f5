/*
 * Drives an HTTP agent against a scripted origin and a link server, and compares what goes over
 * the wire with the notices that come back. A test starts a task, takes the request at the origin,
 * sends a reply in chosen pieces and then waits for a notice, a byte count or a closed connection.
 * The agent works alongside the test, so progress is polled with WaitUntil rather than assumed
 * after a send. Notices are popped one at a time in order, so one left unread would be met by the
 * next call of Next.
 */
#include "common/path.h"
#include "tests/unit/msg/agent_fixture.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using test::WaitUntil;
using testing::EndsWith;
using testing::IsEmpty;

class HttpAgent : public test::AgentFixture {
protected:
    template <typename Notice>
    Notice Next() {
        // The predicate stores what it pops and stops at the first success, so no notice is lost.
        // After a timeout value() throws, and a notice of another type makes std::get throw, which
        // ends the test there.
        std::optional<AgentNotice> notice;
        EXPECT_TRUE(WaitUntil([&] { return (notice = agent.PopNotice()).has_value(); }));
        return std::get<Notice>(notice.value());
    }
    std::string Read(std::uint32_t offset, std::size_t size) {
        Bytes buffer(size);
        // There are three outcomes: the bytes, an empty string when the range is not there yet,
        // and a fixed text when the offset lies behind the end of the file.
        const AgentRead read = agent.ReadData(key, buffer, offset);
        return read.pastEnd ? "past the end" : std::string(AsText(buffer).substr(0, read.count));
    }
    bool HasReceived(std::uint32_t count) {
        // Waits for exactly this count, so a test must send no more body bytes than it names here.
        return WaitUntil([&] { return agent.GetDownloadedBytes(key) == count; });
    }
    HttpRangeRequest RangeOf(std::uint32_t offset, std::uint32_t length) const {
        return {{origin.Address(), ConnId{77}}, offset, length};
    }
};

TEST_F(HttpAgent, AWholeFileCanBeReadWhileItArrivesAndIsThenReported) {
    std::string content = Content(200'000);
    // The marker has 13 characters and replaces 13, so the size stays 200,000. Such text decides
    // about a reply only in its head or at the start of its body; here it lies deep inside, the
    // second time at the start of a separate send.
    content.replace(5000, 13, "Location<?xml");
    content.replace(100'000, 13, "Location<?xml");
    ASSERT_EQ(Forward("a\\..\\b:c.mp4?x=1"), AgentAddResult::Started);
    EXPECT_EQ(origin.NextRequest(), "GET /v/a\\..\\b:c.mp4?x=1 HTTP/1.1\r\nHost: " + Host() + "\r\n\r\n");
    EXPECT_THAT(agent.ListActiveTasks(), IsEmpty());

    // The head is cut inside a header name, so it has to be joined before it is parsed. Of the
    // lengths, X-Content-Length overrules Content-Length, since all 200,000 bytes are taken and
    // not 5, while File-Length is only passed on in a notice.
    origin.Send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nFile-Le");
    origin.Send("ngth: 123\r\nX-Content-Length: 200000\r\n\r\n" + content.substr(0, 100'000));
    EXPECT_EQ(Next<AgentLengthNotice>().fileLength, 123U);
    ASSERT_TRUE(HasReceived(100'000));
    // 99,000 + 1000 is exactly what has arrived. One byte more gives nothing at all instead of a
    // short read.
    EXPECT_EQ(Read(99'000, 1000), content.substr(99'000, 1000));
    EXPECT_EQ(Read(99'000, 1001), "");
    // 100,000 bytes count as 10,000 a second, an average over ten seconds, so moving the clock by
    // 11 seconds empties the window.
    EXPECT_EQ(agent.ListActiveTasks().at(0).bytesPerSecond, 10'000U);
    EXPECT_TRUE(WaitUntil([&] {
        clock.Advance(11s);
        GetSpeedCounter().RetireExpired();
        return agent.GetSpeed(key) == 0;
    }));

    // The surplus lies behind the announced length and must reach neither the file nor the count
    // of received bytes.
    origin.Send(content.substr(100'000) + "surplus");
    const auto file = Next<AgentFileNotice>();
    // The query is dropped, and each backslash and colon becomes an underscore, so the name cannot
    // lead out of the folder.
    EXPECT_EQ(file.path, platform::TemporaryFolder() + "zelkacc\\a_.._b_c.mp4");
    EXPECT_TRUE(test::FileText(file.path) == content);
    EXPECT_EQ(file.received, 200'000U);
    EXPECT_EQ(file.server, origin.Address());
    // Once the file is complete, a read across its end is cut to the 10 bytes left, unlike a read
    // past what has arrived so far.
    EXPECT_EQ(Read(199'990, 100), content.substr(199'990));
    EXPECT_EQ(Read(200'000, 100), "past the end");
    // This asks for clip.mp4, another name than above, so a finished task is recognised by its key
    // and not by its URL.
    EXPECT_EQ(Forward(), AgentAddResult::AlreadyComplete);
}

TEST_F(HttpAgent, AReplyThatIsNoMediaIsKeptForTheBrowserAndNotFetchedAgain) {
    const std::pair<std::string, std::string> replies[] = {
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\n", "gone"},
        {"HTTP/1.0 302 Found\r\nLocation: http://elsewhere/\r\n\r\n", ""},
        {"HTTP/1.1 200 OK\r\nContent-Length: 9000\r\n\r\n", "<?xml" + std::string(2000, ' ')},
    };
    for (const auto& [head, body] : replies) {
        // Every round uses the same key, so a reply that was turned down must not leave the task
        // running or complete.
        ASSERT_EQ(Forward(), AgentAddResult::Started);
        origin.NextRequest();
        origin.Send(head);
        origin.Send(body);
        EXPECT_TRUE(origin.ClientHangsUp());
        // The kept reply is head and body together, cut at 1024 bytes. Only the last case is long
        // enough for that, with 41 + 2005 bytes.
        EXPECT_EQ(AsText(agent.GetRawReply(key)), (head + body).substr(0, 1024));
        EXPECT_FALSE(agent.OnClose(key, AgentClose::Broken)) << "closed, and not connecting again";
        EXPECT_FALSE(agent.PopNotice());
    }
}

TEST_F(HttpAgent, ABrokenTransferStartsAgainTwiceWhileItIsYoung) {
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 400000\r\n\r\n";
    // The bound is 300 * 1024 = 307,200 bytes. One byte below it a transfer gets its first attempt
    // and two more; at the bound it gets no second one. Both counts stay below the announced
    // 400,000, so the transfer is incomplete either way.
    for (const auto& [brokenAt, attempts] : {std::pair{307'199U, 3U}, {307'200U, 1U}}) {
        Forward();
        for (std::uint32_t attempt = 1; attempt <= attempts; ++attempt) {
            EXPECT_THAT(origin.NextRequest(), testing::StartsWith("GET /v/clip.mp4 "));
            // Each attempt sends content of its own, so the read below shows that the newest
            // attempt has replaced the one before.
            origin.Send(head + Content(brokenAt, attempt));
            ASSERT_TRUE(HasReceived(brokenAt));
            EXPECT_EQ(Read(0, 100), Content(100, attempt));
        }
        origin.HangUp();
        // After the last failure the bytes can no longer be read, although the count of them
        // stays.
        EXPECT_TRUE(WaitUntil([&] { return Read(0, 100).empty(); }));
        EXPECT_EQ(agent.GetDownloadedBytes(key), brokenAt);
        EXPECT_FALSE(origin.HasWaitingClient());
    }
}

TEST_F(HttpAgent, ASecondAttemptLeavesNothingOfTheFirstInTheFile) {
    Forward();
    origin.NextRequest();
    origin.Send("HTTP/1.1 200 OK\r\nContent-Length: 9000\r\n\r\n" + Content(5000));
    ASSERT_TRUE(HasReceived(5000));
    origin.NextRequest();
    // Seven bytes follow an attempt that had 5000, so a file that kept its old length would show
    // the rest of the first attempt.
    origin.Reply("200 OK", "shorter");
    EXPECT_TRUE(test::FileText(Next<AgentFileNotice>().path) == "shorter");
}

TEST_F(HttpAgent, OnlyADownloadFromTheStartIsReportedWhenItsOwnerEndsIt) {
    // The download from 500 goes first: were it reported, its notice would be the first one popped
    // below and the length of the queue would be wrong at the end.
    for (const std::uint32_t offset : {500U, 0U}) {
        Forward("clip.mp4", offset);
        origin.NextRequest();
        // Without a Content-Length the end is unknown, so the notice carries 0x7FFFFFFF as the
        // length and only the owner's close ends the download.
        origin.Send("HTTP/1.1 200 OK\r\n\r\n" + Content(3000));
        ASSERT_TRUE(HasReceived(3000));
        EXPECT_TRUE(agent.OnClose(key, AgentClose::Initiative));
        EXPECT_TRUE(origin.ClientHangsUp());
        // Bytes stay readable after a close by the owner, unlike after a broken transfer, and
        // positions count from where the download began, not from the start of the file.
        EXPECT_EQ(Read(0, 3000), Content(3000));
    }
    const auto file = Next<AgentFileNotice>();
    EXPECT_THAT(file.path, EndsWith("\\clip.mp4"));
    EXPECT_EQ(file.contentLength, 0x7FFFFFFFU);
    EXPECT_TRUE(platform::PathExists(file.path + "_500"));
    EXPECT_FALSE(agent.PopNotice());
}

TEST_F(HttpAgent, RequestsThatCannotBeCarriedOutAreRefused) {
    // An empty name, a parent folder, a device name that Windows reserves even with an extension,
    // and an overlong name cannot become files. In the last case the file name would do, but the
    // query makes the URL too long.
    for (const std::string& name : {std::string(), std::string(".."), std::string("nul.mp4"),
                                    std::string(250, 'x'), "a.mp4?" + std::string(1024, 'x')}) {
        EXPECT_EQ(Forward(name), AgentAddResult::Failed) << name;
    }
    // A line break would end the request line early and add a header, and in the query to the link
    // server a quote would close the attribute that holds the URL.
    EXPECT_FALSE(agent.AddUrlTask(Url("a HTTP/1.1\r\nInjected: b"), RangeOf(0, 10)));
    EXPECT_FALSE(agent.QueryHashXmlFromLinkServer(Url("&#x\" injected=\";"), key));
}

TEST_F(HttpAgent, TheServerComesFromTheHostLineOrTheUrl) {
    const std::pair<std::string, int> requests[] = {
        {"GET / HTTP/1.1\r\nHost: origin.test:8080\r\n\r\n", 8080},
        {"GET / HTTP/1.0\r\nHost: origin.test\r\n\r\n", 80},
        {"GET / HTTP/1.1\r\nHost: origin.test", 0},
        {"GET / HTTP/1.1\r\nHost: origin.test:00000000000000000080\r\n\r\n", 0},
        {"GET / HTTP/1.1\r\nHost: unknown.test\r\n\r\n", 0},
        {"GET /\r\nHost: origin.test\r\n\r\n", 0},
    };
    for (const auto& [request, port] : requests) {
        EXPECT_EQ(ParseHostHeader(request, Resolve).value_or(Endpoint()).port, port) << request;
    }
    // The colon comes after the path has begun, so it does not introduce a port.
    EXPECT_EQ(ParseHttpUrl("http://origin.test/a:1", Resolve), (Endpoint{platform::kLoopback, 80}));
    EXPECT_FALSE(ParseHttpUrl("ftp://origin.test/", Resolve));
}

TEST_F(HttpAgent, ARangeIsAskedForOnceAndArrivesInOneNotice) {
    ASSERT_TRUE(agent.AddUrlTask(Url(), RangeOf(65536, 65536)));
    // Source and offset are those of the range under way, so this is refused although URL and
    // length differ.
    EXPECT_FALSE(agent.AddUrlTask("http://mirror/clip.mp4", RangeOf(65536, 10)));
    EXPECT_EQ(
        origin.NextRequest(),
        "GET " + Url() +
            " HTTP/1.1\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nUser-Agent: Mozilla/4.0 (compatible; "
            "MSIE 6.0; Windows NT 5.2; SV1; .NET CLR 1.1.4322)\r\nHost: " +
            origin.Address().ToString() + "\r\nRange: bytes=65536-131071\r\nConnection: Keep-Alive\r\n\r\n");
    // The header name is matched whatever its case, and the 4,464 bytes beyond the range are cut
    // off. The Range header above names its last byte inclusively: 65536 + 65536 - 1 = 131071.
    origin.Send("HTTP/1.1 206 Partial Content\r\nContent-length: 65536\r\n\r\n" + Content(70'000));

    const auto range = Next<AgentRangeNotice>();
    EXPECT_EQ(range.source, RangeOf(0, 0).source);
    EXPECT_EQ(range.offset, 65536U);
    EXPECT_TRUE(AsText(range.data) == Content(70'000).substr(0, 65536));
    EXPECT_TRUE(origin.ClientHangsUp());
}

TEST_F(HttpAgent, ARangeReplyThatCannotBeTheRangeIsDropped) {
    // A range needs status 206 and a length that is positive, no larger than what was asked for
    // and no larger than 65,536, which is why 65,537 fails although 70,000 were asked for.
    const std::pair<std::uint32_t, std::string> cases[] = {
        {100, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n"},
        {100, "HTTP/1.1 206 Partial\r\n\r\n"},
        {100, "HTTP/1.1 206 Partial\r\nContent-Length: 101\r\n\r\n"},
        {100, "HTTP/1.1 206 Partial\r\nContent-Length: -1\r\n\r\n"},
        {70'000, "HTTP/1.1 206 Partial\r\nContent-Length: 65537\r\n\r\n"},
        {100, "HTTP/1.1 206 Partial\r\nEndless: "},
        {100, "SSH-2.0\r\n\r\n"},
    };
    for (const auto& [length, head] : cases) {
        // The offset is the same each time, so this also shows that a dropped range no longer
        // blocks a new one.
        ASSERT_TRUE(agent.AddUrlTask(Url(), RangeOf(16384, length)));
        origin.NextRequest();
        // Behind the unfinished header these bytes prolong the same line, so the agent has to give
        // up on a head that never ends.
        origin.Send(head + std::string(70'000, 'x'));
        EXPECT_TRUE(origin.ClientHangsUp()) << head;
        EXPECT_FALSE(agent.PopNotice()) << head;
    }
}

TEST_F(HttpAgent, ARangeIntoAFileEndsCompleteOrAbandoned) {
    // Both replies arrive whole and are written to a file, but only the one from offset 0 counts
    // as complete.
    for (const std::uint32_t offset : {0U, 500U}) {
        ASSERT_TRUE(agent.AddUrlTaskWithKey(Url(), RangeOf(offset, 3000), key));
        origin.NextRequest();
        origin.Reply("206 Partial Content", Content(3000));
        const auto chunk = Next<AgentChunkFileNotice>();
        EXPECT_EQ(chunk.abandoned, offset != 0);
        EXPECT_EQ(chunk.connectionId, ConnId{77});
        EXPECT_EQ(test::FileText(chunk.file.path), Content(3000));
    }

    ASSERT_TRUE(agent.AddUrlTaskWithKey(Url(), RangeOf(0, 3000), key));
    origin.NextRequest();
    // The request has been read but not answered, and the clock goes one millisecond past ten
    // seconds.
    clock.Advance(10'001ms);
    EXPECT_TRUE(Next<AgentChunkFileNotice>().abandoned);
    EXPECT_TRUE(origin.ClientHangsUp());
}

TEST_F(HttpAgent, FailedRequestsGiveTheirConnectionsBack) {
    // Each range gets an offset of its own, because a repeated one would be refused as a duplicate
    // and end the count before the table is full.
    const auto fillTable = [&](std::uint32_t firstOffset) {
        std::uint32_t count = 0;
        while (agent.AddUrlTask(Url(), RangeOf(firstOffset + count, 10))) {
            ++count;
        }
        return count;
    };
    // Nothing listens on these ports, and the forwarded request fails three times over.
    agent.AddTask("GET / HTTP/1.1\r\nHost: origin.test:9\r\n\r\n", Url(), key, 0);
    agent.AddUrlTask(Url("other"), {{{platform::kLoopback, 9}}, 0, 10});
    std::uint32_t open = 0;
    // The failing requests hold places until they give up, so a first pass may stop short of 64.
    // Later passes add only what has become free, and `open` keeps the total.
    EXPECT_TRUE(WaitUntil([&] { return (open += fillTable(open)) == 64; }));
    EXPECT_EQ(Forward(), AgentAddResult::Failed);

    origin.NextRequest();
    origin.HangUp();
    // One connection lost makes room for exactly one more.
    EXPECT_TRUE(WaitUntil([&] { return fillTable(open) == 1; }));
}

TEST_F(HttpAgent, ASharedLinkIsDescribedToTheLinkServer) {
    const std::string title = Gbk("誠東");
    ASSERT_TRUE(agent.ShareHashXmlFromLinkServer({HashOf(2), "http://a/b?c&d", title, 1234}));
    EXPECT_TRUE(agent.ShareHashXmlFromLinkServer({})) << "a second one in the same tick";
    const std::string request = linkServer.NextRequest();
    const std::string body =
        "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<Acc md5=\"" + CheckKeyOf(request) +
        "\">\n    <item url=\"http://a/b?c&amp;d\" refer=\"http://www.vantrel.invalid/\" hash=\"" +
        HashToHex(HashOf(2)) + "\" size=\"1234\" title=\"" + title + "\" type=\"mp4\" web=\"\" />\n</Acc>\n";
    EXPECT_EQ(request, "GET /?opt=1 HTTP/1.1\r\nHost: link.vantrel.invalid:8081\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\n\r\n" + body);
    // A good answer to sharing draws no notice, whereas the same answer to a query does.
    AnswerLinkRequest("result=\"1\" hash=\"" + HashToHex(HashOf(2)) + "\"/>");
    EXPECT_FALSE(agent.PopNotice());
}

TEST_F(HttpAgent, TheFirstBytesOfAFileMakeItAskWhichTaskThatIs) {
    Forward();
    origin.NextRequest();
    // Five of 100 bytes are enough to make the agent ask, so the query does not wait for the whole
    // file.
    origin.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfirst");
    const std::string request = linkServer.NextRequest();
    EXPECT_THAT(request, testing::StartsWith("GET /?opt=2 HTTP/1.1\r\n"));
    EXPECT_THAT(request, EndsWith("?>\n<Acc md5=\"" + CheckKeyOf(request) + "\" url=\"" + Url() + "\" />\n"));

    const std::string url = Gbk("http://a/誠東.mp4");
    // The answer has no length and is cut inside an attribute, so the document must be put
    // together before it is judged.
    linkServer.Send("HTTP/1.1 200 OK\r\n\r\n<?xml version=\"1.0\" encoding=\"gb2312\" ?><Acc md5=\"" +
                    CheckKeyOf(request));
    linkServer.Send("\" result=\"1\" hash=\"" + HashToHex(HashOf(2)) + "\"><item url=\"" + url +
                    "\" size=\"100\"/></Acc>");
    const auto link = Next<AgentLinkNotice>();
    EXPECT_EQ(link.linkKey, key);
    EXPECT_EQ(link.url, url);
    EXPECT_EQ(link.size, 100U);
    // A hash set afterwards does not replace the one the link server gave.
    agent.SetLinkHash(key, HashOf(3));
    EXPECT_EQ(agent.GetLinkHash(key), HashOf(2));
}

TEST_F(HttpAgent, OnlyASoundAnswerOfTheLinkServerCounts) {
    const std::string found = "result=\"1\" hash=\"" + HashToHex(HashOf(2)) + "\"";
    std::string nested;
    // 20,000 elements are opened and none is closed, so the depth must be bounded instead of
    // followed.
    for (int depth = 0; depth < 20'000; ++depth) {
        nested += "<a>";
    }
    for (const std::string& rest :
         {std::string("result=\"0\"/>"), std::string("result=\"1\"/>"),
          std::string("result=\"1\" hash=\"12\"/>"), found + "><item",
          found + "><item url=\"" + std::string(1024, 'x') + "\"/></Acc>", found + ">" + nested}) {
        ASSERT_TRUE(agent.QueryHashXmlFromLinkServer(Url(), key));
        AnswerLinkRequest(rest);
    }
    // The answer must carry the check key of the request: a missing key, a wrong key and another
    // root element are each turned down.
    for (const std::string& body :
         {"<Acc " + found + "/>", "<Acc md5=\"00\" " + found + "/>", std::string("<Other/>")}) {
        ASSERT_TRUE(agent.QueryHashXmlFromLinkServer(Url(), key));
        linkServer.NextRequest();
        linkServer.Reply("200 OK", body);
        EXPECT_TRUE(linkServer.ClientHangsUp());
    }
    EXPECT_FALSE(agent.GetLinkHash(key));
    EXPECT_FALSE(agent.PopNotice());

    // The same key is asked about once more, which shows that the refused answers did not use it
    // up. An answer without an item is still good and gives an empty URL.
    agent.QueryHashXmlFromLinkServer(Url(), key);
    AnswerLinkRequest(found + "/>");
    EXPECT_EQ(Next<AgentLinkNotice>().url, "");
}

}  // namespace
}  // namespace vantrel
