#include "common/sha1.h"
#include "server/net/network_interface.h"
#include "server/task/cache_files.h"
#include "tests/unit/msg/hub_fixture.h"

namespace vantrel::test {
namespace {

using namespace std::chrono_literals;

Bytes Rejection(const BlockRange& request) {
    return MakeFrame(PEER_REQUEST_REJECTED, MakePieceRequest(request));
}

// The content of these tests has pieces of one block.
Bytes Piece(ByteSpan content, const BlockRange& block) {
    const ByteSpan data = content.subspan(block.index * kBlockSize + block.begin, block.length);
    return ByteBuffer().Append(MakePieceHead(block)).Append(data).Release();
}

class PeerWire : public HubTest {
protected:
    // A peer that has everything and has been asked for the first two pieces.
    ConnKey JoinAsSeed(const CMetaInfo& metainfo) {
        const ConnKey conn = Join(metainfo.ComputeInfoHash());
        Receive(conn, MakeFrame(PEER_BITFIELD, Hex("F0")));
        EXPECT_EQ(Answers(conn, MakeFrame(PEER_METAINFO, metainfo.Raw())),
                  (Messages{MakeFrame(PEER_BITFIELD, Hex("00")), MakeFrame(PEER_INTERESTED)}));
        Receive(conn, MakeFrame(PEER_UNCHOKE));
        return conn;
    }

    const Bytes wanted = Noise(4 * kBlockSize, 2);
    const Messages firstRequests{MakePieceRequest({0, 0, kBlockSize}), MakePieceRequest({1, 0, kBlockSize})};
};

TEST_F(PeerWire, OtherClientsAreGreetedInTheirOwnWayAndNeverServed) {
    PeerId id = NewPeerId("-BC0100-");
    const ConnKey conn = Accept({false, published, id});
    id.bytes.back() = std::byte{'Q'};
    const Bytes reply = ByteBuffer()
                            .AppendText("\023BitTorrent protocolex")
                            .AppendZeros(6)
                            .AppendHash(published)
                            .Append(id.bytes)
                            .Release();
    EXPECT_EQ(TakeSent(conn),
              (Messages{reply, Hex("00000002 05 FE"), Hex("0000000D A0 A0A1A2A3A4A5A6A9AAACADC0"),
                        Hex("0000000D A1 00000000 0000001C 00000000")}));
    EXPECT_EQ(Answers(conn, MakeFrame(PEER_INTERESTED)), Messages{MakeFrame(PEER_UNCHOKE)});
    EXPECT_EQ(Answers(conn, MakePieceRequest({0, 0, 100})), Messages{});
    EXPECT_EQ(TakeSent(Accept({false, published, NewPeerId("-XY0100-")})).size(), 2U);
}

TEST_F(PeerWire, AFrameOfAWrongSizeOrIdDropsThePeer) {
    const struct {
        int id;
        std::size_t frameSize;
        bool stays;
    } cases[] = {{0, 6, false},  {3, 5, true},   {4, 8, false},  {5, 6, true},     {5, 7, false},
                 {6, 16, false}, {6, 18, false}, {7, 13, false}, {7, 16397, true}, {7, 16398, false},
                 {8, 17, true},  {9, 24, false}, {10, 5, false}, {11, 21, false},  {12, 5, false},
                 {30, 5, false}, {30, 6, false}, {31, 6, false}, {160, 17, false}};
    for (const auto& [id, frameSize, stays] : cases) {
        SCOPED_TRACE(testing::Message() << "id " << id << ", size " << frameSize);
        const ConnKey conn = Join(published);
        Receive(conn, Hex("00000000"));
        EXPECT_EQ(Answers(conn, MakeFrame(id, Bytes(frameSize - kFrameHeadSize))), Messages{});
        EXPECT_EQ(IsOpen(conn), stays);
        EXPECT_EQ(hub.HasConnection(conn), stays);
        EXPECT_EQ(static_cast<bool>(tasks.FindPeer(published, conn)), stays);
    }
}

TEST_F(PeerWire, ARequestIsServedRejectedOrIgnoredByItsRange) {
    const ConnKey conn = Join(published);
    for (const BlockRange& request : {BlockRange{0, 1, 65536}, {6, 1696, 1}}) {
        EXPECT_EQ(Answers(conn, MakePieceRequest(request)), Messages{Piece(content, request)});
    }
    for (const BlockRange& request :
         {BlockRange{6, 1696, 2}, {7, 0, 1}, {0x40000, 0, 1}, {1, 0xFFFFC000, 1}}) {
        EXPECT_EQ(Answers(conn, MakePieceRequest(request)), Messages{Rejection(request)});
    }
    for (const BlockRange& request : {BlockRange{0, 0, 0}, {0, 0, 65537}}) {
        EXPECT_EQ(Answers(conn, MakePieceRequest(request)), Messages{});
    }
    State().serviceSuspended = true;
    EXPECT_EQ(Answers(conn, MakePieceRequest({0, 0, 1})), Messages{});

    EXPECT_EQ(hub.GetTotalUploaded(), 65549U + 14U);
    EXPECT_EQ(hub.GetUploadSpeed(), 6556U);
    Pass(10s);
    EXPECT_EQ(hub.GetUploadSpeed(), 0U);
    EXPECT_EQ(tasks.GetTaskUploadRate(published), 0U);
}

TEST_F(PeerWire, RequestsThatArriveTogetherShareReadsButNotAnswers) {
    const ConnKey conn = Join(published);
    // Runs end at another length, a gap, the end of a piece and the end of the content.
    const std::vector<BlockRange> served{{0, 0, 100},     {0, 100, 100},   {0, 200, 100}, {0, 300, 50},
                                         {0, 16000, 300}, {0, 16300, 300}, {6, 0, 800},   {6, 800, 800}};
    Messages expected{Rejection({6, 1600, 800})};
    for (const BlockRange& request : served) {
        const Bytes frame = MakePieceRequest(request);
        hub.RouteMessage({.key = conn, .data = frame, .moreFollow = true});
        expected.push_back(Piece(content, request));
    }
    EXPECT_EQ(Answers(conn, MakePieceRequest({6, 1600, 800})), expected);
    EXPECT_EQ(disk.posted, 5);
    EXPECT_EQ(hub.GetTotalUploaded(), 2550 + served.size() * kPieceHeadSize);

    // A last message of any kind ends the wait, and a run that fails is rejected request by request.
    disk.full = true;
    for (const BlockRange& request : {served[0], served[1]}) {
        const Bytes frame = MakePieceRequest(request);
        hub.RouteMessage({.key = conn, .data = frame, .moreFollow = true});
    }
    EXPECT_EQ(Answers(conn, Hex("00000000")), (Messages{Rejection(served[0]), Rejection(served[1])}));
}

TEST_F(PeerWire, APeerWithFourMebibytesOnTheirWayIsServedNoMore) {
    const ConnKey conn = Join(published);
    const BlockRange request{0, 0, 65536};
    dispatch.unsent = 3 << 20;
    for (int count = 0; count < 20; ++count) {
        Receive(conn, MakePieceRequest(request));
    }
    Receive(conn, MakeFrame(PEER_METAINFO_REQUEST, published.bytes));
    const Messages answers = TakeSent(conn);
    EXPECT_EQ(answers.size(), 20U);
    EXPECT_EQ(std::ranges::count(answers, Rejection(request)), 3);
    EXPECT_EQ(Answers(conn, MakePieceRequest(request)), Messages{Piece(content, request)});
}

// An interested peer that is never choked needs to hear it once; answering each time would fill a
// connection that does not read with what it asked nothing for.
TEST_F(PeerWire, APeerIsToldOnceThatItMayAsk) {
    const ConnKey conn = Join(published);
    EXPECT_EQ(Answers(conn, MakeFrame(PEER_INTERESTED)), Messages{MakeFrame(PEER_UNCHOKE)});
    for (int again = 0; again < 3; ++again) {
        EXPECT_EQ(Answers(conn, MakeFrame(PEER_INTERESTED)), Messages{});
    }
    EXPECT_EQ(Answers(Join(published), MakeFrame(PEER_INTERESTED)), Messages{MakeFrame(PEER_UNCHOKE)});
    EXPECT_TRUE(IsOpen(conn));
}

// Nor is it told again that we want what it has: we never say that we no longer do.
TEST_F(PeerWire, APeerIsToldOnceThatWeWantWhatItHas) {
    const CMetaInfo metainfo = AddDownloadOf(wanted);
    const InfoHash hash = metainfo.ComputeInfoHash();
    const Bytes bitfield = MakeFrame(PEER_BITFIELD, Hex("F0"));
    const ConnKey seed = JoinAsSeed(metainfo);
    const ConnKey other = Join(hash);
    EXPECT_EQ(Answers(other, bitfield), Messages{MakeFrame(PEER_INTERESTED)});
    for (const ConnKey& conn : {seed, other}) {
        TakeSent(conn);
        for (int again = 2; again <= 100; ++again) {
            EXPECT_EQ(Answers(conn, bitfield), Messages{}) << again;
        }
        EXPECT_TRUE(IsOpen(conn));
    }
}

// The bitfield goes once, at the handshake or with the metainfo a peer gave a task that lacked it;
// its metainfo sent again after that draws nothing, however often it comes.
TEST_F(PeerWire, APeerIsSentTheBitfieldOnce) {
    const CMetaInfo metainfo = AddDownloadOf(wanted);
    const Bytes theirs = MakeFrame(PEER_METAINFO, metainfo.Raw());
    const struct {
        const char* what;
        ConnKey conn;
    } cases[] = {
        {"on a task that had the metainfo", Join(published)},
        {"on a task that was given it by the peer", JoinAsSeed(metainfo)},
        {"on that task after it had it", Join(metainfo.ComputeInfoHash())},
    };
    for (const auto& [what, conn] : cases) {
        SCOPED_TRACE(what);
        TakeSent(conn);
        for (int again = 2; again <= 100; ++again) {
            EXPECT_EQ(Answers(conn, theirs), Messages{}) << again;
        }
        EXPECT_TRUE(IsOpen(conn));
    }
}

// What waits unsent for a reader is at most the bound of block reads and the run that was read last.
TEST_F(PeerWire, APeerThatKeepsAskingWhileItsAnswersWaitUnreadIsClosed) {
    constexpr std::size_t kBacklog = kMaxBacklog;
    constexpr std::size_t kRun = 16 * kBlockSize;
    const Bytes block = MakePieceRequest({0, 0, kBlockSize});
    const Bytes metainfo = MakeFrame(PEER_METAINFO_REQUEST, published.bytes);
    const Bytes theirs = MakeFrame(PEER_METAINFO, published.bytes);
    const struct {
        const char* what;
        const Bytes& ask;
        std::size_t unsent;
        bool stays;
    } cases[] = {
        {"a block, with a reader's most unsent", block, kBacklog + kRun, true},
        {"a block, with twice a run more", block, kBacklog + 2 * kRun, true},
        {"a block, with more", block, kBacklog + 2 * kRun + 1, false},
        {"a block, with all a connection may hold", block, kMaxUnsentBytes, false},
        {"the metainfo, at the bound", metainfo, kBacklog, true},
        {"the metainfo, past it", metainfo, kBacklog + 1, false},
        {"the peer's own metainfo, at the bound", theirs, kBacklog, true},
        {"the peer's own metainfo, past it", theirs, kBacklog + 1, false},
        {"interest, which asks for nothing", MakeFrame(PEER_INTERESTED), kMaxUnsentBytes, true},
    };
    for (const auto& [what, ask, unsent, stays] : cases) {
        SCOPED_TRACE(what);
        const ConnKey conn = Join(published);
        dispatch.unsent = unsent;
        Receive(conn, ask);
        EXPECT_EQ(IsOpen(conn), stays);
        EXPECT_EQ(hub.HasConnection(conn), stays);
        EXPECT_EQ(static_cast<bool>(tasks.FindPeer(published, conn)), stays);
    }
}

// Each of many connections of one address holds less than a connection is closed for, and together
// they hold more than the whole budget. Whichever of them asks again with anything unsent is closed,
// while one of them that has taken all it was sent, and one of another address, are answered.
TEST_F(PeerWire, ManyConnectionsOfAnAddressThatTogetherHoldTooMuchAreClosedWhenTheyAskAgain) {
    constexpr std::size_t kEach = SendBudget::kMostPastBudget - 1024;
    const Ipv4Address crowd{10, 0, 0, 7};
    // What their sockets hold unsent, counted as a socket counts it.
    const auto hold = [&](const ConnKey& conn) {
        dispatch.unsentOf[conn] = kEach;
        sendBudget.Add(conn.remote.address, static_cast<std::int64_t>(kEach));
    };
    std::vector<ConnKey> crowdPeers;
    while (sendBudget.HeldBytes() <= SendBudget::kDefaultBudget + SendBudget::kMostPastBudget) {
        crowdPeers.push_back(Join(published, crowd));
        hold(crowdPeers.back());
    }
    const BlockRange request{0, 0, kBlockSize};
    const struct {
        const char* what;
        Bytes ask;
        bool asksForAnything;
    } cases[] = {
        {"a block", MakePieceRequest(request), true},
        {"a block outside the content", MakePieceRequest({9999, 0, kBlockSize}), true},
        {"the metainfo", MakeFrame(PEER_METAINFO_REQUEST, published.bytes), true},
        {"the peer's own metainfo", MakeFrame(PEER_METAINFO, published.bytes), true},
        {"a have", MakeIndexFrame(PEER_HAVE, 0), true},
        {"an unchoke", MakeFrame(PEER_UNCHOKE), true},
        {"a rejection", Rejection(request), true},
        {"interest, which asks for nothing", MakeFrame(PEER_INTERESTED), false},
    };
    std::size_t next = 0;
    for (const auto& [what, ask, asksForAnything] : cases) {
        SCOPED_TRACE(what);
        ASSERT_LT(next, crowdPeers.size());
        const ConnKey holding = crowdPeers[next++];
        const ConnKey drained = Join(published, crowd);
        const ConnKey other = Join(published, {10, 0, 1, static_cast<std::uint8_t>(next)});
        hold(other);
        Receive(holding, ask);
        Receive(drained, ask);
        Receive(other, ask);
        EXPECT_EQ(IsOpen(holding), !asksForAnything);
        EXPECT_EQ(static_cast<bool>(tasks.FindPeer(published, holding)), !asksForAnything);
        EXPECT_TRUE(IsOpen(drained));
        EXPECT_TRUE(IsOpen(other));
    }
    // One that reads never gets near: below the budget nothing is closed for what it holds.
    dispatch.unsentOf.clear();
    sendBudget.Add(crowd, -sendBudget.HeldBy(crowd));
    const ConnKey reader = Join(published, crowd);
    dispatch.unsentOf[reader] = kEach;
    EXPECT_EQ(Answers(reader, MakePieceRequest(request)), Messages{Piece(content, request)});
}

TEST_F(PeerWire, PastTheSharedBudgetTheAddressHoldingTheMostWaitsForItsReadsToDrain) {
    const BlockRange request{0, 0, 65536};
    constexpr int kReadsInBudget = SendBudget::kDefaultBudget / 65536;
    constexpr int kReadsPerConnection = 64;
    const Ipv4Address hoarder{10, 0, 0, 7};
    // Joining takes what the disk has done, so all join before any asks.
    std::vector<ConnKey> hoarders;
    while (hoarders.size() * kReadsPerConnection <= kReadsInBudget) {
        hoarders.push_back(Join(published, hoarder));
    }
    const ConnKey other = Join(published, {10, 0, 0, 8});
    const ConnKey fresh = Join(published, hoarder);
    const ConnKey deaf = Join(published, hoarder);
    for (int reads = 0; reads <= kReadsInBudget; ++reads) {
        // Each its own, since a peer that asks again for a block waiting for it is not read twice.
        Receive(hoarders[reads / kReadsPerConnection],
                MakePieceRequest({0, static_cast<std::uint32_t>(reads), 65536}));
    }
    EXPECT_GT(hub.HeldForSending(), SendBudget::kDefaultBudget);

    // Another address is served; the hoarder is refused on a connection that holds nothing yet.
    Receive(other, MakePieceRequest(request));
    Receive(fresh, MakePieceRequest(request));
    // One that keeps asking with more than its allowance waiting unread is closed.
    dispatch.unsent = SendBudget::kMostPastBudget + 1;
    Receive(deaf, MakePieceRequest(request));
    dispatch.unsent = 0;
    EXPECT_FALSE(IsOpen(deaf));
    EXPECT_EQ(TakeSent(fresh), Messages{Rejection(request)});
    EXPECT_EQ(TakeSent(other), Messages{Piece(content, request)});

    // Once its reads have gone, it is served again, and nothing is counted for it any more.
    std::size_t served = 0;
    for (const ConnKey& conn : hoarders) {
        served += TakeSent(conn).size();
    }
    EXPECT_EQ(served, kReadsInBudget + 1U);
    EXPECT_EQ(Answers(fresh, MakePieceRequest(request)), Messages{Piece(content, request)});
    EXPECT_EQ(hub.HeldForSending(), 0);
}

// Past the budget another address is given its allowance and no more, however little it holds when it
// asks, so addresses that never read and come one after another do not add up to many budgets.
TEST_F(PeerWire, PastTheSharedBudgetAnotherAddressIsGivenItsAllowanceAndNoMore) {
    constexpr int kReadsInBudget = SendBudget::kDefaultBudget / 65536;
    constexpr int kReadsPerConnection = 64;
    std::vector<ConnKey> hoarders;
    while (hoarders.size() * kReadsPerConnection <= kReadsInBudget) {
        hoarders.push_back(Join(published, {10, 0, 0, 7}));
    }
    const ConnKey other = Join(published, {10, 0, 0, 8});
    for (int reads = 0; reads <= kReadsInBudget; ++reads) {
        Receive(hoarders[reads / kReadsPerConnection],
                MakePieceRequest({0, static_cast<std::uint32_t>(reads), 65536}));
    }
    ASSERT_GT(hub.HeldForSending(), SendBudget::kDefaultBudget);

    // Large blocks at once: those that fill the allowance are served, the next is refused.
    Messages expected;
    const auto large = [](std::uint32_t n) { return BlockRange{0, 1000 + n, 65536}; };
    constexpr auto kInAllowance = static_cast<std::uint32_t>(SendBudget::kMostPastBudget / 65536);
    expected.push_back(Rejection(large(kInAllowance)));
    for (std::uint32_t n = 0; n < kInAllowance; ++n) {
        const Bytes frame = MakePieceRequest(large(n));
        hub.RouteMessage({.key = other, .data = frame, .moreFollow = true});
        expected.push_back(Piece(content, large(n)));
    }
    EXPECT_EQ(Answers(other, MakePieceRequest(large(kInAllowance))), expected);
}

TEST_F(PeerWire, TheAllowanceMovesTowardsTheSourceLimit) {
    tasks.SetTaskLimits(published, {.srcLimit = 3}, "");
    const struct {
        std::uint32_t before;
        std::uint32_t after;
        bool admitted;
    } cases[] = {{0, 0, false}, {1, 2, true}, {2, 3, true}, {3, 3, false}, {4, 3, false}, {5, 4, false}};
    for (const auto& [before, after, admitted] : cases) {
        tracker.posted.clear();
        tasks.FindTask(published)->peerAllowance = before;
        EXPECT_EQ(IsOpen(Join(published)), admitted) << before;
        EXPECT_EQ(tasks.FindTask(published)->peerAllowance, after) << before;
        EXPECT_EQ(std::ranges::count(tracker.posted, NP2TS_ANNOUNCE_LIST), after == 3) << before;
    }
}

TEST_F(PeerWire, AConnectionIsAdmittedWhenItsHandshakeIsTakenAndNotBefore) {
    const ConnKey taken = Join(published);
    EXPECT_TRUE(dispatch.open[taken].admitted);
    const ConnKey unknown{{{10, 0, 0, 8}, 4000}, NewConnId()};
    dispatch.open[unknown];
    Receive(unknown, MakeHandshake({true, InfoHash{}, NewPeerId()}));
    EXPECT_FALSE(IsOpen(unknown) && dispatch.open[unknown].admitted);
}

// A task at its limit has four peers of one address; the third of them has been silent longest.
TEST_F(PeerWire, AtItsPeerLimitATaskDropsTheLongestSilentOfTheLargestAddressForAnother) {
    tasks.SetTaskLimits(published, {.npLimit = 3}, "");
    const Ipv4Address crowd{10, 0, 7, 7};
    std::vector<ConnKey> crowdPeers;
    for (std::uint32_t silence : {100, 200, 9000, 300}) {
        crowdPeers.push_back(Accept({true, published, NewPeerId()}, crowd));
        dispatch.silence[crowdPeers.back()] = silence;
        ASSERT_TRUE(IsOpen(crowdPeers.back()));
    }
    const auto crowdOpen = [&] {
        return std::ranges::count_if(crowdPeers, [&](auto& conn) { return IsOpen(conn); });
    };
    const struct {
        Ipv4Address from;
        bool admitted;
        std::ptrdiff_t crowdOpenAfter;
    } cases[] = {
        {{10, 0, 1, 1}, true, 3},
        // Only for another address: the crowd cannot push out its own.
        {crowd, false, 3},
        {{10, 0, 1, 2}, true, 2},
        {{10, 0, 1, 3}, true, 1},
        // Nobody holds more than one now.
        {{10, 0, 1, 4}, false, 1},
    };
    for (const auto& [from, admitted, crowdOpenAfter] : cases) {
        EXPECT_EQ(IsOpen(Accept({true, published, NewPeerId()}, from)), admitted) << from.ToString();
        EXPECT_EQ(crowdOpen(), crowdOpenAfter) << from.ToString();
        EXPECT_EQ(tasks.FindTask(published)->Peers().Count(), 4U) << from.ToString();
    }
    EXPECT_FALSE(IsOpen(crowdPeers[2]));
}

// Four peers of one address and two viewers behind another share a task at its limit.
TEST_F(PeerWire, AtItsPeerLimitATaskLetsNoAddressPushOutOneThatHoldsFewer) {
    tasks.SetTaskLimits(published, {.npLimit = 5}, "");
    const Ipv4Address crowd{10, 0, 7, 7};
    const Ipv4Address viewers{10, 0, 2, 2};
    std::map<Ipv4Address, std::vector<ConnKey>> peers;
    for (const auto& [from, silence] : {std::pair{crowd, 100U},
                                        {crowd, 9000U},
                                        {crowd, 200U},
                                        {crowd, 300U},
                                        {viewers, 50U},
                                        {viewers, 60U}}) {
        peers[from].push_back(Accept({true, published, NewPeerId()}, from));
        dispatch.silence[peers[from].back()] = silence;
        ASSERT_TRUE(IsOpen(peers[from].back()));
    }
    const auto open = [&](Ipv4Address from) {
        return std::ranges::count_if(peers[from], [&](auto& conn) { return IsOpen(conn); });
    };
    const struct {
        Ipv4Address from;
        bool admitted;
        std::ptrdiff_t crowdOpenAfter;
        std::ptrdiff_t viewersOpenAfter;
    } cases[] = {
        // The largest holder is refused, not let in at the cost of the viewers.
        {crowd, false, 4, 2},
        {viewers, true, 3, 3},
        // That would turn the tables, and the crowd would take the place straight back.
        {viewers, false, 3, 3},
        {crowd, false, 3, 3},
    };
    for (const auto& [from, admitted, crowdOpenAfter, viewersOpenAfter] : cases) {
        const ConnKey conn = Accept({true, published, NewPeerId()}, from);
        EXPECT_EQ(IsOpen(conn), admitted) << from.ToString();
        peers[from].push_back(conn);
        EXPECT_EQ(open(crowd), crowdOpenAfter) << from.ToString();
        EXPECT_EQ(open(viewers), viewersOpenAfter) << from.ToString();
        EXPECT_EQ(tasks.FindTask(published)->Peers().Count(), 6U) << from.ToString();
    }
    EXPECT_FALSE(IsOpen(peers[crowd][1]));
}

// A peer that the server downloads from can draw a request or our interest with each message it
// sends; while it reads, what waits for it is at most what a reader's does.
TEST_F(PeerWire, APeerThatKeepsDrawingRequestsWhileTheyWaitUnreadIsClosed) {
    constexpr std::size_t kReadersMost = kMaxBacklog + 2 * 16 * kBlockSize;
    const Bytes choke = MakeFrame(PEER_CHOKE);
    const Bytes unchoke = MakeFrame(PEER_UNCHOKE);
    const struct {
        const char* what;
        const char* has;
        Bytes before;
        Bytes message;
        bool draws;
    } cases[] = {
        {"an unchoke after a choke", "80", choke, unchoke, true},
        {"a have of a piece it lacked", "00", unchoke, MakeIndexFrame(PEER_HAVE, 2), true},
        {"a bitfield again", "80", unchoke, MakeFrame(PEER_BITFIELD, Hex("F0")), false},
        {"a rejection", "80", unchoke, Rejection({0, 0, kBlockSize}), true},
        {"a choke", "80", unchoke, choke, false},
    };
    const CMetaInfo metainfo = AddDownloadOf(wanted);
    const InfoHash hash = metainfo.ComputeInfoHash();
    std::uint8_t host = 10;
    for (const auto& [what, has, before, message, draws] : cases) {
        for (const std::size_t unsent : {kReadersMost, kReadersMost + 1}) {
            SCOPED_TRACE(testing::Message() << what << ", " << unsent << " bytes unsent");
            const ConnKey conn = Join(hash, {10, 0, 1, ++host});
            Receive(conn, MakeFrame(PEER_BITFIELD, Hex(has)));
            Receive(conn, MakeFrame(PEER_METAINFO, metainfo.Raw()));
            Receive(conn, unchoke);
            Receive(conn, before);
            TakeSent(conn);
            dispatch.unsent = unsent;
            const Messages sent = Answers(conn, message);
            dispatch.unsent = 0;
            const bool stays = unsent == kReadersMost || !draws;
            EXPECT_EQ(IsOpen(conn), stays);
            EXPECT_EQ(static_cast<bool>(tasks.FindPeer(hash, conn)), stays);
            EXPECT_EQ(!sent.empty(), stays && draws);
        }
    }
}

TEST_F(PeerWire, RequestsSurviveAChokeAndARejection) {
    const ConnKey conn = JoinAsSeed(AddDownloadOf(wanted));
    EXPECT_EQ(TakeSent(conn), firstRequests);
    EXPECT_EQ(Answers(conn, MakeFrame(PEER_UNCHOKE)), Messages{});
    Receive(conn, MakeFrame(PEER_CHOKE));
    EXPECT_EQ(Answers(conn, MakeIndexFrame(PEER_HAVE, 1)), Messages{});
    EXPECT_EQ(Answers(conn, MakeFrame(PEER_UNCHOKE)), firstRequests);
    EXPECT_EQ(Answers(conn, Rejection({1, 0, kBlockSize})), Messages{firstRequests[1]});
}

TEST_F(PeerWire, AWrittenPieceDrawsTheNextRequestAndIsToldToThoseWhoLackIt) {
    const CMetaInfo metainfo = AddDownloadOf(wanted);
    const ConnKey seed = JoinAsSeed(metainfo);
    const ConnKey other = Join(metainfo.ComputeInfoHash());
    TakeSent(seed);
    EXPECT_EQ(Answers(seed, Piece(wanted, {0, 0, kBlockSize})),
              Messages{MakePieceRequest({2, 0, kBlockSize})});
    EXPECT_EQ(TakeSent(other), Messages{MakeIndexFrame(PEER_HAVE, 0)});
    EXPECT_EQ(hub.GetTotalDownloaded(), metainfo.Raw().size() + 5 + 16397);
}

TEST_F(PeerWire, ACacheNodeFetchesWhatItIsAskedForUnlessItIsAnotherNetworks) {
    BecomeCacheNode();
    std::string shared;
    hub.Links().addSharePath = [&](const std::string& path) { shared = path; };
    hub.Links().addTaskByHash = [this](const InfoHash& hash, const std::string& path) {
        return tasks.AddShareTask(hash, path) == LoadResult::Loaded;
    };
    const std::string info =
        "d6:lengthi1e4:name1:a12:piece lengthi16384e6:pieces20:" + std::string(20, 'h') + "e";
    const InfoHash foreign{Sha1(AsBytes(info))};

    EXPECT_FALSE(IsOpen(Accept({false, foreign, NewPeerId()})));
    const ConnKey first = Accept({true, foreign, NewPeerId()});
    EXPECT_EQ(TakeSent(first).at(1), MakeFrame(PEER_METAINFO_REQUEST, foreign.bytes));
    EXPECT_FALSE(IsOpen(Join(InfoHash{Sha1({})}))) << "one new task at a time";

    Receive(first, MakeFrame(PEER_METAINFO, AsBytes("junk")));
    EXPECT_FALSE(IsOpen(first));
    ASSERT_TRUE(tasks.HasTask(foreign));
    const ConnKey second = Join(foreign);
    Receive(second, MakeFrame(PEER_METAINFO, AsBytes("d8:announce9:http://x/4:info" + info + "e")));
    EXPECT_FALSE(IsOpen(second) || tasks.HasTask(foreign));
    State().cacheTaskCount = 0;
    EXPECT_FALSE(IsOpen(Join(foreign)));

    const InfoHash onDisk{Sha1(AsBytes("on disk"))};
    PutFile(CacheFilePath('E', onDisk), "x");
    const ConnKey unanswered = Accept({true, onDisk, NewPeerId()});
    EXPECT_EQ(shared, CacheFilePath('E', onDisk));
    EXPECT_TRUE(IsOpen(unanswered) && TakeSent(unanswered).empty());
}

TEST_F(PeerWire, ACacheNodeWhoseDiskFallsBehindGivesUpDownloadSlotsForAWhile) {
    const CMetaInfo metainfo = AddDownloadOf(wanted);
    const ConnKey conn = JoinAsSeed(metainfo);
    const int slots = Settings().maxDownTaskSameTime;
    BecomeCacheNode();
    disk.full = true;
    Receive(conn, Piece(wanted, {0, 0, kBlockSize}));
    EXPECT_EQ(tasks.GetTaskState(metainfo.ComputeInfoHash()), TASK_STATE_PAUSED);
    EXPECT_EQ(Settings().maxDownTaskSameTime, 1);
    Pass(120s);
    EXPECT_EQ(Settings().maxDownTaskSameTime, 3);
    Pass(1500s);
    EXPECT_EQ(Settings().maxDownTaskSameTime, slots);
}

// ---- Under a limit

class Limits : public PeerWire {
protected:
    void SetLevel(int level) {
        Settings().dnLimit = level;
        Pass(2s);
    }

    // The milliseconds, counted from now, in which the connection was sent a frame with that id.
    std::map<int, std::vector<int>> Watch(const ConnKey& conn, int milliseconds) {
        std::map<int, std::vector<int>> timesById;
        for (int time = 0; time < milliseconds; ++time, clock.Advance(1ms)) {
            hub.TransferQueued();
            for (const Bytes& frame : TakeSent(conn)) {
                timesById[DataPoolRecord{.data = frame}.Id()].push_back(time);
            }
        }
        return timesById;
    }

    // The connections in the order in which they were sent something, a millisecond at a time.
    std::vector<ConnKey> ServedOrder(const std::vector<ConnKey>& conns, int milliseconds) {
        std::vector<ConnKey> order;
        for (int time = 0; time < milliseconds; ++time, clock.Advance(1ms)) {
            hub.TransferQueued();
            for (const ConnKey& conn : conns) {
                if (!TakeSent(conn).empty()) {
                    order.push_back(conn);
                }
            }
        }
        return order;
    }

    void Ask(const ConnKey& conn, std::size_t count, std::uint32_t length = kBlockSize) {
        for (; count > 0; --count) {
            Receive(conn, MakePieceRequest({0, 0, length}));
        }
    }

    // A task's own limit comes into force with the first request, whose turn is an interval later; so
    // a request is asked and let expire, and long enough after that the next turn comes at once.
    void LimitPublished(std::uint8_t upLimit) {
        tasks.SetTaskLimits(published, {.upLimit = upLimit}, "");
        Ask(Join(published), 1);
        clock.Advance(1min);
        hub.TransferQueued();
    }
};

TEST_F(Limits, UploadsKeepTheGlobalPaceAndTheSurplusIsRejected) {
    SetLevel(5);
    const ConnKey conn = Join(published);
    Ask(conn, 7);
    auto times = Watch(conn, 5000);
    EXPECT_EQ(times[PEER_PIECE], (std::vector{0, 655, 1310, 1965, 2620}));
    EXPECT_EQ(times[PEER_REQUEST_REJECTED], (std::vector{3275, 3275}));

    Ask(conn, CMsgLimitLayer::kMaxQueuedPerConnection + 2);
    EXPECT_EQ(TakeSent(conn).size(), 2U);
}

TEST_F(Limits, ComingBackAgainAndAgainDoesNotGrowTheQueueWithoutEnd) {
    SetLevel(0);
    for (std::size_t left = CMsgLimitLayer::kMaxQueued; left > 0; left -= 256) {
        const ConnKey conn = Join(published);
        Ask(conn, 256);
        Receive(conn, MakeFrame(PEER_CLOSED));
    }
    const ConnKey conn = Join(published);
    EXPECT_EQ(Answers(conn, MakePieceRequest({0, 0, 1})), Messages{Rejection({0, 0, 1})});
    hub.TransferQueued();
    Ask(conn, 1);
    EXPECT_EQ(Watch(conn, 1)[PEER_PIECE].size(), 1U);
}

// One address may fill the whole queue while nobody else asks; then another address's requests take
// the places of its oldest, which are refused, and are served in their turns. Asking for more does not
// win a place back from an address that holds fewer.
TEST_F(Limits, AQueueFullOfOneAddressGivesWayToAnother) {
    SetLevel(5);
    std::vector<ConnKey> flood;
    for (std::size_t left = CMsgLimitLayer::kMaxQueued; left > 0; left -= 256) {
        flood.push_back(Join(published, {10, 9, 0, 2}));
        Ask(flood.back(), 256);
    }
    const ConnKey more = Join(published, {10, 9, 0, 2});
    const ConnKey good = Join(published, {10, 9, 0, 1});
    const struct {
        const char* name;
        ConnKey asker;
        std::size_t refusedAsker;
        std::size_t refusedOldest;
    } cases[] = {
        {"the same address", more, 1, 0},
        {"another address", good, 0, 1},
        {"another address that asks again", good, 0, 1},
        {"the same address after another", more, 1, 0},
    };
    for (const auto& [name, asker, refusedAsker, refusedOldest] : cases) {
        SCOPED_TRACE(name);
        Ask(asker, 1);
        EXPECT_EQ(TakeSent(asker).size(), refusedAsker);
        EXPECT_EQ(TakeSent(flood.front()).size(), refusedOldest);
    }
    EXPECT_EQ(Watch(good, 2000)[PEER_PIECE], (std::vector{655, 1965}));
}

TEST_F(Limits, ATaskThatMustWaitDoesNotHoldUpAnother) {
    const InfoHash faster = Publish(wanted);
    tasks.SetTaskLimits(published, {.upLimit = 1}, "");
    tasks.SetTaskLimits(faster, {.upLimit = 100}, "");
    const ConnKey slow = Join(published);
    const ConnKey fast = Join(faster);
    Ask(slow, 3);
    Ask(fast, 3);
    EXPECT_EQ(Watch(fast, 200)[PEER_PIECE].size(), 3U);
    EXPECT_LE(TakeSent(slow).size(), 1U);
}

TEST_F(Limits, AmongTasksTheOldestRequestIsServedFirst) {
    SetLevel(5);
    const InfoHash other = Publish(wanted);
    const ConnKey first = Join(published);
    const ConnKey second = Join(other);
    for (int round = 0; round < 2; ++round) {
        Ask(first, 1);
        Ask(second, 1);
    }
    EXPECT_EQ(ServedOrder({first, second}, 2000), (std::vector{first, second, first, second}));
}

// A request whose peer has left gives its turn to the oldest of the others, not to the next one of its task.
TEST_F(Limits, TheTurnOfAPeerThatLeftGoesToTheOldestRequest) {
    SetLevel(5);
    const InfoHash other = Publish(wanted);
    const ConnKey gone = Join(published);
    const ConnKey older = Join(other);
    const ConnKey younger = Join(published);
    for (const ConnKey& conn : {gone, older, younger}) {
        Ask(conn, 1);
    }
    hub.RemoveConnection(gone);
    EXPECT_EQ(ServedOrder({older, younger}, 2000), (std::vector{older, younger}));
}

// Within a task the source addresses take turns, whatever each keeps waiting and on however many
// connections, in turns that count bytes; an address that runs dry keeps what it owes, and a connection
// that leaves gives its turn to the next. Connections 0 and 3 share an address.
TEST_F(Limits, WithinATaskAddressesTakeTurns) {
    struct Step {
        enum { Ask, Leave, Serve } what;
        int conn;
        int count = 0;
        std::uint32_t length = kBlockSize;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
        std::vector<int> served;
    } cases[] = {
        {"one that keeps the most waiting",
         {{Step::Ask, 0, 256}, {Step::Ask, 1, 3}, {Step::Serve, 0, 700}},
         {0, 1, 0, 1, 0}},
        {"three",
         {{Step::Ask, 0, 3}, {Step::Ask, 1, 1}, {Step::Ask, 2, 2}, {Step::Serve, 0, 1000}},
         {0, 1, 2, 0, 2, 0}},
        {"one that ran dry and asks again",
         {{Step::Ask, 0, 1},
          {Step::Ask, 1, 3},
          {Step::Serve, 0, 1},
          {Step::Ask, 0, 1},
          {Step::Ask, 2, 1},
          {Step::Serve, 0, 1000}},
         {0, 1, 2, 1, 0, 1}},
        {"one that leaves in its turn",
         {{Step::Ask, 0, 2},
          {Step::Ask, 1, 2},
          {Step::Ask, 2, 2},
          {Step::Serve, 0, 1},
          {Step::Leave, 1},
          {Step::Serve, 0, 1000}},
         {0, 2, 0, 2}},
        {"one that leaves while another has its turn",
         {{Step::Ask, 0, 2},
          {Step::Ask, 1, 2},
          {Step::Ask, 2, 2},
          {Step::Serve, 0, 1},
          {Step::Leave, 2},
          {Step::Serve, 0, 1000}},
         {0, 1, 0, 1}},
        {"two connections of one address",
         {{Step::Ask, 0, 1}, {Step::Ask, 3, 2}, {Step::Ask, 1, 3}, {Step::Serve, 0, 1000}},
         {0, 1, 3, 1, 3, 1}},
        {"blocks four times the size",
         {{Step::Ask, 0, 2, 4 * kBlockSize}, {Step::Ask, 1, 5}, {Step::Serve, 0, 2500}},
         {0, 1, 1, 1, 1, 0, 1}},
        {"large blocks one at a time",
         {{Step::Ask, 0, 1, 4 * kBlockSize},
          {Step::Ask, 1, 8},
          {Step::Serve, 0, 1},
          {Step::Ask, 0, 1, 4 * kBlockSize},
          {Step::Serve, 0, 1500}},
         {0, 1, 1, 1, 1, 1, 0}},
        {"one block at a time beside large blocks",
         {{Step::Ask, 0, 3, 4 * kBlockSize},
          {Step::Ask, 1, 1},
          {Step::Serve, 0, 701},
          {Step::Ask, 1, 1},
          {Step::Serve, 0, 163},
          {Step::Ask, 1, 1},
          {Step::Serve, 0, 163},
          {Step::Ask, 1, 1},
          {Step::Serve, 0, 163},
          {Step::Ask, 1, 1},
          {Step::Serve, 0, 700}},
         {0, 1, 1, 1, 1, 0}},
        // A turn costs a pass however little it sends, so a byte is charged as a whole block.
        {"a byte or 16 at a time beside whole blocks",
         {{Step::Ask, 0, 5, 1}, {Step::Ask, 1, 2}, {Step::Ask, 2, 1, 16}, {Step::Serve, 0, 1000}},
         {0, 1, 2, 0, 1, 0, 0, 0}},
    };
    // 163 ms a block.
    LimitPublished(25);
    std::uint8_t net = 0;
    for (const auto& [name, steps, served] : cases) {
        SCOPED_TRACE(name);
        // Addresses of its own, so that nothing owed in one case carries into the next.
        ++net;
        const std::vector conns{Join(published, {10, net, 0, 1}), Join(published, {10, net, 0, 2}),
                                Join(published, {10, net, 0, 3}), Join(published, {10, net, 0, 1})};
        std::vector<ConnKey> order;
        for (const Step& step : steps) {
            if (step.what == Step::Ask) {
                Ask(conns[step.conn], step.count, step.length);
            } else if (step.what == Step::Leave) {
                hub.RemoveConnection(conns[step.conn]);
            } else {
                std::ranges::copy(ServedOrder(conns, step.count), std::back_inserter(order));
            }
        }
        std::vector<ConnKey> expected;
        for (const int conn : served) {
            expected.push_back(conns[conn]);
        }
        EXPECT_EQ(order, expected);
        // What is left expires before the next case.
        clock.Advance(4s);
        hub.TransferQueued();
    }
}

// Under the global limit an address that keeps a backlog on one task leaves an address on another its
// turns, although every request of the backlog is older, and although it asks for a byte at a time.
TEST_F(Limits, AmongTasksAddressesTakeTurns) {
    // 655 ms a block.
    SetLevel(5);
    const InfoHash other = Publish(wanted);
    // 0 is the backlog, 1 the other address. The byte-sized blocks pass the global pace at once once
    // they have nobody to take turns with.
    const struct {
        const char* name;
        std::uint32_t length;
        std::vector<int> served;
    } cases[] = {{"whole blocks", kBlockSize, {0, 1, 0, 1}}, {"a byte at a time", 1, {0, 1, 0, 1, 0, 0}}};
    std::uint8_t net = 0;
    for (const auto& [name, length, served] : cases) {
        SCOPED_TRACE(name);
        ++net;
        const std::vector conns{Join(other, {10, net, 0, 2}), Join(published, {10, net, 0, 1})};
        Ask(conns[0], 4, length);
        Ask(conns[1], 2);
        std::vector<ConnKey> expected;
        for (const int conn : served) {
            expected.push_back(conns[conn]);
        }
        EXPECT_EQ(ServedOrder(conns, 2000), expected);
        // What is left expires before the next case.
        clock.Advance(4s);
        hub.TransferQueued();
    }
}

// An address with a backlog on two tasks does not hold up another address on one of them, although
// its requests are the first of that task.
TEST_F(Limits, AnAddressOnTwoTasksLeavesOthersTheirTurns) {
    SetLevel(5);
    const InfoHash other = Publish(wanted);
    const ConnKey elsewhere = Join(other, {10, 0, 0, 2});
    const ConnKey beside = Join(published, {10, 0, 0, 2});
    const ConnKey good = Join(published, {10, 0, 0, 1});
    Ask(elsewhere, 4);
    Ask(beside, 4);
    Ask(good, 2);
    EXPECT_EQ(ServedOrder({elsewhere, beside, good}, 2000), (std::vector{elsewhere, good, elsewhere, good}));
}

// Requests that can send nothing are answered or ignored when they come, so beside whole blocks of
// another address they take no turns and do not stretch the pace of those blocks.
TEST_F(Limits, RequestsThatSendNothingTakeNoTurnsBesideWholeBlocks) {
    const struct {
        const char* name;
        BlockRange request;
        bool rejected;
    } cases[] = {
        {"of no bytes", {0, 0, 0}, false},
        {"of more than a large block", {0, 0, kLargeBlockSize + 1}, false},
        {"of a piece past the end", {100000, 0, kBlockSize}, true},
        {"reaching past the end", {6, 1696, 2}, true},
    };
    // 655 ms a block of 64 KiB.
    LimitPublished(25);
    std::uint8_t net = 0;
    for (const auto& [name, request, rejected] : cases) {
        SCOPED_TRACE(name);
        ++net;
        const ConnKey nothing = Join(published, {10, net, 0, 2});
        const ConnKey good = Join(published, {10, net, 0, 1});
        for (std::size_t i = 0; i < CMsgLimitLayer::kMaxQueuedPerConnection; ++i) {
            Receive(nothing, MakePieceRequest(request));
        }
        Ask(good, 4, kLargeBlockSize);
        EXPECT_EQ(TakeSent(nothing).size(), rejected ? CMsgLimitLayer::kMaxQueuedPerConnection : 0U);
        EXPECT_EQ(Watch(good, 2500)[PEER_PIECE], (std::vector{0, 655, 1310, 1965}));
        EXPECT_EQ(TakeSent(nothing), Messages{});
        clock.Advance(4s);
        hub.TransferQueued();
    }
}

// A request that has waited too long is refused whether or not its connection has the turn.
TEST_F(Limits, EveryConnectionsRequestsExpireInTime) {
    // 4099 ms a block.
    LimitPublished(1);
    const ConnKey first = Join(published);
    const ConnKey second = Join(published);
    const ConnKey third = Join(published);
    Ask(first, 1);
    Ask(second, 3);
    Ask(third, 2);
    hub.TransferQueued();
    clock.Advance(500ms);
    Ask(third, 1);
    // From 500 ms on.
    const auto times = Watch(second, 3002);
    EXPECT_EQ(times.at(PEER_REQUEST_REJECTED), (std::vector{2501, 2501, 2501}));
    EXPECT_FALSE(times.contains(PEER_PIECE));
    EXPECT_EQ(TakeSent(first), Messages{Piece(content, {0, 0, kBlockSize})});
    EXPECT_EQ(TakeSent(third), Messages(3, Rejection({0, 0, kBlockSize})));
}

// The network-data thread looks at the queues again soon only while time alone can bring a turn;
// requests of a paused task wait for it to resume, which wakes the thread.
TEST_F(Limits, OnlyWhatTimeBringsKeepsTheQueuesLookedAt) {
    EXPECT_FALSE(hub.TransferQueued());
    SetLevel(5);
    const ConnKey asking = Join(published);
    Ask(asking, 2);
    EXPECT_TRUE(hub.TransferQueued());
    clock.Advance(4s);
    EXPECT_FALSE(hub.TransferQueued());
    TakeSent(asking);

    const CMetaInfo metainfo = AddDownloadOf(wanted);
    const InfoHash downloading = metainfo.ComputeInfoHash();
    const ConnKey seed = JoinAsSeed(metainfo);
    EXPECT_TRUE(hub.TransferQueued());
    tasks.SetTaskState(downloading, TaskStateOp::Pause);
    clock.Advance(1s);
    TakeSent(seed);
    for (int pass = 0; pass < 3; ++pass, clock.Advance(1s)) {
        EXPECT_FALSE(hub.TransferQueued());
    }
    EXPECT_EQ(TakeSent(seed), Messages{});
    tasks.SetTaskState(downloading, TaskStateOp::Start);
    EXPECT_EQ(Watch(seed, 1)[PEER_REQUEST].size(), 1U);
}

TEST_F(Limits, ATaskThatNobodyAskedForInAMonthIsServedAtItsPace) {
    tasks.SetTaskLimits(published, {.upLimit = 25}, "");
    const ConnKey conn = Join(published);
    for (const int firstTurn : {163, 0}) {
        Ask(conn, 2);
        EXPECT_EQ(Watch(conn, 400)[PEER_PIECE], (std::vector{firstTurn, firstTurn + 163}));
        clock.Advance(std::chrono::days(30));
    }
}

TEST_F(Limits, OwnRequestsKeepTheirPaceAndWaitOutAPause) {
    SetLevel(5);
    const CMetaInfo metainfo = AddDownloadOf(wanted);
    const ConnKey conn = JoinAsSeed(metainfo);
    hub.SetDownloadBlockSize(16397);
    hub.SetDownloadBlockSize(0);
    tasks.SetTaskState(metainfo.ComputeInfoHash(), TaskStateOp::Pause);
    EXPECT_TRUE(Watch(conn, 4000).empty());
    tasks.SetTaskState(metainfo.ComputeInfoHash(), TaskStateOp::Start);
    EXPECT_EQ(Watch(conn, 1000)[PEER_REQUEST], (std::vector{0, 163}));
}

TEST_F(Limits, LiveRequestsAreSentServedOrAnsweredAsMissing) {
    SetLevel(0);
    const ConnKey conn = dispatch.OpenSocket(TRANSPORT_TCP, {}).value();
    hub.AddConnection(conn, {});
    const Bytes request = MakeIndexFrame(TARVO_BLOCK_REQUEST, 77);
    const DataPoolRecord record{.key = conn, .data = request, .wire = WIRE_TARVO};
    hub.PushDownload({}, record);
    hub.PushUpload({}, record);
    hub.PushUpload({}, record);
    hub.TransferQueued();
    EXPECT_EQ(channels.served, Messages{request});
    clock.Advance(17s);
    hub.TransferQueued();
    EXPECT_EQ(TakeSent(conn), (Messages{request, MakeIndexFrame(TARVO_BLOCK_MISSING, 77)}));
}

// A live turn moves the global pace, and its address's due point, by the block that answers it, not
// by the last block sent nor by a usual block, so an address that keeps live requests waiting beside
// another's 64 KiB blocks takes its share of the bytes, no less and no more.
TEST_F(Limits, LiveTurnsArePacedByTheirOwnBlocks) {
    // 2621 ms a block of 64 KiB, 324 ms a live block.
    SetLevel(5);
    const ConnKey good = Join(published, {10, 0, 0, 1});
    const ConnKey live = dispatch.OpenSocket(TRANSPORT_TCP, {{10, 0, 0, 2}, 4000}).value();
    hub.AddConnection(live, {});
    // Each keeps requests waiting, and asks again for each answer.
    std::size_t goodWaiting = 0;
    std::size_t liveWaiting = 0;
    std::vector<int> pieces;
    for (int time = 0; time < 12000; ++time, clock.Advance(1ms)) {
        for (; goodWaiting < 2; ++goodWaiting) {
            Ask(good, 1, kLargeBlockSize);
        }
        for (; liveWaiting < 4; ++liveWaiting) {
            const Bytes request = MakeIndexFrame(TARVO_BLOCK_REQUEST, 77);
            hub.PushUpload({}, {.key = live, .data = request, .wire = WIRE_TARVO});
        }
        const std::size_t served = channels.served.size();
        hub.TransferQueued();
        liveWaiting -= channels.served.size() - served + TakeSent(live).size();
        for (const Bytes& frame : TakeSent(good)) {
            --goodWaiting;
            if (DataPoolRecord{.data = frame}.Id() == PEER_PIECE) {
                pieces.push_back(time);
            }
        }
    }
    // Each 64 KiB block of the one is followed by as many live turns of the other as make up as many
    // bytes, each charged its 8,113: nine after the first, eight after the second, which puts the
    // other a little ahead. Charged a usual block each, there would be only four.
    EXPECT_EQ(pieces, (std::vector{0, 2621 + 9 * 324, 5537 + 2621 + 8 * 324}));
}

TEST_F(Limits, AnOpenChannelOverridesTheLevel) {
    const auto limits = [this] {
        Pass(2s);
        return std::pair<int, int>(hub.GetDownloadLimit(), hub.GetUploadLimit());
    };
    AddDownloadOf(wanted);
    SetLevel(5);
    channels.open = InfoHash{};
    EXPECT_EQ(limits(), std::pair(0, 40));
    channels.filling = true;
    EXPECT_EQ(limits(), std::pair(0, 0));
    channels.open.reset();
    EXPECT_EQ(limits(), std::pair(100, 25));
}

}  // namespace
}  // namespace vantrel::test
