#include "tests/unit/msg/hub_fixture.h"

namespace vantrel::test {
namespace {

using namespace std::chrono_literals;
using Posts = std::vector<TrackerMsgType>;

constexpr Endpoint kPeer{{10, 1, 1, 1}, 5200};
constexpr Endpoint kPeerAtHome{{192, 168, 1, 1}, 5200};

class FindingPeers : public HubTest {
protected:
    void FromTracker(TrackerMsgType type, const ByteBuffer& body) {
        const auto size = static_cast<std::uint32_t>(body.Size() + 5);
        hub.RouteTrackerMessage(ByteBuffer().AppendU32(size).AppendU8(type).Append(body.View()).View());
    }

    void ListPeers(const InfoHash& hash, const std::vector<Endpoint>& peers, std::uint8_t natType = 0) {
        ByteBuffer body;
        body.AppendHash(hash).AppendU8(0).AppendU8(static_cast<std::uint8_t>(peers.size()));
        for (const Endpoint& peer : peers) {
            body.AppendU8(natType).AppendU8(0x10).AppendU16(0);
            for (const Endpoint& address : {peer, kPeerAtHome}) {
                body.AppendU16(0).AppendU16(address.port).AppendAddress(address.address);
            }
        }
        FromTracker(TS2NP_PEER_LIST, body);
    }

    // The seconds, counted from now, at which `events` grew.
    template <typename Event>
    std::vector<int> When(const std::vector<Event>& events, int seconds) {
        std::vector<int> times;
        for (int second = 2; second <= seconds; second += 2) {
            const std::size_t before = events.size();
            Pass(2s);
            times.insert(times.end(), events.size() - before, second);
        }
        return times;
    }

    const InfoHash download = AddDownloadOf(Noise(1000, 2)).ComputeInfoHash();
};

TEST_F(FindingPeers, TheMasterIsAskedOnceAndAgainOnlyWhenItHasNamedPeers) {
    hub.AddMasterSource(download);
    hub.AddMasterSource(published);
    EXPECT_EQ(When(tracker.posted, 300), std::vector{2});
    ListPeers(download, {});
    EXPECT_EQ(When(tracker.posted, 300), std::vector<int>{});

    hub.ResumeTask(download);
    Pass(2s);
    ListPeers(download, {kPeer});
    EXPECT_EQ(When(tracker.posted, 300), (std::vector{120, 240}));

    hub.CloseTask(download);
    EXPECT_EQ(tracker.posted.back(), NP2TS_WITHDRAW);
    EXPECT_TRUE(dispatch.open.empty());
    EXPECT_FALSE(hub.HasConnection(dispatch.opened.at(0)));
    EXPECT_EQ(When(tracker.posted, 300), std::vector<int>{});
}

TEST_F(FindingPeers, AFastOrPausedDownloadAsksNobody) {
    const ConnKey conn = Join(download);
    tasks.AddDownloadedBytes(download, conn, 1'392'640);
    hub.AddMasterSource(download);
    EXPECT_EQ(When(tracker.posted, 100), std::vector<int>{});
    tasks.AddDownloadedBytes(download, conn, -1);
    EXPECT_EQ(When(tracker.posted, 100), std::vector{22});
    tasks.SetTaskState(download, TaskStateOp::Pause);
    EXPECT_EQ(When(tracker.posted, 300), std::vector<int>{});
}

TEST_F(FindingPeers, BitTorrentTrackersAreTriedThreeTimesFifteenAPassAndHungUpOn) {
    hub.AddTrackerUrl(download, "udp://10.2.2.2:6969/announce");
    ASSERT_TRUE(WaitUntil([this] { return dns.Lookup("10.2.2.2").status == DnsStatus::Resolved; }));
    EXPECT_EQ(When(dispatch.opened, 200), (std::vector{2, 82, 162}));
    const ConnKey conn = dispatch.opened.back();
    EXPECT_EQ(conn.remote, (Endpoint{{10, 2, 2, 2}, 6969}));
    EXPECT_EQ(dispatch.open[conn].kind, DISPATCH_BT_UDP_TRACKER);
    EXPECT_EQ(hub.GetSourceUrl(conn), "udp://10.2.2.2:6969/announce");
    hub.RouteMessage({.key = conn, .data = Hex("00000002 16 00"), .notice = true});
    EXPECT_FALSE(IsOpen(conn) || hub.HasConnection(conn));
    Pass(50s);
    EXPECT_FALSE(hub.GetSourceUrl(conn));

    for (int count = 0; count < 20; ++count) {
        hub.AddTrackerUrl(download, "http://10.2.2.2/a:" + std::to_string(count));
    }
    const std::vector<int> times = When(dispatch.opened, 10);
    EXPECT_EQ(std::ranges::count(times, 2), 15);
    EXPECT_EQ(std::ranges::count(times, 4), 5);
    EXPECT_EQ(dispatch.opened.back().remote.port, 80);
}

TEST_F(FindingPeers, TheSettingsAndTheNatTypeChooseTheWayToAPeer) {
    const struct {
        std::uint8_t protocol;
        bool tcpUdp;
        std::uint8_t natType;
        TransportKind transport;
        DispatcherKind kind;
    } cases[] = {{3, false, 0, TRANSPORT_TCP, DISPATCH_ZELK},
                 {2, false, 0, TRANSPORT_TCP, DISPATCH_ZELK_HTTP},
                 {3, false, 1, TRANSPORT_TUDP, DISPATCH_BT},
                 {3, true, 0, TRANSPORT_TUDP, DISPATCH_BT}};
    for (const auto& [protocol, tcpUdp, natType, transport, kind] : cases) {
        Settings().protocol = protocol;
        Settings().tcp_udp = tcpUdp;
        ListPeers(download, {kPeer, kPeer, {tracker.GetPublicIp(), kPeerPort}}, natType);
        ASSERT_EQ(dispatch.open.size(), 1U) << "neither a peer twice nor this server itself";
        const ConnKey conn = dispatch.opened.back();
        EXPECT_EQ(dispatch.open[conn].transport, transport);
        EXPECT_EQ(dispatch.open[conn].kind, kind);

        hub.RouteMessage({.key = conn, .data = Hex("00000002 1E 00"), .notice = true});
        EXPECT_EQ(TakeSent(conn), Messages{MakeHandshake({true, download, tracker.GetClientId()})});
        Receive(conn, MakeHandshake({true, published, NewPeerId()}));
        EXPECT_EQ(tasks.GetPeerCount(download), 0U) << "the answer was about another task";
    }
}

TEST_F(FindingPeers, AConnectThatFailsOrMayNotBeMadeLeavesNothingBehind) {
    dispatch.connectWorks = false;
    hub.AddPeerAddressSource(download, "10.1.1.1");
    Pass(2s);
    EXPECT_EQ(dispatch.opened.at(0).remote, kPeer);
    EXPECT_FALSE(IsOpen(dispatch.opened[0]) || hub.HasConnection(dispatch.opened[0]));
    EXPECT_EQ(tasks.GetPeerCount(download), 0U);

    State().halfOpenLimit = 1;
    ListPeers(download, {kPeer});
    EXPECT_EQ(dispatch.opened.size(), 1U);
}

TEST_F(FindingPeers, ALivePeerIsTriedAtBothAddressesInAlternatingOrder) {
    channels.open = InfoHash{};
    hub.AddChannelSource({});
    EXPECT_EQ(When(tracker.posted, 2), std::vector{2});
    constexpr Endpoint kSecond{{10, 1, 1, 2}, 5200};
    ListPeers({}, {kPeer, kSecond});
    std::vector<Endpoint> tried;
    for (const ConnKey& conn : dispatch.opened) {
        tried.push_back(conn.remote);
        EXPECT_EQ(dispatch.open[conn].kind, DISPATCH_TARVO);
    }
    EXPECT_EQ(tried, (std::vector{kPeer, kPeerAtHome, kPeerAtHome, kSecond}));
    EXPECT_EQ(When(tracker.posted, 130), std::vector{120});
}

TEST_F(FindingPeers, ATaskWithAWebSourceRunsOnlyWithEightPeers) {
    tasks.SetHttpSourceUrl(download, "http://origin/a.mp4");
    ListPeers(download, std::vector<Endpoint>(7, kPeer));
    EXPECT_EQ(tasks.GetTaskState(download), TASK_STATE_PAUSED);
    ListPeers(download, std::vector<Endpoint>(7, kPeer));
    EXPECT_EQ(tasks.GetTaskState(download), TASK_STATE_RUNNING);
}

TEST_F(FindingPeers, AConnectRequestIsFollowedAsItsNatTypeAndTheRulesSay) {
    hub.Links().isClientIpAllowed = [](Ipv4Address address) { return address != kPeerAtHome.address; };
    const auto ask = [this](std::uint8_t natType, Ipv4Address address) {
        const std::size_t before = dispatch.opened.size();
        const PeerId id = MakeClientId(natType, {{address, 7000}});
        FromTracker(TS2NP_CONNECT_PEER, ByteBuffer().Append(id.bytes).AppendHash(published));
        return dispatch.opened.size() == before ? DISPATCH_NONE : dispatch.open[dispatch.opened.back()].kind;
    };
    EXPECT_EQ(ask(0, {10, 0, 0, 1}), DISPATCH_ZELK);
    EXPECT_EQ(ask(0, {10, 0, 0, 1}), DISPATCH_NONE);
    EXPECT_EQ(ask(1, {10, 0, 0, 2}), DISPATCH_BT);
    EXPECT_EQ(ask(2, {10, 0, 0, 3}), DISPATCH_ZELK);
    EXPECT_EQ(ask(3, {10, 0, 0, 4}), DISPATCH_NONE);
    EXPECT_EQ(ask(0, kPeerAtHome.address), DISPATCH_NONE);
}

TEST_F(FindingPeers, AcknowledgementsRegisterTheTaskAndDrawTheNextRequest) {
    hub.AnnounceTask(published);
    const auto answer = [this](TrackerMsgType type, std::uint8_t status) {
        tracker.posted.clear();
        FromTracker(type, ByteBuffer().Append(ResourceIdOf(published)).AppendU8(status));
        return std::pair(tracker.posted, tasks.CountRegisteredTasks() == 1);
    };
    EXPECT_EQ(answer(TS2NP_ANNOUNCE_ACK, 3), std::pair(Posts{}, true));
    EXPECT_EQ(answer(TS2NP_WITHDRAW_ACK, 0), std::pair(Posts{}, false));
    EXPECT_EQ(answer(TS2NP_ANNOUNCE_ACK, 2), std::pair(Posts{NP2TS_ANNOUNCE}, true));
    EXPECT_EQ(answer(TS2NP_ANNOUNCE_ACK, 1), std::pair(Posts{NP2TS_ANNOUNCE_LIST}, true));
}

TEST_F(FindingPeers, EitherLoginStartsTheCacheNodeAndOnlyAForcedOneAnnouncesAgain) {
    BecomeCacheNode();
    FromTracker(TS2NP_LOGIN_ACK, ByteBuffer().AppendZeros(28));
    EXPECT_EQ(tracker.posted, Posts{});
    FromTracker(TS2NP_RELOGIN_ACK, ByteBuffer().AppendZeros(1595));
    FromTracker(TS2NP_RELOGIN_ACK, ByteBuffer().AppendZeros(1596));  // too long
    EXPECT_EQ(tracker.posted, Posts{NP2TS_ANNOUNCE});
    EXPECT_EQ(channels.reannounced, 1);
    EXPECT_EQ(cacheStarts, 2);
}

}  // namespace
}  // namespace vantrel::test
