/*
 * Drives CSClient through tracker sessions without a real network: the fixture is itself the
 * TrackerNetwork that the client sends through, and a manual clock decides how much time passes. A
 * test posts requests or moves the clock, lets Round run the client's due work, and compares the
 * recorded datagrams with hex written out by hand. Answers go back in through Receive, and the
 * messages that the client passes on are read with QueuedTypes. LogIn opens a session and leaves
 * that queue empty, so later checks see only new messages. The last test checks the message parser
 * on its own.
 */
#include "server/msg/tracker_client.h"

#include <gtest/gtest.h>

#include <functional>

#include "common/text.h"
#include "common/wire.h"
#include "server/util/settings.h"
#include "tests/unit/support/support.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using test::Hex;
using Types = std::vector<int>;

constexpr Ipv4Address kMaster{10, 0, 0, 1};
constexpr Ipv4Address kStun{10, 0, 0, 2};
constexpr Ipv4Address kLocal{192, 168, 0, 7};
const std::string kSession = "0102030405060708";
// A keep-alive every 60 s, and the public address 8.8.4.4:6000.
const std::string kLoginAck = "64" + kSession + "0000003C 0002 1770 08080404 0000000000000000";

// The number fills the first four bytes and zeros fill the other sixteen, so HashOf(7) begins with
// 00000007. The answers rely on this: 67 00000007 01 names its resource by those four bytes alone.
InfoHash HashOf(std::uint32_t number) {
    return WireReader(ByteBuffer().AppendU32(number).AppendZeros(16).View()).Hash();
}

// The length in front counts its own four bytes: "72" is one byte long, so its datagram starts
// with 5. The type therefore sits at offset 4 and the body starts at offset 5.
Bytes Datagram(const std::string& typeAndBody) {
    const Bytes rest = Hex(typeAndBody);
    return ByteBuffer().AppendU32(static_cast<std::uint32_t>(rest.size() + 4)).Append(rest).Release();
}

// The tracker's side of the socket.
class TrackerClient : public testing::Test, protected TrackerNetwork {
protected:
    // State() is not a member of the fixture and the login test changes natType in it, so both
    // values are set again before each test.
    TrackerClient() {
        State().localAddress = kLocal;
        State().natType = 0;
        client.SetMasterServer({"master", 2900});
        client.SetStunServer({"stun", 2901});
    }

    bool SendTo(ByteSpan datagram, Endpoint remote) override {
        // The datagram is recorded before the result is known, so a send that is made to fail
        // still shows up in sent. The destination is that of the latest send only.
        sent.push_back(ToBytes(datagram));
        destination = remote;
        return socketWorks;
    }
    void RequestRebind() override { ++rebinds; }
    std::uint16_t LocalPort() const override { return 5201; }
    std::optional<Ipv4Address> ResolveHost(const std::string& host) override {
        EXPECT_EQ(host, "master") << "only the tracker's name may hold up the client's thread";
        return masterAddress;
    }
    std::vector<Ipv4Address> OwnAddresses() override { return {kLocal}; }
    DnsAnswer LookUp(const std::string& host) override {
        lookedUp.push_back(host);
        return stunAnswer;
    }

    bool Receive(const std::string& typeAndBody) { return client.OnDatagram(kMaster, Datagram(typeAndBody)); }

    // The types of what was sent since the last call, after one more round.
    Types Round() {
        client.OnRound();
        // One call may resend one request, so the loop runs until nothing more is due; otherwise a
        // repeat would slip into the next round's result.
        while (client.ResendNext()) {
        }
        Types types;
        // Emptying the list here means that a datagram sent before this call, say by
        // PostResourceRequest, is counted in this round and not again in the next.
        for (const Bytes& datagram : std::exchange(sent, {})) {
            types.push_back(std::to_integer<int>(datagram[kTrackerTypeOffset]));
        }
        return types;
    }

    // The seconds, counted from now, in which something was sent.
    std::vector<int> SecondsWithTraffic(int seconds) {
        std::vector<int> busy;
        for (int second = 1; second <= seconds; ++second) {
            // The clock moves before the round, so the first second that can be reported is 1. A
            // datagram still in sent from before the call would be counted as second 1 too, and
            // each call starts counting afresh.
            clock.Advance(1s);
            if (!Round().empty()) {
                busy.push_back(second);
            }
        }
        return busy;
    }

    void LogIn() {
        // The login must be due and be the only datagram, so a test that logs in again has to
        // advance the clock and clear sent first. A failure here leaves only this helper; the
        // calling test runs on.
        ASSERT_EQ(Round(), Types{NP2TS_LOGIN});
        Receive(kLoginAck);
        QueuedTypes();
    }

    Types QueuedTypes() {
        Types types;
        while (const auto datagram = client.PopMsg()) {
            types.push_back(std::to_integer<int>((*datagram)[kTrackerTypeOffset]));
        }
        return types;
    }

    // Members are built in this order, so the clock is there before the client and outlives it.
    // The members below the client are built after it, and are ready by the time the fixture's
    // constructor body runs.
    test::ManualClock clock;
    CSClient client{*this};
    std::vector<Bytes> sent;
    Endpoint destination;
    std::optional<Ipv4Address> masterAddress = kMaster;
    DnsAnswer stunAnswer{DnsStatus::Resolved, kStun};
    std::vector<std::string> lookedUp;
    bool socketWorks = true;
    int rebinds = 0;
};

TEST_F(TrackerClient, LogsInWithItsAddressesAndBuildsItsIdFromTheAnswer) {
    client.OnRound();
    // Four bytes of length and one of type come first, so the nonce is byte 5. The byte after it
    // is computed from it: a nonce of 10 gives (370 + 11) % 251 = 130, which is 82 in hex.
    const int nonce = std::to_integer<int>(sent.at(0)[5]);
    EXPECT_EQ(sent[0],
              Datagram(Format("00 %02X %02X", nonce, (37 * nonce + 11) % 251) +
                       "00 0003684F 1451 01 C0A80007 00000000 0000000E" + ToHex(AsBytes("no-domain-info"))));
    EXPECT_EQ(destination, (Endpoint{kMaster, 2900}));

    State().natType = 1;
    Receive(kLoginAck);
    EXPECT_TRUE(client.IsLoggedIn());
    EXPECT_EQ(ToBytes(client.GetClientId().bytes), Hex("5A454C4B 01030601 08080404 1770 C0A80007 1451"));

    Receive("64" + kSession + "0000003C 0002 1451 C0A80007 0000000000000000");
    EXPECT_EQ(State().natType, 0);
}

TEST_F(TrackerClient, SendsEachRequestInItsForm) {
    LogIn();
    const std::string hash = HashToHex(HashOf(7));
    for (const int type : {3, 4, 6, 7, 8}) {
        // While logged in, a posted request goes out at once, without a round. Type 8 leaves no
        // datagram, so these five posts account for only four of the entries below.
        client.PostResourceRequest(HashOf(7), static_cast<TrackerMsgType>(type), true);
    }
    client.SendTest();
    client.Stop();
    // The STUN request still goes out after Stop. Its form holds no session, only the peer's
    // address and port, the client id and the hash.
    client.SendStunRequest({{1, 2, 3, 4}, 5}, HashOf(7));
    EXPECT_EQ(sent, (std::vector{
                        Datagram("03" + kSession + hash + "0001"),
                        Datagram("04" + kSession + hash),
                        Datagram("06" + kSession + hash + "01 FFFFFFFF 00 01"),
                        Datagram("07" + kSession + "01" + hash),
                        Datagram("05" + kSession + "00000001 01" + ToHex(AsBytes("0aaaaaaaaabbbbbbbbbb")) +
                                 "0000000001000000"),
                        Datagram("01" + kSession),
                        Datagram("0A 01020304 0005" + ToHex(client.GetClientId().bytes) + hash),
                    }));
    EXPECT_EQ(destination, (Endpoint{kStun, 2901}));
}

TEST_F(TrackerClient, BacksOffWhileTheLoginIsUnanswered) {
    EXPECT_EQ(Round(), Types{NP2TS_LOGIN});
    // The gaps are 11, 16, 21, 26, 31 and 31 seconds: the wait grows by five seconds each time and
    // then stays at its longest.
    EXPECT_EQ(SecondsWithTraffic(140), (std::vector{11, 27, 48, 74, 105, 136}));
}

TEST_F(TrackerClient, LooksTheTrackerUpAgainUntilItResolves) {
    for (const auto address : {std::optional<Ipv4Address>(), std::optional(Ipv4Address(0xFFFFFFFF))}) {
        masterAddress = address;
        EXPECT_EQ(SecondsWithTraffic(31), std::vector<int>{});
    }
    masterAddress = kMaster;
    EXPECT_EQ(SecondsWithTraffic(31).size(), 1U);
    EXPECT_EQ(destination, (Endpoint{kMaster, 2900}));
}

TEST_F(TrackerClient, LooksTheStunServerUpAgainDuringTheSession) {
    for (const DnsStatus status : {DnsStatus::Pending, DnsStatus::Failed}) {
        stunAnswer = {status};
        LogIn();
        const Endpoint peer{{1, 2, 3, 4}, 5000};
        client.SendStunRequest(peer, HashOf(1));
        // Without an address the request is dropped, not kept for later: the one datagram counted
        // below is that of the second call.
        EXPECT_TRUE(sent.empty());
        stunAnswer = {DnsStatus::Resolved, kStun};
        // The name is asked for again in a round, so the session does not have to end before the
        // STUN server can be used.
        Round();
        client.SendStunRequest(peer, HashOf(1));
        EXPECT_EQ(sent.size(), 1U);
        EXPECT_EQ(destination, (Endpoint{kStun, 2901}));
        client.Logout();
        // The server is set again so that its address, known by now, has to be looked up anew in
        // the second pass. The ten seconds let the next login fall due, and clearing sent removes
        // the logout that LogIn would trip over.
        client.SetStunServer({"stun", 2901});
        clock.Advance(10s);
        sent.clear();
    }
}

// A name of the STUN server is only ever asked of the name cache, which answers at once; an address
// needs no asking.
TEST_F(TrackerClient, TakesTheStunServersAddressAsItIsAndItsNameFromTheCache) {
    const Endpoint peer{{1, 2, 3, 4}, 5000};
    const struct {
        std::string server;
        std::vector<std::string> lookedUp;
        std::optional<Endpoint> sentTo;
    } cases[] = {
        {"10.0.0.9", {}, Endpoint{{10, 0, 0, 9}, 2901}},
        {"127.0.0.1", {}, Endpoint{{127, 0, 0, 1}, 2901}},
        {"255.255.255.255", {}, std::nullopt},
        {"stun", {"stun"}, Endpoint{kStun, 2901}},
    };
    for (const auto& [server, names, sentTo] : cases) {
        SCOPED_TRACE(server);
        client.SetStunServer({server, 2901});
        lookedUp.clear();
        LogIn();
        sent.clear();
        client.SendStunRequest(peer, HashOf(1));
        // The destination keeps its value from earlier sends, so it only counts if something was
        // sent this time.
        EXPECT_EQ(sent.empty() ? std::nullopt : std::optional(destination), sentTo);
        // Only the first name is compared, because the cache may be asked for the same name more
        // than once.
        EXPECT_EQ(lookedUp.empty() ? std::vector<std::string>{} : std::vector{lookedUp.front()}, names);
        client.Logout();
        clock.Advance(10s);
        sent.clear();
    }
}

TEST_F(TrackerClient, KeepsAQuietSessionAliveTwice) {
    LogIn();
    // With the acknowledged interval of 3C, or 60 seconds, the session stays silent through second
    // 64. Two keep-alives then leave together in second 65.
    EXPECT_EQ(SecondsWithTraffic(64), std::vector<int>{});
    clock.Advance(1s);
    EXPECT_EQ(Round(), (Types{NP2TS_KEEPALIVE, NP2TS_KEEPALIVE}));
}

TEST_F(TrackerClient, RepeatsARequestUntilItIsAnswered) {
    LogIn();
    const std::string hash = HashToHex(HashOf(7));
    // Each answer's type is the request's type plus 64 in hex: an announce is 3 and its answer 67,
    // a list is 7 and its answer 6B.
    const std::pair<TrackerMsgType, std::string> exchanges[] = {
        {NP2TS_ANNOUNCE, "67 00000007 01"},
        {NP2TS_WITHDRAW, "68 00000007 00"},
        {NP2TS_TRACK_REQUEST, "6A" + hash + "00 00"},
        {NP2TS_ANNOUNCE_LIST, "6B 01" + hash + "0001 0000"},
    };
    for (const auto& [type, answer] : exchanges) {
        client.PostResourceRequest(HashOf(7), type, true);
        // The first datagram is sent by the post itself and the second by the round that follows.
        // Further repeats come twelve seconds apart until the answer arrives.
        EXPECT_EQ(Round(), (Types{type, type}));
        EXPECT_EQ(SecondsWithTraffic(25), (std::vector{12, 24}));
        Receive(answer);
        EXPECT_EQ(SecondsWithTraffic(25), std::vector<int>{});
    }
    EXPECT_EQ(client.FindResource(ResourceIdOf(HashOf(7))).value().hash, HashOf(7));
}

TEST_F(TrackerClient, SingleDatagramsNeedALoginAndAreNotRepeated) {
    // Nothing may leave here, as LogIn fails if its round holds more than the login.
    client.SendAnnounce(HashOf(1));
    LogIn();
    client.SendAnnounce(HashOf(1));
    client.SendWithdraw(HashOf(1));
    client.SendTrackRequest(HashOf(1), true);
    // An empty list sends nothing, so the six calls made while logged in give five datagrams.
    client.SendAnnounceList({});
    client.SendAnnounceList(std::vector{HashOf(1), HashOf(2)});
    client.SendKeepAlive();
    EXPECT_EQ(Round(), (Types{3, 4, 6, 7, 2}));
    EXPECT_EQ(SecondsWithTraffic(25), std::vector<int>{});
}

TEST_F(TrackerClient, ALoginALogoutAndASweepCanBeAskedFor) {
    LogIn();
    // A login asked for during a session changes nothing: the round below holds only the announce
    // and its repeat.
    client.Login();
    client.PostResourceRequest(HashOf(1), NP2TS_ANNOUNCE, true);
    EXPECT_EQ(Round(), (Types{NP2TS_ANNOUNCE, NP2TS_ANNOUNCE}));
    clock.Advance(10s);
    // After ten seconds the repeat would not be due by itself, which takes twelve; AddMsg brings
    // it forward.
    client.AddMsg();
    EXPECT_EQ(Round(), Types{NP2TS_ANNOUNCE});
    client.Logout();
    client.Login();
    // Both datagrams leave at once, without a round. The round below adds nothing to them, since
    // the clock has not moved.
    EXPECT_EQ(sent.size(), 2U);
    Receive(kLoginAck);
    EXPECT_EQ(Round(), (Types{NP2TS_LOGOUT, NP2TS_LOGIN}));
}

TEST_F(TrackerClient, SendsWhatWasPostedWhileLoggedOutAfterTheLogin) {
    client.PostResourceRequest(HashOf(1), NP2TS_TRACK_REQUEST, true);
    // Of an announce and a withdrawal, the later one holds.
    client.PostResourceRequest(HashOf(2), NP2TS_WITHDRAW, true);
    client.PostResourceRequest(HashOf(2), NP2TS_ANNOUNCE, true);
    client.PostResourceRequest(HashOf(3), NP2TS_ANNOUNCE, true);
    client.PostResourceRequest(HashOf(3), NP2TS_WITHDRAW, true);
    LogIn();
    client.OnRound();
    while (client.ResendNext()) {
    }
    SessionId session = WireReader(Hex(kSession)).Array<8>();
    // The order is not that of posting: the announce and the withdrawal go before the track
    // request, which was posted first.
    EXPECT_EQ(sent, (std::vector{MakeAnnounce(session, HashOf(2)), MakeWithdraw(session, HashOf(3)),
                                 MakeTrackRequest(session, HashOf(1), 0, false)}));
}

TEST_F(TrackerClient, ChannelsThatComeAndGoWhileLoggedOutLeaveLittleBehind) {
    const InfoHash task = HashOf(9999);
    client.PostResourceRequest(task, NP2TS_ANNOUNCE, true);
    for (std::uint32_t number = 0; number < 5000; ++number) {
        client.PostResourceRequest(HashOf(number), NP2TS_TRACK_REQUEST, true);
        client.PostResourceRequest(HashOf(number), NP2TS_WITHDRAW, true);
    }
    client.PostResourceRequest(task, NP2TS_WITHDRAW, true);
    LogIn();
    // The clock stands still, so each request that was kept goes out once.
    for (int round = 0; round < 500; ++round) {
        client.OnRound();
        while (client.ResendNext()) {
        }
    }
    // Of the 10,002 requests posted, 1024 are kept. The task's withdrawal must be among them
    // although it was posted last, and its number 9999 lies outside the loop's range so that no
    // channel shares its hash.
    EXPECT_EQ(sent.size(), 1024U);
    EXPECT_EQ(sent.back(), MakeWithdraw(WireReader(Hex(kSession)).Array<8>(), task));
}

TEST_F(TrackerClient, ASweepEndsAfterAHundredRequestsOrAFifthRepeat) {
    for (std::uint32_t number = 0; number < 130; ++number) {
        client.PostResourceRequest(HashOf(number), NP2TS_ANNOUNCE, true);
    }
    LogIn();
    // Four sweeps stop at a hundred of the 130 requests. By the fifth, the requests at the head
    // have gone out four times, so its first datagram is a fifth repeat and ends it.
    for (const std::size_t expected : {100, 100, 100, 100, 1}) {
        EXPECT_EQ(Round().size(), expected);
        // What these rounds send is thrown away, so that it is not counted in the next sweep.
        Round(), Round(), Round();
        clock.Advance(10s);
    }
}

TEST_F(TrackerClient, IsForcedIntoANewLoginAtOnceButOnlyOnce) {
    LogIn();
    for (const std::string cause : {"6E 0001 00", "6E 0002 00", "65", "71"}) {
        SCOPED_TRACE(cause);
        Receive(cause);
        EXPECT_EQ(Round(), (Types{NP2TS_LOGOUT, NP2TS_LOGIN}));
        // The same message a second time does not restart the login that is under way: the next
        // datagram is the usual repeat after 11 seconds. Both messages still reach the queue.
        Receive(cause);
        EXPECT_EQ(SecondsWithTraffic(11), std::vector{11});
        Receive(kLoginAck);
        const int type = std::to_integer<int>(Hex(cause)[0]);
        EXPECT_EQ(QueuedTypes(), (Types{type, type, TS2NP_RELOGIN_ACK}));
    }
}

TEST_F(TrackerClient, OtherErrorsEndTheSessionOrAllLogins) {
    LogIn();
    // The last byte decides here: the same error with 00 leaves the session open, and with 01 ends
    // it. Error 0063 ends it even with 00. The new login then follows after six seconds, without a
    // logout and not at once.
    Receive("6E 03EB 00");
    EXPECT_TRUE(client.IsLoggedIn());
    for (const std::string error : {"6E 03EB 01", "6E 0063 00"}) {
        Receive(error);
        EXPECT_EQ(SecondsWithTraffic(6), std::vector{6});
        Receive(kLoginAck);
        EXPECT_EQ(QueuedTypes().back(), TS2NP_LOGIN_ACK);
    }
    Receive("6E 03E8 01");
    EXPECT_EQ(SecondsWithTraffic(100), std::vector<int>{});
}

// Once the tracker has ended all logins, the session that is still open, or that a late acknowledgement
// opens, is the last: whichever way it ends, no login follows.
TEST_F(TrackerClient, TheSessionAfterTheEndOfAllLoginsIsTheLast) {
    LogIn();
    // Error 03E8 with 00 forbids further logins but leaves the present session open, which gives
    // the first case below a session to leave.
    Receive("6E 03E8 00");
    ASSERT_TRUE(client.IsLoggedIn());
    const struct {
        std::string way;
        std::function<void()> leave;
        Types sent;
        // How a late acknowledgement reaches the hub.
        int ackType = TS2NP_LOGIN_ACK;
    } cases[] = {
        {"a bad message", [&] { Receive("65"); }, {NP2TS_LOGOUT}, TS2NP_RELOGIN_ACK},
        {"error 2", [&] { Receive("6E 0002 00"); }, {NP2TS_LOGOUT}, TS2NP_RELOGIN_ACK},
        {"error 1 that asks for a login", [&] { Receive("6E 0001 01"); }, {}, TS2NP_RELOGIN_ACK},
        {"an error that asks for a login", [&] { Receive("6E 03EB 01"); }, {}},
        {"a logout", [&] { client.Logout(); }, {NP2TS_LOGOUT}},
        {"a failed send",
         [&] {
             // The post fails and closes the session, yet its datagram is in sent because SendTo
             // records before it reports. No logout follows it.
             socketWorks = false;
             client.PostResourceRequest(HashOf(1), NP2TS_ANNOUNCE, true);
             socketWorks = true;
         },
         {NP2TS_ANNOUNCE}},
        {"the stop", [&] { client.Stop(); }, {NP2TS_LOGOUT}},
    };
    for (const auto& [way, leave, types, ackType] : cases) {
        SCOPED_TRACE(way);
        sent.clear();
        leave();
        EXPECT_FALSE(client.IsLoggedIn());
        Types left;
        for (const Bytes& datagram : std::exchange(sent, {})) {
            left.push_back(std::to_integer<int>(datagram[kTrackerTypeOffset]));
        }
        EXPECT_EQ(left, types);
        EXPECT_EQ(SecondsWithTraffic(100), std::vector<int>{});
        QueuedTypes();
        // The late acknowledgement opens the session that the next case leaves, so the cases
        // depend on running one after the other.
        Receive(kLoginAck);
        EXPECT_TRUE(client.IsLoggedIn());
        EXPECT_EQ(QueuedTypes(), Types{ackType});
    }
}

TEST_F(TrackerClient, AFailedSendAsksForANewSocketAndKeepsTheRequest) {
    LogIn();
    socketWorks = false;
    client.PostResourceRequest(HashOf(1), NP2TS_ANNOUNCE, true);
    EXPECT_EQ(rebinds, 1);
    EXPECT_FALSE(client.IsLoggedIn());
    socketWorks = true;
    sent.clear();
    // The login after a failed send is due six seconds later, and the failed attempt had to be
    // cleared from sent for LogIn to pass.
    clock.Advance(6s);
    LogIn();
    EXPECT_EQ(Round(), Types{NP2TS_ANNOUNCE});
}

TEST_F(TrackerClient, ControlReplacesTheSessionAndSetsTheRedirectFlag) {
    LogIn();
    Receive("73 1111111111111111 636D64 01");
    EXPECT_TRUE(client.IsRedirectFlagSet());
    // The session is replaced whatever the three bytes after it are, but only 636D64 lets the last
    // byte change the flag. The logout below therefore carries the session of 2s while the flag is
    // still set.
    Receive("73 2222222222222222 787878 00");
    EXPECT_TRUE(client.IsRedirectFlagSet());
    client.Stop();
    EXPECT_EQ(sent, std::vector<Bytes>{Datagram("01 2222222222222222")});
    Receive("73 2222222222222222 636D64 00");
    EXPECT_FALSE(client.IsRedirectFlagSet());
}

TEST_F(TrackerClient, DropsDatagramsThatAreShortMislabelledOrForeign) {
    LogIn();
    const std::string hash = HashToHex(HashOf(7));
    for (const std::string& whole :
         {kLoginAck, "6A" + hash + "01 0000000000000000 00", "6F" + hash + hash, "73" + kSession + "636D6401",
          std::string("67 00000007 00"), std::string("69 00000007 00"), std::string("6B 00"),
          std::string("6E 0001 01")}) {
        const Bytes bytes = Hex(whole);
        for (std::size_t size = 0; size < bytes.size(); ++size) {
            // Each cut piece gets a correct length of its own, so it has to be refused for its
            // missing content and not for a wrong length.
            EXPECT_FALSE(Receive(ToHex(ByteSpan(bytes).first(size)))) << whole << " cut to " << size;
        }
        Bytes datagram = Datagram(whole);
        EXPECT_FALSE(client.OnDatagram({10, 0, 0, 3}, datagram));
        // One extra byte makes the datagram longer than its length field says, and that alone is
        // enough to refuse it.
        datagram.push_back({});
        EXPECT_FALSE(client.OnDatagram(kMaster, datagram));
    }
    EXPECT_TRUE(client.IsLoggedIn());
    EXPECT_EQ(QueuedTypes(), Types{});
    // The STUN server's address is accepted as a sender besides the tracker's.
    EXPECT_TRUE(client.OnDatagram(kStun, Datagram("72")));
}

TEST_F(TrackerClient, EmptiesAQueueThatNobodyReads) {
    LogIn();
    for (int count = 0; count < 3002; ++count) {
        Receive("72");
    }
    // One message is left out of 3002, so a full queue is dropped as a whole and not trimmed to
    // its newest entries.
    EXPECT_EQ(QueuedTypes().size(), 1U);
}

TEST_F(TrackerClient, ReportsTheHostOnceOnAFirstRun) {
    Settings().isFirstRun = true;
    Settings().promoterId.Set("p42");
    LogIn();
    Receive(kLoginAck);
    // The length 5 takes in the zero byte after "|p42", which the datagram must end with.
    EXPECT_TRUE(AsText(sent.at(0)).ends_with(std::string_view("|p42", 5)));
    EXPECT_EQ(Round(), Types{NP2TS_HOST_INFO});
}

TEST(TrackerMsg, AListHoldsOnlyItsWholeEntries) {
    const std::string hash = HashToHex(HashOf(7));
    // One entry is 20 bytes: four, then two addresses of eight bytes each. The ports 1450 and 1451
    // are 5200 and 5201.
    const std::string peer = "01 10 0000  0000 1450 01020304  0000 1451 C0A80002";
    const auto peersOf = [&](const std::string& rest) {
        return std::get<ts2np::PeerList>(ParseTrackerMsg(Datagram("6A" + hash + rest)).value()).peers;
    };
    // After 01, eight bytes come before the count, while after 65 the count follows directly. The
    // count claims 63, or 99, entries, but only one whole entry and two spare bytes are there, so
    // one is returned.
    const auto peers = peersOf("01 FFFFFFFFFFFFFFFF 63" + peer + "0000");
    ASSERT_EQ(peers.size(), 1U);
    EXPECT_EQ(peers[0].natType, 1);
    EXPECT_TRUE(peers[0].tryLocalAddress);
    EXPECT_EQ(peers[0].addresses.outside, (Endpoint{{1, 2, 3, 4}, 5200}));
    EXPECT_EQ(peers[0].addresses.local, (Endpoint{{192, 168, 0, 2}, 5201}));
    EXPECT_EQ(peersOf("65 01" + peer).size(), 1U);
    EXPECT_EQ(peersOf("64 01" + peer).size(), 0U);
    EXPECT_EQ(peersOf("00 64" + peer).size(), 0U);

    // An entry here is 24 bytes. The second lacks its last byte and is left out, although the
    // count says FF.
    const auto limits = ParseTrackerMsg(Datagram("6B FF" + hash + "0005 0000" + hash + "0005 00"));
    EXPECT_EQ(std::get<ts2np::TaskLimits>(limits.value()).entries.size(), 1U);
}

}  // namespace
}  // namespace vantrel
