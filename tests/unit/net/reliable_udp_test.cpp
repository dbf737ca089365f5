#include <gmock/gmock.h>

#include <functional>
#include <map>
#include <random>

#include "common/text.h"
#include "common/wire.h"
#include "server/net/network_interface.h"
#include "server/net/send_budget.h"
#include "server/net/tudp_manager.h"
#include "server/util/settings.h"
#include "tests/unit/support/support.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using test::Hex;
using test::Noise;
using testing::ElementsAre;
using testing::IsEmpty;

const ConnKey kKey{{{10, 0, 0, 1}, 5200}, ConnId{70000}};

const Bytes kConnect = Hex("0000000D 00000000 00000000 01");
const Bytes kReply = Hex("0000000D 00000000 01000000 03");
const Bytes kFinalAck = Hex("0000000D 00000000 01000000 02");

Bytes Data(std::uint32_t sequence, ByteSpan payload) {
    return EncodeTudpDatagram({sequence, 1, TUDP_DATA, payload});
}

Bytes Ack(std::uint32_t acknowledgement) {
    return EncodeTudpDatagram({1, acknowledgement, TUDP_ACK});
}

// One end of a connection, with the test in place of the network and the timer.
class End {
public:
    End() { transport.Start(CConnectMgr::Ticking::ByCaller); }

    void Receive(ByteSpan datagram) { transport.OnDatagram(kKey, datagram); }
    std::vector<Bytes> Sent() { return std::exchange(sent_, {}); }

    // The events since the last call; a data event is given as its size, and kept in `stream`.
    std::string Events() {
        std::string text;
        for (const SockEventFragment& event : transport.PollEvents()) {
            const char* names[] = {"connected", "accepted", nullptr, "closed"};
            text += text.empty() ? "" : " ";
            text += names[event.kind] != nullptr ? names[event.kind] : std::to_string(event.data.size());
            AppendBytes(stream, event.data);
        }
        return text;
    }

    Bytes stream;

private:
    std::vector<Bytes> sent_;
    platform::Event wake_;
    CFragmentPool pool_{wake_};

public:
    CConnectMgr transport{pool_, [this](const ConnKey&, ByteSpan bytes) { sent_.push_back(ToBytes(bytes)); }};
};

class ReliableUdp : public testing::Test, protected End {
protected:
    void Accept() {
        Receive(kConnect);
        Receive(kFinalAck);
        ASSERT_EQ(Events(), "accepted");
        ASSERT_THAT(Sent(), ElementsAre(kReply));
    }
    std::vector<Bytes> SentAfter(std::chrono::milliseconds step) {
        clock.Advance(step);
        transport.Tick();
        return Sent();
    }

    // The tick count wraps during most of these tests.
    test::ManualClock clock{0xFFFFFF00};
};

TEST_F(ReliableUdp, TheOpenerActsOnTheFirstReplyOnly) {
    ASSERT_TRUE(transport.Connect(kKey));
    EXPECT_FALSE(transport.Connect(kKey));
    EXPECT_EQ(transport.Send(kKey, AsBytes("early")), -1);
    Receive(kReply);
    EXPECT_THAT(Sent(), ElementsAre(kConnect, kFinalAck));
    EXPECT_EQ(Events(), "connected");

    EXPECT_EQ(transport.Send(kKey, AsBytes("hi")), 2);
    Receive(kReply);
    EXPECT_EQ(Events(), "");
    EXPECT_THAT(Sent(), IsEmpty());
    const Bytes hi = Hex("0000000F 01000000 01000000 04 6869");
    EXPECT_THAT(SentAfter(5ms), ElementsAre(hi, hi));
}

TEST_F(ReliableUdp, AnUnansweredOpeningIsSentSixTimes) {
    transport.Connect(kKey);
    Sent();
    for (int i = 0; i < 5; ++i) {
        EXPECT_THAT(SentAfter(2499ms), IsEmpty());
        EXPECT_THAT(SentAfter(1ms), ElementsAre(kConnect));
    }
    EXPECT_THAT(SentAfter(2500ms), ElementsAre(Hex("0000000D 00000000 00000000 80")));
    EXPECT_EQ(Events(), "closed");
    transport.Tick();
    EXPECT_FALSE(transport.Close(kKey));
}

TEST(ReliableUdpInput, EachSequenceOfDatagramsHasItsEvents) {
    const Bytes full = Noise(1024);
    const Bytes handshake = Noise(68);
    const Bytes reset = Hex("0000000D 01000000 01000000 80");
    const struct {
        const char* name;
        std::vector<Bytes> afterRequest;
        const char* events;
    } cases[] = {
        {"repeated request", {kConnect, kFinalAck}, "accepted"},
        {"wrong final ack", {Hex("0000000D 05000000 01000000 02"), kFinalAck}, "closed"},
        {"data in place of the final ack", {Data(1, full)}, "accepted 1024"},
        {"both sides opened", {kReply, kFinalAck}, "connected"},
        {"request when established",
         {Data(1, full), kConnect, Data(1, full)},
         "accepted 1024 closed accepted 1024"},
        {"reset", {kFinalAck, reset, reset, Data(1, full)}, "accepted closed"},
        {"too long", {kFinalAck, Data(1, Noise(1025))}, "accepted closed"},
        {"cut head", {kFinalAck, Hex("0000000C 01000000 01000000")}, "accepted closed"},
        {"not ours", {kFinalAck, {}, Hex("000003"), Hex("0000000E 01000000 01000000 80")}, "accepted"},
        {"unknown type", {kFinalAck, Hex("0000000D 01000000 01000000 05")}, "accepted"},
        {"reversed", {Data(2049, full), Data(1025, full), Data(1025, full), Data(1, full)}, "accepted 3072"},
        {"duplicate", {Data(1, full), Data(1, full)}, "accepted 1024"},
        {"handshake stands alone, and strands nothing",
         {Data(69, full), Data(1093, full), Data(1, handshake), Data(69, full)},
         "accepted 68 2048"},
    };
    for (const auto& row : cases) {
        End end;
        end.Receive(kConnect);
        for (const Bytes& datagram : row.afterRequest) {
            end.Receive(datagram);
        }
        EXPECT_EQ(end.Events(), row.events) << row.name;
    }
}

TEST_F(ReliableUdp, AStrangerIsAnsweredOnlyWhenItOpens) {
    for (const Bytes& datagram :
         {kReply, Data(1, Noise(5)), Hex("00000004"), Hex("0000000D 01000000 00000000 01")}) {
        Receive(datagram);
    }
    transport.Stop();
    Receive(kConnect);
    EXPECT_THAT(Sent(), IsEmpty());
    EXPECT_EQ(Events(), "");
}

TEST_F(ReliableUdp, WhatArrivesEarlyIsBoundedAndComesOutInPiecesThatFit) {
    Accept();
    const Bytes payload = Noise(1024);
    for (std::uint32_t segment = 1; segment <= 1200; ++segment) {
        Receive(Data(1 + segment * 1024, payload));
    }
    Receive(Data(1, payload));
    std::size_t total = 0;
    for (const SockEventFragment& event : transport.PollEvents()) {
        EXPECT_LE(event.data.size(), 66560U);
        total += event.data.size();
    }
    // The nearest megabyte waited and follows the segment that closed the gap; the rest was dropped.
    EXPECT_EQ(total, (1U << 20) + 1024);
}

TEST(ReliableUdpReorder, KeepsEarlySegmentsWithinItsDistanceCountAndBytes) {
    const Bytes small = Noise(16);
    const Bytes full = Noise(1024);
    const struct {
        const char* name;
        std::uint32_t segments;
        ByteSpan payload;
        std::uint32_t stride;
        std::size_t kept;
    } cases[] = {
        {"a megabyte", 1024, full, 1024, 1U << 20},
        {"more than a megabyte", 1100, full, 1024, 1U << 20},
        {"spread beyond four megabytes", 600, full, 8192, 512U * 1024},
        {"many small ones", 9000, small, 16, ReorderBuffer::kMaxSegments * 16},
    };
    for (const auto& [name, segments, payload, stride, kept] : cases) {
        ReorderBuffer buffer(1);
        for (std::uint32_t segment = 1; segment <= segments; ++segment) {
            EXPECT_TRUE(buffer.Accept(1 + segment * stride, payload).empty()) << name;
        }
        EXPECT_EQ(buffer.EarlyBytes(), kept) << name;
    }
}

// Room for four full segments in all.
constexpr EarlySegments::Limits kFourSegments{.totalBytes = 4 * (1024 + EarlySegments::kSegmentCost)};

TEST(ReliableUdpReorder, ConnectionsShareOneBoundPastWhichTheOldestEarlySegmentsGo) {
    const Bytes full = Noise(1024);
    const auto store = std::make_shared<EarlySegments>(kFourSegments);
    ReorderBuffer first(1, store);
    ReorderBuffer second(1, store);
    for (ReorderBuffer* buffer : {&first, &second}) {
        EXPECT_THAT(buffer->Accept(1025, full), IsEmpty());
        EXPECT_THAT(buffer->Accept(2049, full), IsEmpty());
    }
    EXPECT_THAT(second.Accept(3073, full), IsEmpty());
    EXPECT_EQ(store->HeldBytes(), kFourSegments.totalBytes);
    EXPECT_EQ(first.EarlyBytes(), 1024U);
    EXPECT_EQ(second.EarlyBytes(), 3072U);

    // The one that was dropped comes again from its sender, and the stream goes on whole.
    EXPECT_EQ(first.Accept(1, full).size(), 1024U);
    EXPECT_EQ(first.Accept(1025, full).size(), 2048U);
    EXPECT_EQ(second.Accept(1, full).size(), 4096U);
    EXPECT_EQ(store->HeldBytes(), 0U);

    // A connection that ends leaves nothing behind.
    {
        ReorderBuffer third(1, store);
        third.Accept(1025, full);
        EXPECT_GT(store->HeldBytes(), 0U);
    }
    EXPECT_EQ(store->HeldBytes(), 0U);
}

TEST(ReliableUdpReorder, AllConnectionsOfATransportShareTheBound) {
    test::ManualClock clock;
    platform::Event wake;
    CFragmentPool pool{wake};
    CConnectMgr transport{pool, [](const ConnKey&, ByteSpan) {}, kFourSegments};
    transport.Start(CConnectMgr::Ticking::ByCaller);
    const Bytes full = Noise(1024);
    const auto key = [](std::uint16_t port) { return ConnKey{{{10, 0, 0, 1}, port}, ConnId{70000}}; };
    for (std::uint16_t port = 1; port <= 3; ++port) {
        transport.OnDatagram(key(port), kConnect);
        transport.OnDatagram(key(port), kFinalAck);
        transport.OnDatagram(key(port), Data(1025, full));
        transport.OnDatagram(key(port), Data(2049, full));
    }
    std::map<std::uint16_t, std::size_t> delivered;
    const auto deliver = [&](std::uint16_t port, std::uint32_t sequence) {
        transport.OnDatagram(key(port), Data(sequence, full));
        for (const SockEventFragment& event : transport.PollEvents()) {
            delivered[event.key.remote.port] += event.data.size();
        }
    };
    // The first connection's early segments were the oldest, and made room for the others'.
    for (const std::uint16_t port : {1, 2, 3}) {
        deliver(port, 1);
    }
    EXPECT_EQ(delivered, (std::map<std::uint16_t, std::size_t>{{1, 1024}, {2, 3072}, {3, 3072}}));
    // Its sender sends them again.
    deliver(1, 1025);
    deliver(1, 2049);
    EXPECT_EQ(delivered[1], 3072U);
}

TEST_F(ReliableUdp, AcknowledgementsAreDelayedAndDoNotKeepAConnectionAlive) {
    Accept();
    Receive(Data(1, Noise(300)));
    const Bytes ack = Hex("0000000D 01000000 2D010000 02");
    EXPECT_THAT(SentAfter(29ms), IsEmpty());
    EXPECT_THAT(SentAfter(1ms), ElementsAre(ack));
    EXPECT_THAT(SentAfter(30ms), IsEmpty());
    Receive(Data(1, Noise(300)));
    EXPECT_THAT(SentAfter(0ms), ElementsAre(ack));

    // The silence is counted from the first data, 60 ms ago: the repeated ones did not move the stream.
    EXPECT_THAT(SentAfter(59'939ms), IsEmpty());
    Receive(Ack(1));
    EXPECT_THAT(SentAfter(1ms), ElementsAre(Hex("0000000D 01000000 2D010000 80")));
    EXPECT_EQ(Events(), "300 closed");
}

TEST_F(ReliableUdp, OnlyDataThatMoveTheStreamOnKeepAConnectionAlive) {
    Accept();
    SentAfter(30s);
    Receive(Data(1, Noise(300)));
    SentAfter(30s);
    Receive(Data(1, Noise(300)));
    Receive(Data(2000, Noise(300)));
    SentAfter(29'999ms);
    EXPECT_EQ(Events(), "300");
    SentAfter(1ms);
    EXPECT_EQ(Events(), "closed");
}

TEST_F(ReliableUdp, TheWindowGrowsWithAcknowledgementsAndShrinksWithLoss) {
    Accept();
    const Bytes payload = Noise(1024);
    const auto sendThree = [&] {
        for (int i = 0; i < 3; ++i) {
            transport.Send(kKey, payload);
        }
        return Sent().size();
    };
    EXPECT_EQ(sendThree(), 1U);
    Receive(Ack(1025));
    // Two segments wait, each with what keeping it costs.
    EXPECT_EQ(transport.UnsentBytes(kKey), 2 * (1024 + EarlySegments::kSegmentCost));
    EXPECT_THAT(SentAfter(5ms), ElementsAre(Data(1025, payload)));
    Receive(Ack(3073));
    EXPECT_EQ(sendThree(), 3U);

    for (const auto timeout : {800ms, 1600ms}) {
        EXPECT_THAT(SentAfter(timeout - 1ms), IsEmpty());
        EXPECT_THAT(SentAfter(1ms), ElementsAre(Data(3073, payload)));
    }
    Receive(Ack(6145));
    EXPECT_EQ(sendThree(), 2U);

    EXPECT_EQ(transport.Send(kKey, Bytes(kMaxUnsentBytes)), -1);
    EXPECT_EQ(Events(), "closed");
}

// What waits for its acknowledgement counts in the budget that all peer connections share, until it
// is acknowledged or its connection ends, whichever way it ends.
TEST(ReliableUdpBudget, WhatWaitsForAcknowledgementCountsUntilAcknowledgedOrEnded) {
    const Ipv4Address address = kKey.remote.address;
    const std::int64_t before = GetSendBudget().HeldBy(address);
    const auto held = [&] { return GetSendBudget().HeldBy(address) - before; };
    constexpr std::int64_t kSegmentCost = EarlySegments::kSegmentCost;
    const struct {
        const char* name;
        std::function<void(End&)> end;
        // False when it is its transport going that ends it.
        bool endsAtOnce = true;
    } cases[] = {
        {"closed here", [](End& end) { end.transport.Close(kKey); }},
        {"reset by the peer",
         [](End& end) {
             end.Receive(EncodeTudpDatagram({1, 1, TUDP_RESET}));
         }},
        {"opened afresh by the peer", [](End& end) { end.Receive(kConnect); }},
        {"past its bound", [](End& end) { end.transport.Send(kKey, Bytes(kMaxUnsentBytes)); }},
        {"dropped with its transport", [](End&) {}, false},
    };
    for (const auto& [name, endIt, endsAtOnce] : cases) {
        SCOPED_TRACE(name);
        {
            End end;
            end.Receive(kConnect);
            end.Receive(kFinalAck);
            ASSERT_EQ(end.Events(), "accepted");
            const Bytes payload = Noise(1024);
            for (int i = 0; i < 3; ++i) {
                ASSERT_EQ(end.transport.Send(kKey, payload), 1024);
            }
            EXPECT_EQ(held(), 3 * (1024 + kSegmentCost));
            end.Receive(Ack(1025));
            EXPECT_EQ(held(), 2 * (1024 + kSegmentCost));
            endIt(end);
            if (endsAtOnce) {
                EXPECT_EQ(held(), 0);
            }
        }
        EXPECT_EQ(held(), 0);
    }
}

TEST(ReliableUdpOffsets, WrapAfterFourGigabytes) {
    const Bytes payload = Noise(1000);
    const std::uint32_t start = 0xFFFFFFFF - 1999;
    ReorderBuffer received(start);
    CSliderWnd window([](ByteSpan) {});
    for (std::uint32_t i = 0; i < 4; ++i) {
        window.Add({start + i * 1000, 1, TUDP_DATA, payload});
        EXPECT_EQ(received.Accept(start + (3 - i) * 1000, payload).size(), i == 3 ? 4000U : 0U);
    }
    EXPECT_THAT(received.Accept(start, payload), IsEmpty());
    window.OnAck(1000);
    EXPECT_EQ(window.UnacknowledgedBytes(), 1000U);
}

// Answers of a few bytes that are never acknowledged cost what keeping each of them costs, so a peer
// that draws them one at a time reaches the connection's bound as one that draws blocks would.
TEST(ReliableUdpBudget, ShortSegmentsCountWithWhatKeepingThemCosts) {
    const Ipv4Address address = kKey.remote.address;
    const std::int64_t before = GetSendBudget().HeldBy(address);
    End end;
    end.Receive(kConnect);
    end.Receive(kFinalAck);
    ASSERT_EQ(end.Events(), "accepted");
    const Bytes unchoke = Noise(5);
    const std::size_t fits = kMaxUnsentBytes / (unchoke.size() + EarlySegments::kSegmentCost);
    for (std::size_t i = 0; i < fits; ++i) {
        ASSERT_EQ(end.transport.Send(kKey, unchoke), 5) << i;
    }
    EXPECT_EQ(GetSendBudget().HeldBy(address) - before,
              static_cast<std::int64_t>(fits * (unchoke.size() + EarlySegments::kSegmentCost)));
    EXPECT_EQ(end.transport.Send(kKey, unchoke), -1);
    EXPECT_EQ(end.Events(), "closed");
    EXPECT_EQ(GetSendBudget().HeldBy(address), before);
}

// Loses a fifth of the datagrams, repeats a fifth, and delays each copy by up to 200 ms.
class BadPath {
public:
    explicit BadPath(std::uint32_t seed) : random_(seed) {}

    void Carry(End& from, End& to, int step) {
        for (const Bytes& datagram : from.Sent()) {
            const int copies = std::array{0, 1, 1, 1, 2}[random_() % 5];
            // A late copy of the opening request would rightly start the connection anew.
            for (int copy = 0; copy < (datagram == kConnect ? std::min(copies, 1) : copies); ++copy) {
                underWay_.emplace(step + static_cast<int>(random_() % 40), datagram);
            }
        }
        while (!underWay_.empty() && underWay_.begin()->first <= step) {
            to.Receive(underWay_.extract(underWay_.begin()).mapped());
        }
    }

private:
    std::mt19937 random_;
    std::multimap<int, Bytes> underWay_;
};

TEST(ReliableUdpStream, SurvivesLossReorderingAndDuplication) {
    for (std::uint32_t seed = 1; seed <= 5; ++seed) {
        test::ManualClock clock;
        std::array<End, 2> ends;
        std::array paths{BadPath(seed), BadPath(seed + 100)};
        const std::array streams{Noise(100'000, seed), Noise(100'000, seed + 100)};
        std::array<ByteSpan, 2> unsent{streams[0], streams[1]};
        ends[0].transport.Connect(kKey);

        // A side that has received everything hears only acknowledgements, and would time out.
        for (int step = 0; ends[0].stream != streams[1] || ends[1].stream != streams[0]; ++step) {
            ASSERT_LT(step, 100'000) << "seed " << seed;
            clock.Advance(5ms);
            for (int side = 0; side < 2; ++side) {
                End& end = ends[side];
                const ByteSpan message =
                    unsent[side].first(std::min<std::size_t>(step % 7000, unsent[side].size()));
                const bool keepsPace =
                    streams[side].size() - unsent[side].size() <= end.stream.size() + 10'000;
                if (keepsPace && end.transport.UnsentBytes(kKey) == 0 &&
                    end.transport.Send(kKey, message) > 0) {
                    unsent[side] = unsent[side].subspan(message.size());
                }
                end.transport.Tick();
                paths[side].Carry(end, ends[1 - side], step);
                ASSERT_FALSE(Contains(end.Events(), "closed")) << "seed " << seed;
            }
        }
    }
}

struct Tracker : INatTracker {
    bool IsLoggedIn() const override { return loggedIn; }
    void SendStunRequest(Endpoint peer, const InfoHash&) override { asked = peer == kKey.remote; }
    bool loggedIn = false;
    bool asked = false;
};

TEST(ReliableUdpNat, ConnectsDirectlyOrAsksTheTracker) {
    const struct {
        bool loggedIn;
        int own;
        int peer;
        bool connects;
        bool asks;
    } cases[] = {
        {false, 0, 1, true, false}, {false, 1, 2, false, false}, {true, 0, 1, false, true},
        {true, 1, 1, true, false},  {true, 1, 2, false, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(&row - cases);
        End end;
        Tracker tracker;
        tracker.loggedIn = row.loggedIn;
        State().natType = row.own;
        EXPECT_EQ(end.transport.ConnectNat(kKey, row.peer, {}, tracker), row.connects);
        EXPECT_EQ(end.Sent().size(), row.connects ? 1U : 0U);
        EXPECT_EQ(tracker.asked, row.asks);
    }
}

}  // namespace
}  // namespace vantrel
