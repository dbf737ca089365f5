/*
 * Checks live streaming from the piece window up to the channel manager and the wire handler. The
 * Live fixture feeds frames to the handler as if they came from a connection, and a recording hub
 * keeps what would have been sent, queued or closed. A block map from a peer draws piece requests,
 * the answers fill the channel's window, and a player then takes the pieces in order. Helpers such
 * as Sent and Requested empty the record they read, so each check sees only what happened since
 * the last one. Time moves only when a test advances the manual clock.
 */
#include <gmock/gmock.h>

#include <limits>

#include "common/wire.h"
#include "server/media/channel_mgr.h"
#include "server/media/live_request.h"
#include "server/media/tarvo_frames.h"
#include "server/media/tarvo_wire.h"
#include "server/net/send_budget.h"
#include "server/util/settings.h"
#include "tests/unit/support/recording_hub.h"
#include "tests/unit/support/support.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;
using Numbers = std::vector<PieceNumber>;

constexpr PlayerKey kPlayer{1};
const ConnKey kSource{{{10, 0, 0, 1}, 5200}, ConnId{70001}};
const ConnKey kViewer{{{10, 0, 0, 2}, 5200}, ConnId{70002}};

InfoHash HashOf(std::uint32_t seed) {
    return WireReader(test::Noise(20, seed)).Hash();
}

// The id follows from the connection id, so two connections share an identity only when a test
// passes the same key on purpose.
PeerId IdOf(const ConnKey& conn) {
    return {HashOf(static_cast<std::uint32_t>(conn.id)).bytes};
}

// A piece that starts with its own number.
LivePiece PieceOf(PieceNumber number) {
    LivePiece piece{};
    std::ranges::copy(ByteBuffer().AppendU32(number).View(), piece.data.begin());
    // The digest covers the whole data, so it is taken after the number is written. A block
    // changed later no longer matches it.
    piece.digest = Sha1(piece.data);
    return piece;
}

// Sets the bit of every slot, even for numbers past newest, so that start, newest and generation
// alone decide what gets picked.
LiveBitmapAnnounce FullWindow(PieceNumber start, PieceNumber newest, std::int32_t generation = 1) {
    LiveBitmapAnnounce window{start, newest, generation};
    window.map.bytes.fill(std::byte{0xFF});
    return window;
}

// Both ends are included, so last must stay below INT32_MAX for the loop to end.
Numbers Range(PieceNumber first, PieceNumber last) {
    Numbers numbers;
    for (PieceNumber number = first; number <= last; ++number) {
        numbers.push_back(number);
    }
    return numbers;
}

TEST(LiveWindow, HoldsExactlyItsNumbersAndDropsThoseThatItLeaves) {
    LiveWindow window;
    // The window covers 1200 numbers, here 1000 to 2199, which makes 2200 the first one outside.
    window.Reset(1000, 1);
    for (const PieceNumber outside : {-1, 999, 2200}) {
        EXPECT_FALSE(window.WritePiece(outside, PieceOf(0)));
    }
    for (const PieceNumber number : {1000, 1010, 1011, 1699}) {
        EXPECT_TRUE(window.WritePiece(number, PieceOf(number)));
    }
    // A piece already held is not written over, even by one with other content.
    EXPECT_FALSE(window.WritePiece(1011, PieceOf(0)));
    EXPECT_FALSE(window.IsFilling());
    // Filling is reported once the newest piece is 700 past the start; 1699 was not enough.
    EXPECT_TRUE(window.WritePiece(1700, PieceOf(1700)));
    EXPECT_TRUE(window.IsFilling());

    EXPECT_FALSE(window.Follow(1000));
    // Moving to 1010 also gives up piece 1010 itself, while 1011 stays readable.
    EXPECT_TRUE(window.Follow(1010));
    EXPECT_EQ(window.ReadPiece(1010), nullptr);
    EXPECT_EQ(window.ReadPiece(2200), nullptr);
    EXPECT_NE(window.ReadPiece(1011), nullptr);
    EXPECT_EQ(window.GetNewestPiece(), 1700);

    // A jump past everything held has to empty the map, or old pieces would pass for new ones in
    // the same slots.
    EXPECT_TRUE(window.Follow(2'000'000'000));
    EXPECT_EQ(window.Announce().map.bytes, LiveBitmap().bytes);
    EXPECT_EQ(window.GetNewestPiece(), kNoPiece);
}

TEST(LiveWindow, AsksOnlyForWhatIsWorthHaving) {
    // Picking begins 200 past the start, at 1200, or at the peer's start if that is later. It
    // stops before the peer's newest piece and at the window's last number, 2199. A peer whose
    // newest is 1249 offers nothing, since 1250 is already held.
    const struct {
        const char* name;
        LiveBitmapAnnounce peer;
        Numbers picked;
    } cases[] = {
        {"all but the newest", FullWindow(1000, 1300), Range(1200, 1299)},
        {"nothing beyond the margin", FullWindow(1000, 1150), {}},
        {"from the peer's start", FullWindow(1290, 1300), Range(1290, 1299)},
        {"older generation", FullWindow(1000, 1300, 0), {}},
        {"behind us", FullWindow(1000, 1249), {}},
        {"empty map", {1000, 1300, 1}, {}},
        {"not past our window", FullWindow(2195, INT32_MAX), Range(2195, 2199)},
    };
    for (const auto& row : cases) {
        // A picked number is not offered again, which ends the loop below and is why each row
        // needs a fresh window.
        LiveWindow window;
        window.Reset(1000, 1);
        window.WritePiece(1250, PieceOf(1250));
        Numbers picked;
        while (const auto number = window.PickRequest(row.peer)) {
            picked.push_back(*number);
        }
        Numbers expected = row.picked;
        // Piece 1250 was written beforehand, so it must never be asked for.
        std::erase(expected, 1250);
        EXPECT_EQ(picked, expected) << row.name;
    }
}

class Live : public testing::Test {
protected:
    Live() {
        // Settings outlive a single test and some tests change this one, so it is set again for
        // each fixture.
        Settings().PeerType = 2;
        channel = channels.OpenChannel(hash, kPlayer);
        Join(kSource);
    }

    void Receive(const ConnKey& conn, ByteSpan frame) { wire.DispatchTarvoWire({conn, frame}); }
    // Builds the frame for a connection event: a length of 2, the id and a zero byte. The notice
    // flag, not the bytes, marks it as coming from the dispatcher.
    void Notice(const ConnKey& conn, PeerMsgId id) {
        const Bytes frame = ByteBuffer().AppendU32(2).AppendU8(id).AppendU8(0).Release();
        wire.DispatchTarvoWire({.key = conn, .data = frame, .notice = true});
    }
    // Takes the frames away as it returns them, so a second call gives only newer ones.
    std::vector<Bytes> Sent(const ConnKey& conn) { return std::exchange(hub.sent[conn], {}); }
    // Returns the answer to the handshake, which also keeps it out of later checks on this
    // connection.
    std::vector<Bytes> Join(const ConnKey& conn) {
        Receive(conn, MakeTarvoHandshake({hash, IdOf(conn)}));
        return Sent(conn);
    }
    // Expects every waiting frame to carry a piece number straight after its head. A frame too
    // short for one makes value() throw.
    Numbers Requested(const ConnKey& conn = kSource) {
        Numbers numbers;
        for (const Bytes& frame : Sent(conn)) {
            numbers.push_back(ParsePieceNumber(ByteSpan(frame).subspan(kFrameHeadSize)).value());
        }
        return numbers;
    }
    // The source announces a window and answers every request that follows.
    void Feed(const LiveBitmapAnnounce& window) {
        Receive(kSource, MakeBlockMap(window));
        // Only a few requests are open at a time and the answers draw further ones, so this
        // repeats until a round asks for nothing.
        for (Numbers asked = Requested(); !asked.empty(); asked = Requested()) {
            for (const PieceNumber number : asked) {
                Receive(kSource, MakeBlock(number, PieceOf(number)));
            }
        }
    }
    Numbers Played() {
        Numbers numbers;
        while (const auto piece = channel->TakeNextPiece(kPlayer)) {
            // Reads back the number that PieceOf put at the front, which proves that the right
            // data came out and not just some piece.
            numbers.push_back(WireReader(piece->data).I32());
        }
        return numbers;
    }

    // The order of these members matters: channels takes the hub, and wire takes both, so each
    // must exist before the next is built.
    test::ManualClock clock;
    const InfoHash hash = HashOf(1);
    InfoHash taskHash = HashOf(2);
    test::RecordingHub hub;
    // The lambda looks at taskHash when it is called, so a test can turn a hash into a task
    // halfway through.
    CChannelMgr channels{hub, [this](const InfoHash& other) { return other == taskHash; }};
    CMsgLiveHandle wire{channels, hub, [] { return PeerId(); }};
    RefPtr<CChannel> channel;
};

TEST_F(Live, APlayerGetsEachPieceOnceThroughSlidesAndGenerations) {
    EXPECT_THAT(Played(), IsEmpty());
    Feed(FullWindow(1000, 1230));
    // The source's newest, 1230, is not fetched, and the newest piece held, 1229, is kept back
    // from the player, which leaves 1228 as the last one.
    EXPECT_EQ(Played(), Range(1200, 1228));
    EXPECT_THAT(Played(), IsEmpty());

    // The player has fallen behind the window, and the new pieces start past the margin.
    Feed(FullWindow(1020, 1260));
    Feed(FullWindow(1250, 1455));
    // The window now starts at 1250, and that piece is gone. The margin ends at 1450, so 1260 to
    // 1449 are not fetched and the player passes over them. Of the fetched 1450 to 1454, the last
    // is kept back.
    Numbers resumed = Range(1251, 1259);
    resumed.insert(resumed.end(), {1450, 1451, 1452, 1453});
    EXPECT_EQ(Played(), resumed);

    // The new generation has passed the player's place before the player looks.
    Feed(FullWindow(1240, 1470, 2));
    EXPECT_EQ(Played(), Range(1440, 1468));
}

TEST_F(Live, APlayerWaitsForAMissingPiece) {
    LiveBitmapAnnounce window = FullWindow(1000, 1210);
    // The map takes the piece number itself and finds the slot for it.
    window.map.Set(1203, false);
    Feed(window);
    EXPECT_EQ(Played(), Range(1200, 1202));
    // The gap lies past the margin and can still be filled, so the player stopped at it instead of
    // skipping ahead. Once 1203 arrives, play goes on from there.
    Feed(FullWindow(1000, 1210));
    EXPECT_EQ(Played(), Range(1203, 1208));
}

TEST_F(Live, ABlockThatIsNotStoredIsAskedForAgain) {
    Receive(kSource, MakeBlockMap(FullWindow(1000, 1300)));
    // A map draws four requests at once.
    EXPECT_EQ(Requested(), Range(1200, 1203));

    Bytes corrupt = MakeBlock(1200, PieceOf(1200));
    corrupt.back() ^= std::byte{1};
    Receive(kSource, corrupt);
    // This block is one byte short of its full 8113, so it cannot be stored either.
    Receive(kSource, ByteSpan(MakeBlock(1201, PieceOf(1201))).first(8112));
    EXPECT_THAT(Requested(), ElementsAre(1200, 1201));
    // Refused blocks still count as downloaded, by their size without the 4-byte length: 8113 - 4
    // and 8112 - 4.
    EXPECT_EQ(hub.GetTotalDownloaded(), 8109U + 8108U);

    Receive(kSource, MakeBlockMissing(1202));
    // The missing notice frees piece 1202 but draws no request itself. The next good block does,
    // which keeps a peer from being asked in a tight circle.
    EXPECT_THAT(Requested(), IsEmpty());
    Receive(kSource, MakeBlock(1203, PieceOf(1203)));
    EXPECT_THAT(Requested(), ElementsAre(1202));
    EXPECT_FALSE(channel->ReadPiece(1200));
    EXPECT_TRUE(channel->ReadPiece(1203));
}

TEST_F(Live, OnlyThePeerThatWasAskedMayAnswerAndOnlyInTime) {
    Join(kViewer);
    Receive(kSource, MakeBlockMap(FullWindow(1000, 1300)));
    Requested();
    // The viewer was never asked for these, so neither its block nor its notice may settle a
    // request that is open with the source.
    Receive(kViewer, MakeBlock(1200, PieceOf(1200)));
    Receive(kViewer, MakeBlockMissing(1201));

    // At exactly 5000 ms the requests are still open, so the same map draws nothing new. One
    // millisecond later they expire.
    clock.Advance(5000ms);
    wire.ExpireRequests();
    Receive(kSource, MakeBlockMap(FullWindow(1000, 1300)));
    EXPECT_THAT(Requested(), IsEmpty());
    clock.Advance(1ms);
    wire.ExpireRequests();
    // This answer comes after the expiry and is dropped, which is why 1200 is asked for again
    // below.
    Receive(kSource, MakeBlock(1200, PieceOf(1200)));
    Receive(kSource, MakeBlockMap(FullWindow(1000, 1300)));
    EXPECT_EQ(Requested(), Range(1200, 1203));

    // These answers belong to the generation before.
    Receive(kViewer, MakeBlockMap({1000, 1300, 2}));
    Receive(kSource, MakeBlock(1200, PieceOf(1200)));
    EXPECT_FALSE(channel->ReadPiece(1200));
    EXPECT_EQ(hub.GetTotalDownloaded(), 0U);
}

TEST_F(Live, ShortFramesAndHostileNumbersChangeNothing) {
    Receive(kSource, MakeBlockMap(FullWindow(1000, 1300)));
    Requested();
    // Each size is the least at which the frame would have an effect. A request needs 9 bytes,
    // being 4 of length, 1 of id and 4 of number; a block needs 20 more for its digest.
    const std::pair<Bytes, std::size_t> shortestUseful[] = {
        {MakeTarvoHandshake({hash, {}}), 72}, {MakeBlockMap(FullWindow(5000, 5300)), 171},
        {MakeBlockRequest(1200), 9},          {MakeBlock(1200, PieceOf(1200)), 29},
        {MakeBlockMissing(1200), 9},
    };
    for (const auto& [frame, size] : shortestUseful) {
        for (std::size_t cut = 4; cut < size; ++cut) {
            // The cut is copied so that the handler gets a buffer that ends where the frame does.
            Receive(kSource, ToBytes(ByteSpan(frame).first(cut)));
        }
    }
    // A start is refused when it is negative or leaves fewer than 1400 numbers below INT32_MAX,
    // 1200 for the window and 200 for the margin. Generation 9 would reset the channel if any of
    // these maps were accepted.
    for (const PieceNumber start : {-1, INT32_MIN, INT32_MAX - 1399}) {
        Receive(kSource, MakeBlockMap(FullWindow(start, INT32_MAX, 9)));
    }
    // Only a dispatcher may say that a connection is up or down.
    for (const char* frame : {"00000002 1E 00", "00000002 1F 00", "00000001 63"}) {
        Receive(kSource, test::Hex(frame));
    }
    EXPECT_THAT(Sent(kSource), IsEmpty());
    EXPECT_THAT(hub.closed, IsEmpty());
    EXPECT_EQ(channel->Announce().start, 1000);

    // The highest start allowed. Fetching runs from 200 to 1199 past it, 1000 pieces, and the
    // newest is kept back from the player.
    Feed(FullWindow(INT32_MAX - 1400, INT32_MAX, 9));
    EXPECT_EQ(Played().size(), 999U);
}

TEST_F(Live, RequestsAreServedAtOnceOrThroughTheQueues) {
    Feed(FullWindow(1000, 1210));
    Join(kViewer);
    // 2405 shares its slot with 1205, so the number has to be compared too, or the viewer would
    // get the wrong piece.
    for (const PieceNumber number : {1205, 1205 + 1200, -5}) {
        Receive(kViewer, MakeBlockRequest(number));
    }
    // With a backlog even a piece that is here is answered as missing, so the peer can turn
    // elsewhere and no more data piles up.
    hub.backlogged = true;
    Receive(kViewer, MakeBlockRequest(1206));
    EXPECT_THAT(Sent(kViewer), ElementsAre(MakeBlock(1205, PieceOf(1205)), MakeBlockMissing(2405),
                                           MakeBlockMissing(-5), MakeBlockMissing(1206)));
    // Only the one block counts as uploaded, with its whole frame; the missing notices add
    // nothing.
    EXPECT_EQ(hub.GetTotalUploaded(), 8113U);

    hub.backlogged = false;
    hub.limited = true;
    Receive(kViewer, MakeBlockRequest(1207));
    Receive(kSource, MakeBlockMap(FullWindow(1000, 1211)));
    EXPECT_THAT(hub.queuedDownloads, ElementsAre(MakeBlockRequest(1210)));
    EXPECT_THAT(Sent(kViewer), IsEmpty());
    // The queue holds the request frame itself, so serving it later goes by the same bytes that
    // the viewer sent.
    wire.ServeQueuedRequest(hash, {kViewer, hub.queuedUploads.at(0)});
    EXPECT_THAT(Sent(kViewer), ElementsAre(MakeBlock(1207, PieceOf(1207))));
}

// A peer that keeps asking while its answers wait unread is closed, whether the piece is here or not,
// and so is one that draws our requests with a map each time it says a piece is missing. Of an
// address whose connections together hold far more than its allowance, one is closed for anything
// unsent.
TEST_F(Live, APeerThatKeepsAskingWithoutReadingIsClosed) {
    // The rows come in pairs on either side of a limit: the last amount that is tolerated, then
    // one byte more. In the last pair a single unsent byte is enough to close, while none at all
    // is not.
    const struct {
        const char* what;
        std::size_t unsent;
        std::int64_t room;
        bool stays;
        bool farPast = false;
    } cases[] = {
        {"a reader's most unsent", kMaxBacklog + (64 << 10), std::numeric_limits<std::int64_t>::max(), true},
        {"more", kMaxBacklog + (64 << 10) + 1, std::numeric_limits<std::int64_t>::max(), false},
        {"little, its address past its allowance", SendBudget::kMostPastBudget, 0, true},
        {"more, its address past its allowance", SendBudget::kMostPastBudget + 1, 0, false},
        {"a byte, its address far past its allowance", 1, 0, false, true},
        {"nothing, its address far past its allowance", 0, 0, true, true},
    };
    Feed(FullWindow(1000, 1210));
    std::uint32_t id = 80000;
    for (const bool byMap : {false, true}) {
        for (const auto& [what, unsent, room, stays, farPast] : cases) {
            SCOPED_TRACE(testing::Message() << (byMap ? "maps: " : "requests: ") << what);
            ++id;
            // Every row gets a new connection and address, since one closed by an earlier row
            // could not join again under the same record.
            const ConnKey viewer{{{10, 0, 1, static_cast<std::uint8_t>(id)}, 5200}, ConnId{id}};
            Join(viewer);
            if (byMap) {
                Receive(viewer, MakeBlockMap(FullWindow(1000, 1300)));
                const Numbers asked = Requested(viewer);
                ASSERT_FALSE(asked.empty());
                // Saying that a piece is missing makes it free to be asked for again, so the
                // second map below has a request to draw.
                Receive(viewer, MakeBlockMissing(asked.front()));
            }
            // The load is set only now, so that it is the next frames that are judged and not the
            // handshake.
            hub.unsent = unsent;
            hub.sendRoom = room;
            hub.farPastAllowance = farPast;
            if (byMap) {
                Receive(viewer, MakeBlockMap(FullWindow(1000, 1300)));
            } else {
                // One number is held and the other is not, as both kinds of answer have to obey
                // the limit.
                for (const PieceNumber number : {1205, 2405}) {
                    Receive(viewer, MakeBlockRequest(number));
                }
            }
            EXPECT_EQ(hub.closed.contains(viewer), !stays);
            EXPECT_EQ(Sent(viewer).empty(), !stays);
            // Cleared before the next row, whose handshake would otherwise meet this row's load.
            hub.unsent = 0;
            hub.sendRoom = std::numeric_limits<std::int64_t>::max();
            hub.farPastAllowance = false;
        }
    }
}

// Under an upload limit only a request whose piece is here waits for a turn. One that can send nothing
// is answered at once, so it takes no turn and moves no pace.
TEST_F(Live, UnderALimitOnlyRequestsForPiecesHereWait) {
    Feed(FullWindow(1000, 1210));
    Join(kViewer);
    hub.limited = true;
    // The window holds 1200 to 1209 here. 1199 lies before the margin and 1210 is the source's
    // newest, so both are inside the window yet were never fetched. 2407 falls in the slot of
    // 1207, which is held.
    const struct {
        const char* name;
        PieceNumber number;
        bool waits;
    } cases[] = {
        {"here", 1207, true},
        {"in the window, never fetched", 1199, false},
        {"the newest, not yet fetched", 1210, false},
        {"behind the window", 999, false},
        {"a window ahead", 1207 + 1200, false},
        {"negative", -5, false},
    };
    for (const auto& [name, number, waits] : cases) {
        SCOPED_TRACE(name);
        Receive(kViewer, MakeBlockRequest(number));
        if (waits) {
            // Emptying the queue in each row keeps one row's request from hiding another's.
            EXPECT_THAT(std::exchange(hub.queuedUploads, {}), ElementsAre(MakeBlockRequest(number)));
            EXPECT_THAT(Sent(kViewer), IsEmpty());
        } else {
            EXPECT_THAT(std::exchange(hub.queuedUploads, {}), IsEmpty());
            EXPECT_THAT(Sent(kViewer), ElementsAre(MakeBlockMissing(number)));
        }
    }
    // The one request that waits is never served here, and missing notices do not count.
    EXPECT_EQ(hub.GetTotalUploaded(), 0U);
}

TEST_F(Live, ASourceNodeFetchesNothing) {
    // The channel was opened under the fixture's setting, so the type must be looked at when the
    // map arrives.
    Settings().PeerType = kPeerTypeSource;
    Receive(kSource, MakeBlockMap(FullWindow(1000, 1300)));
    EXPECT_THAT(Requested(), IsEmpty());
}

TEST_F(Live, TheOpenerShakesHandsAndSendsNoMap) {
    hub.AddConnection(kViewer, hash);
    ASSERT_TRUE(wire.AddOutgoingPeer(hash, kViewer, 1, TRANSPORT_TCP, {}));
    // The handshake goes out on the connected notice. The peer's own handshake then only completes
    // the exchange and must not be answered with a second one.
    Notice(kViewer, PEER_CONNECTED);
    EXPECT_THAT(Sent(kViewer), ElementsAre(MakeTarvoHandshake({hash, {}})));
    EXPECT_THAT(Join(kViewer), IsEmpty());
    EXPECT_EQ(channel->GetPeerState(kViewer), LivePeerState::Handshaken);
    EXPECT_TRUE(wire.HasPeerWithIdAddress(hash, AddressPartOf(IdOf(kViewer))));
}

TEST_F(Live, UnwelcomeConnectionsAreClosedAndLeaveNothingBehind) {
    const ConnKey stranger{{}, ConnId{70003}};
    const ConnKey twin{{}, ConnId{70004}};
    Receive(stranger, MakeTarvoHandshake({HashOf(9), IdOf(stranger)}));
    // The id already belongs to the source's connection, so this second connection with it is
    // turned away.
    Receive(twin, MakeTarvoHandshake({hash, IdOf(kSource)}));
    Notice(kViewer, PEER_CLOSED);
    // A second handshake on a connection that has already joined closes it, which is why the
    // source is missing from the peers at the end.
    EXPECT_THAT(Join(kSource), IsEmpty());

    EXPECT_EQ(hub.closed, (std::set{kSource, kViewer, stranger, twin}));
    EXPECT_THAT(Sent(stranger), IsEmpty());
    EXPECT_THAT(Sent(twin), IsEmpty());
    EXPECT_THAT(channel->Peers(), IsEmpty());
}

TEST_F(Live, APeerTakesItsShareOfTheRatesAlong) {
    Join(kViewer);
    wire.AddDownloadBytes(hash, kSource, 80'000);
    wire.AddDownloadBytes(hash, kViewer, 5'000);
    wire.AddUploadBytes(hash, kViewer, 3'000);
    // A negative amount lowers the rate but not the peer's total, which is still 3000 below.
    wire.AddUploadBytes(hash, kViewer, -1'000);
    Notice(kSource, PEER_CLOSED);
    // The source took its 80000 along when it closed. Taking them off once more would pull the
    // channel's rate below what the viewer gives.
    wire.AddDownloadBytes(hash, kSource, -80'000);

    ByteBuffer info;
    EXPECT_TRUE(channels.GetChannelInfo(hash, info));
    // The rates are the sums divided by ten: (3000 - 1000) / 10 = 200 up and 5000 / 10 = 500 down,
    // followed by one peer.
    EXPECT_EQ(info.Release(),
              ByteBuffer().AppendText(HashToHex(hash)).AppendU32(200).AppendU32(500).AppendU32(1).Release());
    EXPECT_TRUE(channels.ListPeers(hash, info));
    const auto peers = ReadRecords<PeerStatusRecord>(info.View());
    ASSERT_EQ(peers.size(), 1U);
    EXPECT_EQ(peers[0].uploadedBytes, 3'000U);
    EXPECT_EQ(peers[0].endpoint, kViewer.remote);
}

TEST_F(Live, NewChannelsPushOutThoseWithoutPlayersAndNeverTouchATask) {
    EXPECT_FALSE(channels.OpenChannel(taskHash, kPlayer));
    // Each channel loses its only player at once, so it may be pushed out by a later one. The
    // fixture's channel keeps its player and has to survive all 200.
    for (std::uint32_t seed = 100; seed < 300; ++seed) {
        channels.OpenChannel(HashOf(seed), kPlayer)->RemovePlayer(kPlayer);
    }
    EXPECT_EQ(channels.GetChannelCount(), 63U);
    EXPECT_EQ(channels.OpenChannel(hash, PlayerKey{2}), channel);
    EXPECT_EQ(hub.channelSources.size(), 201U);
    // 201 channels were opened in all and 63 remain, so 138 tasks were closed with theirs.
    EXPECT_EQ(hub.closedTasks.size(), 201U - 63);

    // From here the fixture's own channel has the hash of a task. It must go, and its connection
    // with it, but the task of that hash must not be closed.
    taskHash = hash;
    Settings().PeerType = kPeerTypeViewer;
    channels.OpenChannel(HashOf(3), kPlayer);
    wire.ReannounceChannels();
    EXPECT_THAT(hub.announced, ElementsAre(HashOf(3)));
    EXPECT_THAT(hub.closed, ElementsAre(kSource));
    EXPECT_THAT(hub.closedTasks, testing::Not(testing::Contains(taskHash)));
}

TEST_F(Live, ASourceInTheProcessSlidesTheWindowAndIsAnnouncedAtIntervals) {
    // Added without a handshake, so this peer must get no map.
    channel->AddPeer(kViewer, {}, {});
    // The window has to reach 1250, so its start moves to 1250 - 1199 = 51 and piece 50 drops out.
    for (const PieceNumber number : {50, 51, 52, 1250}) {
        EXPECT_TRUE(channels.WriteSourcePiece(hash, number, PieceOf(number).data, 1));
    }
    clock.Advance(2000ms);
    channels.AnnounceBitmaps();
    EXPECT_THAT(Sent(kSource), IsEmpty());
    // Of the rounds at 2000, 4001 and 6002 ms, the first sends nothing and the other two send one
    // map between them.
    for (int round = 0; round < 2; ++round) {
        clock.Advance(2001ms);
        channels.AnnounceBitmaps();
    }
    LiveBitmapAnnounce window{51, 1250, 1};
    // Bits go by number modulo 1200, highest bit first. Pieces 1250, 51 and 52 take bits 50 to 52,
    // the third to fifth of byte 6: 0x20 + 0x10 + 0x08 = 0x38.
    window.map.bytes[6] = std::byte{0x38};
    EXPECT_THAT(Sent(kSource), ElementsAre(MakeBlockMap(window)));
    EXPECT_THAT(Sent(kViewer), IsEmpty());

    // A piece that is here gives its number and 8084 bytes of data. For one that is not, only the
    // 4-byte number is written, and the player still moves on to the next.
    for (const auto& [number, size] : {std::pair{51, 8088U}, {52, 8088U}, {53, 4U}, {54, 4U}}) {
        ByteBuffer out;
        EXPECT_EQ(channels.SendNextPiece(hash, out, 0ms, kPlayer), size > 4);
        EXPECT_EQ(WireReader(out.View()).I32(), number);
        EXPECT_EQ(out.Size(), size);
    }
    EXPECT_TRUE(channels.CloseChannel(hash, kPlayer));
    EXPECT_EQ(channels.GetChannelCount(), 0U);
}

TEST_F(Live, AChannelAnswersByItsHashUntilItEndsAndThenTakesNoPeer) {
    Feed(FullWindow(1000, 1202));
    EXPECT_FALSE(channels.HasPeerAt(hash, kViewer.remote));
    EXPECT_FALSE(channels.SetPeerBitmap(hash, kViewer, {}));
    // The first pass runs against the living channel and deletes it at the end; the second repeats
    // the same calls on a hash that is no longer known.
    for (const bool exists : {true, false}) {
        EXPECT_EQ(channels.CheckChannel(hash), exists ? 0 : -1);
        EXPECT_EQ(channels.ReadPiece(hash, 1201).has_value(), exists);
        EXPECT_EQ(channels.GetPeerCount(hash), exists ? 1U : 0U);
        EXPECT_EQ(channels.HasPeerAt(hash, kSource.remote), exists);
        EXPECT_EQ(channels.SetPeerBitmap(hash, kSource, {}), exists);
        channels.DeleteAllChannels();
    }
    // A handshake that found the channel just before its end would be left connected to nothing.
    EXPECT_FALSE(channel->AddPeer(kViewer, {}, {}));
    EXPECT_THAT(channel->Peers(), IsEmpty());
}

TEST(LivePeerGroup, HoldsOnePeerForAKeyInKeyOrder) {
    CLivePeerGroup group;
    group.AddPeer(kViewer, {.natType = 1}, {});
    group.AddPeer(kSource, {}, {});
    group.AddPeer(kViewer, {.natType = 2}, {});
    // Adding the viewer again replaced its entry instead of making a second one. It stands at
    // index 1 because the source's key sorts first, whatever the order of adding.
    EXPECT_EQ(group.GetPeerAt(1)->origin.natType, 2);
    EXPECT_EQ(group.GetPeerAt(2), nullptr);
    EXPECT_THAT(group.DisconnectAll(), ElementsAre(kSource, kViewer));
}

TEST(LiveRequestReader, FindsTheHashOnceTheRequestIsWhole) {
    // The hash is 20 raw bytes and contains spaces, so it has to be taken by length and not up to
    // the next space.
    const std::string hash = "\xD5 twenty raw bytes \xD5";
    const std::string get = "GET /" + hash;
    // A request has to stay below 1024 bytes: 25 + 575 + 419 + 4 makes 1023, and one more is
    // refused. The three reads split both the hash and the closing blank line. An unusable request
    // must not spoil the one that follows it.
    const struct {
        const char* name;
        std::vector<std::string> reads;
        bool found;
    } cases[] = {
        {"whole", {get + " HTTP/1.1\r\n\r\n"}, true},
        {"in three reads", {"GET /" + hash.substr(0, 7), hash.substr(7) + "\r\n\r", "\n"}, true},
        {"1023 bytes", {get + std::string(575, 'x'), std::string(419, 'x') + "\r\n\r\n"}, true},
        {"1024 bytes", {get + std::string(575, 'x'), std::string(420, 'x') + "\r\n\r\n"}, false},
        {"too short for a hash", {"GET /123456789012345\r\n\r\n"}, false},
        {"a good one after that", {"GET /\r\n\r\n", get + "\r\n\r\n"}, true},
        {"zero byte", {"GET /" + std::string(20, '\0') + "\r\n\r\n"}, false},
        {"another method", {"PUT /" + hash + "\r\n\r\n"}, false},
    };
    for (const auto& row : cases) {
        LiveRequestReader reader;
        LiveRequest request;
        for (const std::string& read : row.reads) {
            // Checked before every read, so a channel reported before the last read fails the row.
            EXPECT_FALSE(request.channel) << row.name;
            request = reader.Feed(read);
        }
        EXPECT_EQ(request.channel ? AsText(request.channel->bytes) : "", row.found ? hash : "") << row.name;
    }
}

}  // namespace
}  // namespace vantrel
