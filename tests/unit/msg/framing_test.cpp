#include <gtest/gtest.h>

#include <map>

#include "common/text.h"
#include "server/msg/peer_frames.h"
#include "server/msg/reassembly.h"
#include "tests/unit/support/support.h"

namespace vantrel {
namespace {

using test::Hex;
using test::Noise;

const ConnKey kKey{{{10, 0, 0, 9}, 5200}, ConnId{70000}};
const Bytes kHandshake = MakeHandshake({.ownProtocol = true});
const Bytes kTarvoHandshake =
    MakeFrame(TARVO_HANDSHAKE, ByteBuffer().AppendFixedText(kTarvoProtocolText, 67).View());
const Bytes kClosedBeforeHandshake = Hex("00000002 1F 00");
const Bytes kClosedAfterHandshake = Hex("00000002 1F 01");

Bytes Joined(std::initializer_list<ByteSpan> parts) {
    Bytes whole;
    for (const ByteSpan part : parts) {
        AppendBytes(whole, part);
    }
    return whole;
}

Bytes Framed(DispatcherKind kind, ByteSpan message) {
    const auto wire = GetDispatcher(kind).Frame(kKey.remote, {}, message);
    return Joined({wire->head, wire->rest});
}

Bytes Enveloped(ByteSpan message, std::size_t padSize) {
    const WireBytes wire = WrapEnvelope({}, message, {0x11223344, 0x55667788}, Noise(padSize));
    return Joined({wire.head, wire.rest});
}

struct Connection {
    explicit Connection(DispatcherKind kind = DISPATCH_NONE, TransportKind transport = TRANSPORT_TCP)
        : entry(kKey, transport, kind) {}

    // As a task does, the handler of the first message admits the connection unless told otherwise.
    void Report(SockEventKind kind, ByteSpan data = {}) {
        entry.OnEvent({kKey, kind, ToBytes(data)}, pool, [this](const DataPoolRecord& record) {
            (record.notice ? notices : messages).push_back(ToBytes(record.data));
            wire = record.wire;
            if (!record.notice && admits) {
                entry.Admit();
            }
        });
    }
    void Receive(ByteSpan data, std::size_t step = kMaxFragmentSize) {
        for (std::size_t at = 0; at < data.size(); at += step) {
            Report(SOCK_EVENT_DATA, data.subspan(at, std::min(step, data.size() - at)));
        }
    }

    ReassemblyEntry entry;
    bool admits = true;
    CDataPool pool;
    std::vector<Bytes> messages;
    std::vector<Bytes> notices;
    WireFamily wire = WIRE_PEER;
};

TEST(Envelope, KeepsItsWireForm) {
    const WireBytes wire = WrapEnvelope(Hex("0000"), Hex("000102"), {0x11223344, 0x55667788}, Hex("AABB"));
    EXPECT_EQ(wire.head, Hex("443322118B9F28E0573AAAFFE2DFF101B95622B1D7776472"));
}

TEST(Envelope, IsWholeWordsWhenShortAndLeavesALongBodyInPlace) {
    for (std::size_t size = 4; size < 2000; ++size) {
        const Bytes message = Noise(4 + size % 120);
        const WireBytes wire = WrapEnvelope({}, message);
        const std::size_t total = wire.head.size() + wire.rest.size();
        EXPECT_TRUE(total >= kScrambledSize || total % 4 == 0) << total;
        EXPECT_LE(total - message.size() - kEnvelopeOverhead, kMaxPadSize);
        EXPECT_EQ(wire.head.size(), std::min(total, kScrambledSize));
    }
}

TEST(Framing, EveryFamilyIsRecognisedAndCutHoweverItsBytesArrive) {
    for (const DispatcherKind kind : {DISPATCH_BT, DISPATCH_ZELK, DISPATCH_ZELK_HTTP, DISPATCH_TARVO}) {
        std::vector<Bytes> sent{kind == DISPATCH_TARVO ? kTarvoHandshake : kHandshake, Hex("00000000")};
        for (const std::size_t size : {16392, 0, 1, 2, 3, 12, 70, 86, 87, 88, 89, 104, 0}) {
            sent.push_back(MakeFrame(PEER_PIECE, Noise(size)));
        }
        Bytes stream;
        for (const Bytes& message : sent) {
            AppendBytes(stream, Framed(kind, message));
        }
        for (const std::size_t step : {1, 2, 3, 7, 23, 101, 1460, 66560}) {
            SCOPED_TRACE(Format("kind %d, step %zu", kind, step));
            Connection connection;
            connection.Receive(stream, step);
            EXPECT_EQ(connection.entry.Kind(), kind);
            EXPECT_TRUE(connection.messages == sent);
            EXPECT_TRUE(connection.notices.empty());
            EXPECT_EQ(connection.wire, kind == DISPATCH_TARVO ? WIRE_TARVO : WIRE_PEER);
        }
    }
}

TEST(Framing, AnEnvelopeCutInsideItsLengthFieldIsWaitedFor) {
    const Bytes envelope = Enveloped(MakeFrame(PEER_INTERESTED), 2);
    Connection connection;
    connection.Receive(Framed(DISPATCH_ZELK, kHandshake));
    connection.Receive(envelope, 23);
    EXPECT_EQ(connection.messages, (std::vector{kHandshake, MakeFrame(PEER_INTERESTED)}));
    EXPECT_TRUE(connection.notices.empty());
}

TEST(Framing, APlainGreetingMayBeFollowedByAnotherFraming) {
    const Bytes request = MakePieceRequest({1, 2, 3});
    for (const DispatcherKind kind : {DISPATCH_ZELK, DISPATCH_ZELK_HTTP}) {
        Connection connection;
        connection.Receive(kHandshake);
        EXPECT_EQ(connection.entry.Kind(), DISPATCH_BT);
        connection.Receive(Framed(kind, request), 5);
        EXPECT_EQ(connection.entry.Kind(), kind);
        EXPECT_EQ(connection.messages, (std::vector{kHandshake, request}));
    }
}

TEST(Framing, ShortMessagesWaitForTheThresholdOfTheirFamily) {
    Connection plain;
    plain.Receive(Joined({kHandshake, Hex("00000000")}));
    EXPECT_EQ(plain.messages.size(), 1U);
    plain.Receive(Hex("00"));
    EXPECT_EQ(plain.messages.size(), 2U);

    Connection own(DISPATCH_ZELK);
    own.Receive(Joined({kHandshake, MakeFrame(PEER_CHOKE, Noise(11))}));
    EXPECT_EQ(own.messages.size(), 0U);
    own.Receive(Hex("00"));
    EXPECT_EQ(own.messages.size(), 1U);
    own.Receive(Hex("000001 00"));
    EXPECT_EQ(own.messages.size(), 2U);
}

TEST(Framing, SomeOpeningsAreNotClassified) {
    EXPECT_EQ(ClassifyConnection(AsBytes("POST / HTTP/1.1\r\nContent-Length: 0\r\n\r\n"), false),
              DISPATCH_NONE);
    EXPECT_EQ(ClassifyConnection(AsBytes("GET / HTTP/1.1\r\nContent-Length: 9\r\n\r\n"), false),
              DISPATCH_NONE);
    EXPECT_EQ(ClassifyConnection(Framed(DISPATCH_ZELK_HTTP, kHandshake), true), DISPATCH_NONE);
    EXPECT_EQ(ClassifyConnection(Framed(DISPATCH_ZELK, kHandshake), true), DISPATCH_NONE);
    EXPECT_EQ(ClassifyConnection(kHandshake, true), DISPATCH_BT);
}

TEST(Framing, AConnectionThatBreaksItsFramingIsReportedClosedOnce) {
    const auto announcing = [](std::uint32_t length) {
        return Enveloped(ByteBuffer().AppendU32(length).AppendZeros(200).View(), 0);
    };
    const auto post = [](std::string length) {
        return ToBytes(AsBytes("POST /\r\nContent-Length: " + length + "\r\n\r\n"));
    };
    const Bytes own = Framed(DISPATCH_ZELK, kHandshake);
    const Bytes tarvo = Framed(DISPATCH_TARVO, kTarvoHandshake);
    const auto padded = [](std::size_t size) {
        const std::string start = "POST /service HTTP/1.1\r\nContent-Length: 68\r\nX-Pad: ";
        return ToBytes(AsBytes(start + std::string(size - start.size() - 4, 'p') + "\r\n\r\n"));
    };
    const Bytes longHead = padded(8192);
    const Bytes tooLongHead = padded(8193);
    const struct {
        const char* name;
        Bytes bytes;
        std::vector<Bytes> notices;
    } cases[] = {
        {"pad 16", Enveloped(kHandshake, 16), {kClosedBeforeHandshake}},
        {"Tarvo pad 19", Enveloped(kTarvoHandshake, 19), {kClosedBeforeHandshake}},
        {"largest envelope", Joined({own, announcing(262123)}), {}},
        {"larger envelope", Joined({own, announcing(262124)}), {kClosedAfterHandshake}},
        {"length that wraps", Joined({own, announcing(0xFFFFFFFC)}), {kClosedAfterHandshake}},
        {"largest Tarvo envelope", Joined({tarvo, announcing(20459)}), {}},
        {"larger Tarvo envelope", Joined({tarvo, announcing(20460)}), {kClosedAfterHandshake}},
        {"largest request", post("133120"), {}},
        {"larger request", post("133121"), {kClosedBeforeHandshake}},
        {"negative request", post("-1"), {kClosedBeforeHandshake}},
        {"most that may wait", Joined({kHandshake, Hex("0003FFFC"), Noise(262136)}), {}},
        {"most that may wait unclassified", Noise(8191), {}},
        {"longest tunnel head", Joined({longHead, kHandshake, Hex("0003FFFC"), Noise(70'000)}), {}},
        {"longest tunnel head and no handshake", Joined({longHead, Noise(70'000)}), {kClosedBeforeHandshake}},
        {"more than any opening", Noise(8192), {kClosedBeforeHandshake}},
        {"tunnel head too long", Joined({tooLongHead, Noise(70'000)}), {kClosedBeforeHandshake}},
        {"endless noise", Noise(900'000), {kClosedBeforeHandshake}},
        {"endless frame", Joined({kHandshake, Hex("FFFFFFFC"), Noise(900'000)}), {kClosedAfterHandshake}},
    };
    for (const auto& [name, bytes, notices] : cases) {
        Connection connection;
        connection.Receive(bytes);
        EXPECT_EQ(connection.notices, notices) << name;
    }
}

// Until a task has taken the handshake, a connection holds back no more than an opening and a
// handshake, whatever it announces and whatever followed the handshake.
TEST(Framing, AConnectionThatIsNotAdmittedHoldsBackNoMoreThanItsOpening) {
    const std::size_t most = ReassemblyEntry::kMaxUnadmittedSize;
    const Bytes head = ToBytes(AsBytes("POST /service HTTP/1.1\r\nContent-Length: 133120\r\n\r\n"));
    const Bytes frameStart = Hex("0003FFFC");
    const struct {
        const char* name;
        Bytes first;
        std::size_t later;  // bytes of noise that follow, one event after another
        std::vector<Bytes> notices;
    } cases[] = {
        {"tunnel head, then no handshake", head, most + 1, {kClosedBeforeHandshake}},
        {"tunnel head, then the most", head, most, {}},
        {"handshake left unanswered, then a frame",
         Joined({kHandshake, frameStart}),
         most - 3,
         {kClosedAfterHandshake}},
        {"handshake left unanswered, then the most", Joined({kHandshake, frameStart}), most - 4, {}},
    };
    for (const auto& [name, first, later, notices] : cases) {
        Connection connection;
        connection.admits = false;
        connection.Receive(first);
        connection.Receive(Noise(later), 4096);
        EXPECT_EQ(connection.notices, notices) << name;
    }
}

TEST(Framing, AConnectionMayFillItsShareOfEveryBatchButNoMore) {
    const Bytes interested = MakeFrame(PEER_INTERESTED);
    Bytes share;
    for (std::size_t count = 0; count < ReassemblyEntry::kMaxMessagesPerBatch; ++count) {
        AppendBytes(share, interested);
    }
    Connection connection;
    connection.Receive(kHandshake);
    for (int batch = 0; batch < 2; ++batch) {
        connection.pool.BeginBatch();
        connection.Receive(share, 1000);
    }
    EXPECT_TRUE(connection.notices.empty());
    connection.Receive(interested);
    EXPECT_EQ(connection.notices, std::vector<Bytes>{kClosedAfterHandshake});
    EXPECT_EQ(connection.messages.size(), 1 + 2 * ReassemblyEntry::kMaxMessagesPerBatch);
}

TEST(Framing, OnlyADispatcherMakesNotices) {
    Connection connection(DISPATCH_BT);
    connection.Report(SOCK_EVENT_CONNECTED);
    connection.Receive(Joined({kHandshake, Hex("00000002 1E 00")}));
    connection.Report(SOCK_EVENT_CLOSED);
    EXPECT_EQ(connection.notices, (std::vector{Hex("00000002 1E 00"), kClosedAfterHandshake}));
    EXPECT_EQ(connection.messages.size(), 2U);
}

// The budget alone: the address that holds the most gives up its oldest unfinished message.
TEST(HeldFrames, TheLargestHolderGivesUpItsOldestMessageOnlyPastTheBound) {
    const auto key = [](std::uint8_t host, std::uint32_t id) {
        return ConnKey{{{10, 0, 0, host}, 5200}, ConnId{id}};
    };
    struct Hold {
        ConnKey key;
        std::size_t bytes;
        bool sameMessage = false;
    };
    const struct {
        const char* name;
        std::vector<Hold> holds;
        std::optional<ConnKey> surplus;
        std::size_t held;
    } cases[] = {
        {"up to the bound", {{key(1, 1), 60}, {key(2, 2), 40}}, std::nullopt, 100},
        {"past it, one address", {{key(1, 1), 60}, {key(1, 2), 41}}, key(1, 1), 101},
        {"the largest address, not the oldest message",
         {{key(2, 1), 30}, {key(1, 2), 35}, {key(1, 3), 36}},
         key(1, 2),
         101},
        {"a message that is still the same keeps its age",
         {{key(1, 1), 10}, {key(1, 2), 10}, {key(1, 1), 91, true}},
         key(1, 1),
         101},
        {"a new message is young",
         {{key(1, 1), 10}, {key(1, 2), 10}, {key(1, 1), 91, false}},
         key(1, 2),
         101},
        {"nothing held is forgotten", {{key(1, 1), 90}, {key(1, 2), 90}, {key(1, 1), 0}}, std::nullopt, 90},
    };
    for (const auto& [name, holds, surplus, held] : cases) {
        HeldFrames frames(100);
        for (const Hold& hold : holds) {
            frames.Hold(hold.key, hold.bytes, hold.sameMessage);
        }
        EXPECT_EQ(frames.Surplus(), surplus) << name;
        EXPECT_EQ(frames.HeldBytes(), held) << name;
    }
}

// Handshaken connections of one address that each hold most of a frame, in each framing, and a fast
// peer of another address whose frames complete at once.
TEST(HeldFrames, ConnectionsThatHoldBackFramesGiveWayOldestFirstAndAFastPeerKeepsItsPlace) {
    constexpr std::size_t kHeldEach = 40'000;
    constexpr std::size_t kBound = 4 * 64 << 10;
    // Announces 252 KiB, which an envelope can hold too.
    const Bytes frameStart = Hex("0003F000");
    for (const DispatcherKind kind : {DISPATCH_BT, DISPATCH_ZELK, DISPATCH_ZELK_HTTP}) {
        SCOPED_TRACE(Format("kind %d", kind));
        ReassemblyTable table(kBound);
        CDataPool pool;
        std::map<ConnKey, std::vector<Bytes>> notices;
        std::map<ConnKey, std::size_t> messages;
        const auto report = [&](const ConnKey& key, ByteSpan data) {
            const auto entry = table.Find(key);
            const MessageHandler handle = [&](const DataPoolRecord& record) {
                if (record.notice) {
                    notices[record.key].push_back(ToBytes(record.data));
                    table.RemoveConnection(record.key);
                } else {
                    ++messages[record.key];
                    table.Find(record.key)->Admit();
                }
            };
            entry->OnEvent({key, SOCK_EVENT_DATA, ToBytes(data)}, pool, handle);
            table.GiveWay(pool, handle);
        };
        // The envelope of a long frame covers its start only, and the tunnel's head precedes it.
        const Bytes opening = Framed(kind, kHandshake);
        const Bytes partialFrame = Framed(kind, Joined({frameStart, Noise(kHeldEach)}));

        std::vector<ConnKey> holders;
        const ConnKey fast{{{10, 0, 0, 2}, 6000}, ConnId{90000}};
        table.AddConnection(fast, TRANSPORT_TCP, DISPATCH_NONE);
        report(fast, opening);
        for (std::uint32_t number = 0; number < 20; ++number) {
            holders.push_back(
                {{{10, 0, 0, 1}, static_cast<std::uint16_t>(7000 + number)}, ConnId{80000 + number}});
            table.AddConnection(holders.back(), TRANSPORT_TCP, DISPATCH_NONE);
            report(holders.back(), opening);
            report(holders.back(), partialFrame);
            report(fast, Framed(kind, MakeFrame(PEER_PIECE, Noise(16392))));
            EXPECT_LE(table.Held().HeldBytes(), kBound);
        }
        // The youngest that fit in the bound are kept; the older ones made room.
        const std::size_t kept = kBound / partialFrame.size();
        ASSERT_LT(kept, holders.size());
        for (std::size_t number = 0; number < holders.size(); ++number) {
            EXPECT_EQ(notices[holders[number]].size(), number < holders.size() - kept ? 1U : 0U) << number;
            EXPECT_EQ(messages[holders[number]], 1U) << number;
        }
        EXPECT_TRUE(notices[fast].empty());
        EXPECT_EQ(messages[fast], 21U);
        EXPECT_EQ(table.Held().HeldBytes(), kept * partialFrame.size());
    }
}

// A frame's buffer grows with what arrives, whatever the frame announces, and a large read leaves
// behind only the bytes it ended with.
TEST(HeldFrames, AConnectionHoldsWhatWasSentAndNoMore) {
    const Bytes piece = MakeFrame(PEER_PIECE, Noise(kMaxFragmentSize - 100));
    const struct {
        const char* name;
        Bytes sent;
        std::size_t most;
    } cases[] = {
        {"the start of the largest frame", Hex("0003FFFC 07"), 5},
        {"a large read that ends with a part of the next", Joined({piece, Hex("0003FFFC 07")}), 5},
    };
    for (const auto& [name, sent, most] : cases) {
        ReassemblyTable table;
        CDataPool pool;
        table.AddConnection(kKey, TRANSPORT_TCP, DISPATCH_NONE);
        {
            const auto entry = table.Find(kKey);
            const MessageHandler admit = [&](const DataPoolRecord&) { entry->Admit(); };
            entry->OnEvent({kKey, SOCK_EVENT_DATA, kHandshake}, pool, admit);
            EXPECT_EQ(table.Held().HeldBytes(), 0U) << name;
            entry->OnEvent({kKey, SOCK_EVENT_DATA, sent}, pool, admit);
            EXPECT_EQ(table.Held().HeldBytes(), most) << name;
        }
        table.RemoveConnection(kKey);
        EXPECT_EQ(table.Held().HeldBytes(), 0U) << name;
    }
}

TEST(BtTracker, TheHttpAnswerYieldsItsPeersOnceTheyAreWhole) {
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nd8:intervali60e5:peers";
    Connection connection(DISPATCH_BT_HTTP_TRACKER);
    connection.Report(SOCK_EVENT_CONNECTED);
    connection.Receive(AsBytes(head + "6:ABC"));
    connection.Receive(AsBytes("DEFe"), 3);
    const Bytes peers = MakeFrame(PEER_TRACKER_PEERS, AsBytes("ABCDEF"));
    EXPECT_EQ(connection.notices, (std::vector{Hex("00000002 15 00"), peers, peers}));

    for (const std::string& answer : {head + "-6:ABCDEF", head + "4294967302:ABCDEF",
                                      "HTTP/1.1 404 Not Found" + head.substr(15) + "0:"}) {
        Connection other(DISPATCH_BT_HTTP_TRACKER);
        other.Receive(AsBytes(answer));
        EXPECT_TRUE(other.notices.empty()) << answer;
    }
}

TEST(BtTracker, AnAnnounceIsFormattedUnlessItIsTooLong) {
    const auto announce = [](const std::string& path) {
        const Bytes message = ByteBuffer()
                                  .AppendText(std::string(20, '-') + std::string(20, 'p'))
                                  .AppendCString(path)
                                  .Release();
        return GetDispatcher(DISPATCH_BT_HTTP_TRACKER).Frame(kKey.remote, {}, message);
    };
    const std::string request(AsText(announce("/announce").value().head));
    EXPECT_TRUE(request.starts_with("GET /announce?info_hash=%2D%2D")) << request;
    EXPECT_TRUE(Contains(request, "pppp&port=5200&natmapped=1&")) << request;
    EXPECT_TRUE(Contains(request, "&event=started HTTP/1.1\r\nHost: 10.0.0.9\r\n")) << request;
    EXPECT_FALSE(announce(std::string(700, 'a')));
}

TEST(BtTracker, EachUdpAnswerStandsAlone) {
    Connection connection(DISPATCH_BT_UDP_TRACKER, TRANSPORT_UDP);
    connection.Report(SOCK_EVENT_CONNECTED);
    for (const Bytes& datagram : {Hex("000000"), Hex("00000003 AA"), Joined({Hex("00000001"), Bytes(15)}),
                                  Hex("00000000 AABB"), Joined({Hex("00000001"), Bytes(16), Hex("CC")})}) {
        connection.Receive(datagram);
    }
    EXPECT_EQ(connection.notices,
              (std::vector{Hex("00000002 16 00"), Hex("00000007 17 00000000AABB"), Hex("00000002 14 CC")}));
}

}  // namespace
}  // namespace vantrel
