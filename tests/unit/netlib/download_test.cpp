// The downloader's parts, and what depends on its clock. Whole downloads are system tests.

#include <gtest/gtest.h>

#include <span>

#include "common/text.h"
#include "netlib/links/downloader.h"
#include "netlib/links/ftp_reply.h"
#include "netlib/links/http_reply.h"
#include "platform/file.h"
#include "tests/unit/support/support.h"

namespace vantrel::netlib {
namespace {

using namespace std::chrono_literals;
using Kind = DownloadHead::Kind;
using platform::Socket;

TEST(HeldRanges, RunsMergeAndGapsAreFoundInTurn) {
    HeldRanges held;
    EXPECT_TRUE(held.Add(90, 100));
    // The search begins at the given offset and wraps round: from the end of 100 bytes it goes on
    // at 0, which is missing.
    EXPECT_EQ(held.NextMissing(100, 100), 0U);
    EXPECT_TRUE(held.Add(20, 30));
    // Swallows the run from 20 to 30, whose bytes count once: 40 here and 10 from 90 on make the
    // 50 below.
    EXPECT_TRUE(held.Add(10, 50));
    // False, because it brings no new byte.
    EXPECT_FALSE(held.Add(15, 50));
    EXPECT_EQ(held.Count(), 50U);
    EXPECT_EQ(held.EndOfRun(10), 50U);
    // Byte 50 is not held, so the run there is empty and ends where it begins.
    EXPECT_EQ(held.EndOfRun(50), 50U);
    EXPECT_TRUE(held.Add(50, 90));
    EXPECT_TRUE(held.Add(0, 9));
    // 10 to 100 is a single run by now. The search from 40 reaches the end, wraps, passes 0 to 8
    // and stops at the one-byte gap.
    EXPECT_EQ(held.NextMissing(40, 100), 9U);
    EXPECT_TRUE(held.Add(9, 10));
    // The size itself as the answer means that nothing is missing.
    EXPECT_EQ(held.NextMissing(10, 100), 100U);
    EXPECT_EQ(held.Count(), 100U);
}

TEST(DownloadHead, ValuesThatCannotBeTrustedAreMalformed) {
    // Header names match in either letter case. 2147483646 is the largest length taken and one
    // more is refused; 4294967300 would be 4 if cut to 32 bits, so it must not pass. A range's
    // last byte has to lie below the total, which 1000-5000/5000 misses by one, and the total must
    // be known. A Location is refused when it holds a bare carriage return, is too long or is not
    // http.
    const std::pair<std::string, Kind> cases[] = {
        {"200 OK\r\nCONTENT-LENGTH: 2147483646", Kind::Whole},
        {"200 OK\r\nContent-Length: 0", Kind::EmptyFile},
        {"200 OK\r\nContent-Length: -5", Kind::Malformed},
        {"200 OK\r\nContent-Length: 2147483647", Kind::Malformed},
        {"200 OK\r\nContent-Length: 4294967300", Kind::Malformed},
        {"206 Part\r\ncontent-range: bytes 1000-4999/5000", Kind::Part},
        {"206 Part\r\nContent-Range: bytes 1000-5000/5000", Kind::Malformed},
        {"206 Part\r\nContent-Range: bytes 9-8/5000", Kind::Malformed},
        {"206 Part\r\nContent-Range: bytes 0-8/*", Kind::Malformed},
        {"206 Part\r\nContent-Length: 9", Kind::Unusable},
        {"303 Other\r\nlocation: http://host:81/a", Kind::Redirect},
        {"302 Found\r\nLocation: http://host/a\rX: y", Kind::Malformed},
        {"302 Found\r\nLocation: http://host/" + std::string(1024, 'a'), Kind::Malformed},
        {"302 Found\r\nLocation: ftp://host/a", Kind::Malformed},
        {"404 Not Found", Kind::Unusable},
    };
    for (const auto& [head, kind] : cases) {
        EXPECT_EQ(ParseDownloadHead("HTTP/1.1 " + head + "\r\n\r\n").kind, kind) << head;
    }
}

TEST(ChunkDecoder, GivesTheSameContentWhereverTheBodyIsSplit) {
    // The second chunk, A for 10 bytes, contains a line with 0 and a blank line, just like the end
    // of a body. The decoder has to go by the count and not look for the mark.
    const std::string_view body = "3;note=1\r\nabc\r\nA\r\n\r\n0\r\n\r\nxyz\r\n0\r\nTrailer: 1\r\n\r\n";
    // Splits at 0 and at the full size are included, so an empty piece is fed on either side too.
    for (std::size_t split = 0; split <= body.size(); ++split) {
        ChunkDecoder decoder;
        Bytes content = decoder.Feed(AsBytes(body.substr(0, split))).value();
        AppendBytes(content, decoder.Feed(AsBytes(body.substr(split))).value());
        EXPECT_EQ(AsText(content), "abc\r\n0\r\n\r\nxyz");
        EXPECT_TRUE(decoder.Ended());
    }
    // A size that is not hexadecimal, a chunk longer than its size, a size of 2 to the power 32,
    // and a size line that does not end.
    for (const std::string& broken : {std::string("x\r\n"), std::string("1\r\nab\r\n"),
                                      std::string("100000000\r\n"), std::string(2000, '0')}) {
        EXPECT_FALSE(ChunkDecoder().Feed(AsBytes(broken))) << broken;
    }
}

TEST(Ftp, RepliesAreReadLineByLine) {
    FtpReplyReader reader;
    // A dash after the code opens a reply of several lines, which ends at the line with the same
    // code and a space. The 550 inside is therefore text and no error. The closing line is cut in
    // the middle, so no reply is given yet.
    EXPECT_TRUE(reader.Feed("220-Welcome\r\n550 files here\r\n220 Rea").value().empty());
    const auto replies = reader.Feed("dy\r\n213 4096\r\n").value();
    ASSERT_EQ(replies.size(), 2U);
    EXPECT_EQ(replies[0].code, 220);
    EXPECT_EQ(replies[1].text, "4096");
    // A line without an end is refused at some length, so that it cannot grow in memory without
    // bound.
    EXPECT_FALSE(reader.Feed(std::string(10000, '2')));

    // The last two numbers are the port's high and low byte: 1 * 256 + 2 = 258. A number above 255
    // or a missing one makes the reply useless.
    EXPECT_EQ(ParsePassiveEndpoint("Passive (10,0,0,1,1,2)."), (Endpoint{{10, 0, 0, 1}, 258}));
    EXPECT_FALSE(ParsePassiveEndpoint("Passive (10,0,0,1,256,2)"));
    EXPECT_FALSE(ParsePassiveEndpoint("Passive (10,0,0,1,1)"));
}

TEST(Ftp, AddressGivesLoginAndPath) {
    // The host begins after the last @ before the path, so password and path may both contain one.
    const FtpAddress named = ParseFtpAddress("ftp://me:p@ss@host:2121/a@b/c", "anon").value();
    EXPECT_EQ(std::tie(named.user, named.password, named.server.host, named.server.port, named.path),
              std::make_tuple("me", "p@ss", "host", 2121, "/a@b/c"));
    const FtpAddress open = ParseFtpAddress("ftp://host/a", "anon").value();
    EXPECT_EQ(std::tie(open.user, open.password, open.server.port), std::make_tuple("anonymous", "anon", 21));
    // FTP commands are lines, so a line break in the password would send what follows it as a
    // command of its own.
    EXPECT_FALSE(ParseFtpAddress("ftp://host/a", "anon\r\nDELE a"));
}

// A server whose every step the test takes itself.
class DownloaderTest : public testing::Test {
protected:
    // Gives the key that the other calls take, or nothing when the download is refused.
    std::optional<std::string> Start(const std::string& path, const std::string& name = "a.mp4") {
        return downloader_.StartDownload(
            {"http://" + listener_.LocalEndpoint().ToString() + path, folder_ + name});
    }

    // Takes the next connection, reads its request into `request_` and sends `reply`. While it waits,
    // the clock moves on by `step` at each look.
    Socket Answer(std::string_view reply, std::chrono::milliseconds step = 0s) {
        Socket client;
        Endpoint remote;
        EXPECT_TRUE(test::WaitUntil([&] {
            // Accept gives an empty socket when nobody is waiting, and the clock then moves one
            // step per look. With the default step of 0 it stands still, so a connection that
            // needs a pause first does not come and the wait fails.
            client = listener_.Accept(remote);
            if (!client) {
                clock_.Advance(step);
                waited_ += step;
            }
            return static_cast<bool>(client);
        }));
        Bytes buffer(1024);
        request_ = AsText(ByteSpan(buffer).first(client.ReceiveWithin(buffer, 60s).count));
        EXPECT_TRUE(client.SendAllWithin(AsBytes(reply), 60s));
        // The connection lasts as long as this socket. A caller that drops the result ends the
        // reply right after the bytes sent.
        return client;
    }

    // Answers a connection that comes only after the pause between connections, and gives the time
    // that the clock had to move for it. A finer step tells better how soon it came.
    std::chrono::milliseconds AnswerAfterPause(std::string_view reply, std::chrono::milliseconds step = 1s) {
        // Answer adds to `waited_` and does not reset it.
        waited_ = 0s;
        Answer(reply, step);
        return waited_;
    }

    // One byte back means that the offset is held. The read is not without effect: it can also
    // make up for a rename that failed.
    bool Holds(const std::string& key, std::uint64_t offset) {
        std::byte byte{};
        return downloader_.ReadDownloadedData(key, offset, {&byte, 1}).count == 1;
    }

    // True when the download finished and also when it gave up; whether the final file exists
    // tells the two apart.
    bool Ends(const std::string& key) {
        return test::WaitUntil([&] { return !downloader_.IsRunning(key); });
    }

    bool HasFinalFile() const { return platform::PathExists(folder_ + "a.mp4"); }

    test::ManualClock clock_;
    const std::string folder_ = test::NewFolder();
    const Socket listener_ = Socket::TcpListener({platform::kLoopback, 0});
    std::string request_;
    // Counts the steps made inside Answer. Those that a test makes on `clock_` itself are not in
    // it.
    std::chrono::milliseconds waited_{0};
    // Declared last and so destroyed first, while the clock, the folder and the listener still
    // exist.
    Downloader downloader_;
};

constexpr std::string_view kHeadOfFour = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n";

TEST_F(DownloaderTest, SilentServerIsLeftAfterAMinute) {
    const std::string key = Start("/a").value();
    // Kept in a variable so that the connection stays open: the server has to be silent, not gone.
    const Socket silent = Answer(std::string(kHeadOfFour) + "ab");
    // The second byte must have arrived before the clock moves, so that the minute is counted from
    // it.
    ASSERT_TRUE(test::WaitUntil([&] { return Holds(key, 1); }));
    clock_.Advance(60s);
    // Sends more than the range announced; the file must end after "cd".
    Answer("HTTP/1.1 206 Part\r\nContent-Range: bytes 2-3/4\r\n\r\ncd and more");
    EXPECT_TRUE(Contains(request_, "Range: bytes=2-\r\n"));
    ASSERT_TRUE(Ends(key));
    EXPECT_EQ(test::FileText(folder_ + "a.mp4"), "abcd");
}

TEST_F(DownloaderTest, HeadsWithoutNewBytesAreRetriedTenTimesAndTheAddressCanBeAddedAgain) {
    const std::string key = Start("/a").value();
    Answer(std::string(kHeadOfFour) + "a");
    // The first connection and ten retries make 11. The replies start again at byte 0 with the
    // same "a", so the retries bring nothing new.
    for (int connection = 1; connection < 11; ++connection) {
        AnswerAfterPause(std::string(kHeadOfFour) + "a");
    }
    ASSERT_TRUE(Ends(key));
    EXPECT_FALSE(HasFinalFile());

    // After giving up, the same address gives the same key and a new run, whose content replaces
    // the "a" from before.
    EXPECT_EQ(Start("/a"), key);
    Answer(std::string(kHeadOfFour) + "wxyz");
    ASSERT_TRUE(Ends(key));
    EXPECT_EQ(test::FileText(folder_ + "a.mp4"), "wxyz");

    EXPECT_EQ(Start("/a"), key);
    // The file is complete, so adding the address again starts nothing.
    EXPECT_FALSE(downloader_.IsRunning(key));
}

// A connection's end costs a retry and a pause unless it brought 64 KiB; the count starts again after that.
// A reply that ends where its range said is no exception: only what it brought decides.
TEST_F(DownloaderTest, OnlyRealProgressEarnsRetriesBackAndSkipsThePause) {
    // Twenty pieces of 64 KiB, more connections than the 11 that a download without progress gets.
    // It can finish only if the retry count starts again.
    constexpr std::uint32_t kSize = 20 * 64 * 1024;
    const struct {
        std::uint32_t bytesEach;
        bool endsAsAnnounced;
        int connections;
        bool paused;
        bool completes;
    } cases[] = {
        {1, false, 11, true, false},
        {64 * 1024, false, 20, false, true},
        {1, true, 11, true, false},
        {64 * 1024, true, 20, false, true},
    };
    for (const auto& [bytesEach, endsAsAnnounced, connections, paused, completes] : cases) {
        const std::string name = std::to_string(bytesEach) + (endsAsAnnounced ? "-ended" : "-cut");
        const std::string key = Start("/" + name, name).value();
        for (int connection = 0; connection < connections; ++connection) {
            const std::uint32_t offset = connection * bytesEach;
            // For the first single byte the ended case announces 0-0 and keeps its word, while the
            // cut one announces 0-1310719 and breaks off after one byte.
            const std::uint32_t last = endsAsAnnounced ? offset + bytesEach - 1 : kSize - 1;
            const std::string reply =
                Format("HTTP/1.1 206 Part\r\nContent-Range: bytes %u-%u/%u\r\n\r\n", offset, last, kSize) +
                std::string(bytesEach, 'x');
            if (connection > 0 && paused) {
                EXPECT_GE(AnswerAfterPause(reply), 10s) << name << " " << connection;
            } else {
                // Leaves the clock alone, so it succeeds only if the connection comes without a
                // pause.
                Answer(reply);
            }
        }
        ASSERT_TRUE(Ends(key)) << name;
        EXPECT_EQ(platform::PathExists(folder_ + name), completes) << name;
    }
}

// A part that does not begin where it was asked is taken, but its end is never free unless it brought
// 64 KiB: parts placed from the file's end down, each just before the last one sent, cost the pause
// and a retry each when small, and run at once to the file's end when large.
TEST_F(DownloaderTest, PartsThatBeginElsewhereThanAskedArePausedAndCounted) {
    constexpr std::uint32_t kSize = 20 * 64 * 1024;
    const struct {
        std::uint32_t bytesEach;
        std::uint32_t connections;
        bool paused;
        bool completes;
    } cases[] = {
        {1, 11, true, false},
        {64 * 1024, 20, false, true},
    };
    for (const auto& [bytesEach, connections, paused, completes] : cases) {
        const std::string name = "back" + std::to_string(bytesEach);
        const std::string key = Start("/" + name, name).value();
        for (std::uint32_t connection = 0; connection < connections; ++connection) {
            // With 64 KiB each the first part is 1245184-1310719, the second 1179648-1245183, and
            // the twentieth begins at 0.
            const std::uint32_t first = kSize - (connection + 1) * bytesEach;
            const std::string reply = Format("HTTP/1.1 206 Part\r\nContent-Range: bytes %u-%u/%u\r\n\r\n",
                                             first, first + bytesEach - 1, kSize) +
                                      std::string(bytesEach, 'x');
            if (connection > 0 && paused) {
                EXPECT_GE(AnswerAfterPause(reply), 10s) << name << " " << connection;
            } else {
                Answer(reply);
            }
            // Byte 0 is missing until the last part comes, so the request is for the file from its
            // start and needs no range.
            EXPECT_FALSE(Contains(request_, "Range:")) << name << " " << connection;
        }
        ASSERT_TRUE(Ends(key)) << name;
        EXPECT_EQ(platform::PathExists(folder_ + name), completes) << name;
        for (std::uint32_t connection = 0; connection < connections; ++connection) {
            // Looks at the last byte of each part. What was received stays readable even when the
            // download gave up.
            EXPECT_TRUE(Holds(key, kSize - connection * bytesEach - 1)) << name << " " << connection;
        }
    }
}

// Ten seconds of transfer count as real progress too, however few the bytes: the next connection
// follows at once, and the retry count starts again, so more connections than the limit still finish.
TEST_F(DownloaderTest, TenSecondsOfTransferEarnRetriesBackToo) {
    // Twelve connections of one byte each, one more than the 11 allowed without progress.
    constexpr std::uint32_t kSize = 12;
    const std::string key = Start("/slow").value();
    for (std::uint32_t offset = 0; offset < kSize; ++offset) {
        // Held open while the clock moves and closed at the end of the round, so the transfer has
        // lasted ten seconds when it ends.
        const Socket server = Answer(
            Format("HTTP/1.1 206 Part\r\nContent-Range: bytes %u-%u/%u\r\n\r\nx", offset, kSize - 1, kSize));
        // The clock may move only once the byte is in, or the ten seconds might not count as part
        // of the transfer.
        ASSERT_TRUE(test::WaitUntil([&] { return Holds(key, offset); })) << offset;
        clock_.Advance(10s);
    }
    ASSERT_TRUE(Ends(key));
    EXPECT_TRUE(HasFinalFile());
}

// A byte held for ten seconds earns the retries back, but not redirects at once: a server that answers
// nine connections in ten with a redirect and the tenth with two bytes ten seconds apart gets the
// pause before most redirects, so few connections a minute of the download's clock. A short chain of
// redirects to the file, before and after 64 KiB of it, is followed at once.
TEST_F(DownloaderTest, RedirectsAreFollowedAtOnceOnlyWhileTheDownloadMoves) {
    // Points back to this listener, so the test also answers the request that follows the
    // redirect.
    const std::string redirect =
        "HTTP/1.1 302 Found\r\nLocation: http://" + listener_.LocalEndpoint().ToString() + "/moved\r\n\r\n";
    // Far more than the six bytes that are sent, so the download still runs when the connections
    // are counted.
    constexpr std::uint32_t kSize = 1000;
    const std::string key = Start("/slow").value();
    int connections = 0;
    std::chrono::milliseconds clockTime = 0s;
    for (std::uint32_t offset = 0; offset < 6; offset += 2) {
        waited_ = 0s;
        const Socket slow = Answer(
            Format("HTTP/1.1 206 Part\r\nContent-Range: bytes %u-%u/%u\r\n\r\nx", offset, offset + 1, kSize),
            100ms);
        clockTime += waited_;
        ASSERT_TRUE(test::WaitUntil([&] { return Holds(key, offset); })) << offset;
        clock_.Advance(10s);
        clockTime += 10s;
        ASSERT_TRUE(slow.SendAllWithin(AsBytes("y"), 60s));
        ASSERT_TRUE(test::WaitUntil([&] { return Holds(key, offset + 1); })) << offset;
        for (int moved = 0; moved < 9; ++moved) {
            clockTime += AnswerAfterPause(redirect, 100ms);
        }
        connections += 10;
    }
    EXPECT_TRUE(downloader_.IsRunning(key));
    // At most 20 connections a minute: the 30 made here need at least 90 s. The gaps between the
    // two bytes give 30 s of that, so the pauses have to give the rest.
    EXPECT_LE(connections * 60s, 20 * clockTime)
        << connections << " connections in " << clockTime.count() << " ms";
    // Otherwise its next connection could reach the listener and take an answer meant for the
    // second download.
    downloader_.StopDownload(key);

    constexpr std::uint32_t kLarge = 3 * 64 * 1024;
    const std::string chained = Start("/chained", "chained").value();
    for (std::uint32_t offset = 0; offset < kLarge; offset += 64 * 1024) {
        for (int moved = 0; moved < 4; ++moved) {
            // No step here, so the redirects, the parts between them and the next round must all
            // come while the clock stands still.
            Answer(redirect);
        }
        Answer(Format("HTTP/1.1 206 Part\r\nContent-Range: bytes %u-%u/%u\r\n\r\n", offset, offset + 65535,
                      kLarge) +
               std::string(64 * 1024, 'x'));
    }
    ASSERT_TRUE(Ends(chained));
    EXPECT_TRUE(platform::PathExists(folder_ + "chained"));
}

TEST_F(DownloaderTest, DoubtfulBodyNeverGetsTheFinalName) {
    // In turn: a chunked body without its closing chunk, a chunk longer than its size, a length
    // that would be 2 if cut to 32 bits and so match the two bytes sent, and a second reply that
    // gives the total as 5 after the first said 4.
    const std::vector<std::string> cases[] = {
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabcd\r\n0\r\n\r\n"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 4294967298\r\n\r\nab"},
        {std::string(kHeadOfFour) + "ab", "HTTP/1.1 206 Part\r\nContent-Range: bytes 2-4/5\r\n\r\ncde"},
    };
    for (const auto& replies : cases) {
        const std::string key = Start("/a").value();
        Answer(replies.front());
        for (const std::string& reply : std::span(replies).subspan(1)) {
            // The first reply brought too few bytes to skip the pause, so the clock has to move
            // before the next connection.
            AnswerAfterPause(reply);
        }
        ASSERT_TRUE(Ends(key)) << replies.back();
        EXPECT_FALSE(HasFinalFile()) << replies.back();
    }
}

TEST_F(DownloaderTest, RenameThatFailedIsMadeUpForByAReadOrByAddingTheAddressAgain) {
    for (const std::string name : {"read", "added"}) {
        // A folder under the final name keeps the finished file from being renamed to it.
        ASSERT_TRUE(platform::MakeFolder(folder_ + name));
        const std::string key = Start("/" + name, name).value();
        Answer(std::string(kHeadOfFour) + "abcd");
        ASSERT_TRUE(Ends(key));
        // The content can be read although the file does not have its final name yet.
        EXPECT_TRUE(Holds(key, 3));

        ASSERT_TRUE(platform::RenameFile(folder_ + name, folder_ + name + ".old", platform::IfExists::Fail));
        // With the name free again, either call makes the rename good before it returns, so the
        // file is looked at without a wait.
        EXPECT_TRUE(name == "read" ? Holds(key, 3) : Start("/" + name, name) == key);
        EXPECT_EQ(test::FileText(folder_ + name), "abcd");
    }
}

TEST_F(DownloaderTest, TableHoldsTenDownloadsOfDifferentFiles) {
    const std::string first = Start("/0", "0").value();
    EXPECT_FALSE(Start("/other", "0"));
    // Windows drops a dot at the end of a name, so this would be the same file as "0".
    EXPECT_FALSE(Start("/other", "0."));
    for (int i = 1; i < 10; ++i) {
        EXPECT_TRUE(Start("/" + std::to_string(i), std::to_string(i)));
    }
    // Ten are in the table, so the eleventh is refused until one is stopped, which frees its place
    // at once.
    EXPECT_FALSE(Start("/10", "10"));
    downloader_.StopDownload(first);
    EXPECT_TRUE(Start("/10", "10"));
}

}  // namespace
}  // namespace vantrel::netlib
