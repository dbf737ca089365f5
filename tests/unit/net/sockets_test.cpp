/*
 * Runs CThreadMgr with real loopback sockets and a clock that moves when a test advances it. The
 * fixture starts a TCP listener; a test connects plain client sockets, EventLog gathers the
 * reported fragments into a history per connection, and the test compares that history as a short
 * string. A test learns the server's id for a client from EventLog::Accepted and then uses it for
 * Send, Admit and CloseSock. A connection without Admit counts as unclassified, which decides how
 * long it may stay and who gives way when the places are full. The work is done on other threads,
 * so most results are awaited and not read once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <system_error>
#include <thread>

#include "server/net/socket_registry.h"
#include "server/net/tudp_manager.h"
#include "server/util/log.h"
#include "tests/unit/support/support.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using platform::Socket;
using test::WaitUntil;

// The fixture listens here and Connect dials here, so both depend on the same port being free.
constexpr Endpoint kListener{platform::kLoopback, 5200};
// Real time, unlike the fixture's clock. It bounds blocking calls and is used up just when
// something fails, so its length does not slow a passing run.
constexpr std::chrono::milliseconds kPatience = 60s;

// Everything that was reported of one connection.
struct History {
    // One comparison states a whole life: "ADX" is accepted, data, closed. Runs of data alone are
    // merged, so a close reported twice shows as "XX".
    std::string kinds;  // (C)onnected, (A)ccepted, (D)ata, closed (X); a run of data counts once
    Bytes data;
};

// Adds up what the source hands out, so it relies on getting a fragment once. It takes no lock and
// is meant for the test's own thread.
class EventLog {
public:
    explicit EventLog(std::function<std::vector<SockEventFragment>()> pop) : pop_(std::move(pop)) {}

    // Drains the source first, so the history includes what was reported up to this call. An id
    // without events gets an empty history. The reference stays valid while others are added,
    // since a std::map does not move its elements.
    History& Of(ConnId id) {
        Collect();
        return histories_[id];
    }
    // Compares the whole string, not its end. A state that is passed through quickly can be missed
    // when several events come in one drain, so wait for one that lasts.
    bool Becomes(ConnId id, std::string_view kinds) {
        return WaitUntil([&] { return Of(id).kinds == kinds; });
    }
    // Clients of distinct addresses may have the same port.
    ConnId Accepted(const Socket& client) {
        // The client's own end is the remote end at the server, so address and port together tie a
        // client socket to its id there.
        const Endpoint local = client.LocalEndpoint();
        EXPECT_TRUE(WaitUntil([&] {
            Collect();
            return accepted_.contains(local);
        }));
        // After a wait that ran out this inserts and returns a default id; the failure is recorded
        // and the test goes on.
        return accepted_[local];
    }

private:
    void Collect() {
        for (const SockEventFragment& event : pop_()) {
            History& history = histories_[event.key.id];
            // Three data fragments after an accept still give "AD", however the stream was cut.
            // Data that follows another kind starts a new D.
            if (event.kind != SOCK_EVENT_DATA || !history.kinds.ends_with('D')) {
                // The kind's value is the index, so the order of these letters has to match the
                // order of the SOCK_EVENT values.
                history.kinds += "CADX"[event.kind];
            }
            // Outside the condition above, so fragments merged into one D still keep their bytes.
            AppendBytes(history.data, event.data);
            if (event.kind == SOCK_EVENT_ACCEPTED) {
                // A later connection from the same address and port replaces the earlier id.
                accepted_[event.key.remote] = event.key.id;
            }
        }
    }

    std::function<std::vector<SockEventFragment>()> pop_;
    std::map<ConnId, History> histories_;
    // Entries stay after a close, so a test can still look up the id of a client whose connection
    // is gone.
    std::map<Endpoint, ConnId> accepted_;
};

// Places are given way by address, so crowds of distinct peers come from addresses of their own.
Socket Connect(Ipv4Address from = platform::kLoopback) {
    Socket client = Socket::Tcp();
    // Set before connecting, because TCP settles its window scaling in the handshake. With a
    // bounded buffer, a client that does not read soon leaves bytes unsent at the server, which
    // the tests of slow readers count on.
    client.SetReceiveBufferSize(200'000);
    // Port 0 lets the system choose a port; the address is what the server counts places by.
    EXPECT_EQ(client.Bind({from, 0}), platform::BindResult::Ok);
    EXPECT_TRUE(client.ConnectWithin(kListener, kPatience));
    return client;
}

// Up to `count` bytes; fewer when the connection ends first.
Bytes Receive(const Socket& socket, std::size_t count) {
    Bytes bytes(count);
    std::size_t filled = 0;
    while (filled < count) {
        // The patience starts anew with each piece, so it bounds a silence and not the whole
        // transfer.
        const auto transfer = socket.ReceiveWithin(MutableByteSpan(bytes).subspan(filled), kPatience);
        // Running out of patience is a failure, so an empty result without one means that the
        // connection ended. Tests of refused and closed connections rely on this with a count of
        // 1.
        EXPECT_NE(transfer.status, platform::SocketStatus::WouldBlock);
        if (!transfer.Ok()) {
            break;
        }
        filled += transfer.count;
    }
    bytes.resize(filled);
    return bytes;
}

Socket BoundUdp() {
    Socket socket = Socket::Udp();
    EXPECT_EQ(socket.Bind({platform::kLoopback, 0}), platform::BindResult::Ok);
    return socket;
}

class Sockets : public testing::Test {
protected:
    Sockets() {
        transport.Start();
        EXPECT_TRUE(sockets.StartSock(sockets.CreateTcpListen(kListener.port).value()));
    }
    // The transport's callback calls into `sockets`, which is destroyed before `transport`.
    // Stopping both here ends that use while both still exist.
    ~Sockets() override {
        sockets.StopAll();
        transport.Stop();
    }

    // A worker looks at the clock whenever it wakes, and a new socket wakes it.
    void AdvanceClock(std::chrono::milliseconds step) {
        // The step comes before the new socket, so that a worker woken by it reads the advanced
        // time.
        clock.Advance(step);
        const ConnId waker = sockets.CreateUdp({platform::kLoopback, 9}, UdpUse::Reliable).value();
        sockets.StartSock(waker);
        sockets.CloseSock(waker);
    }

    // The order of the members matters: both pools are given `wake`, `transport` is given its
    // pool, and `sockets` is given a pool and the transport. They are made in this order and
    // destroyed in reverse.
    test::ManualClock clock;
    platform::Event wake;
    CFragmentPool pool{wake};
    CFragmentPool tudpPool{wake};
    // The callback names `sockets` before it is constructed. That holds because the lambda just
    // keeps `this`, and the transport is started in the constructor's body, when the members are
    // complete.
    CConnectMgr transport{tudpPool,
                          [this](const ConnKey& key, ByteSpan bytes) { sockets.SendDatagram(key, bytes); }};
    // Three workers. The tests of full places count on 61 sockets for each, 183 together, and the
    // listener takes one of them, which leaves 182 for clients.
    CThreadMgr sockets{pool, transport, 3};
    EventLog events{[this] { return pool.PopAll(); }};
};

TEST_F(Sockets, ManyConnectionsAreServedWhileOneReaderIsSlow) {
    const Socket slow = Connect();
    const ConnId slowId = events.Accepted(slow);
    const Bytes stream = test::Noise(4 << 20);
    for (ByteSpan rest = stream; !rest.empty(); rest = rest.subspan(16384)) {
        // 256 sends of 16384 bytes, each handed over as two parts of 13 and 16371 bytes. The
        // comparison at the end would show parts that were swapped or lost.
        ASSERT_GT(sockets.Send(slowId, rest.first(13), rest.subspan(13, 16384 - 13)), 0);
    }
    // More than 3 of the 4 MiB still wait at the server, so the slow reader really is behind while
    // the others are served.
    EXPECT_GT(sockets.UnsentBytes(slowId), 3U << 20);

    std::vector<Socket> clients;
    for (std::uint32_t i = 0; i < 150; ++i) {
        // The pattern depends on i, so that bytes echoed to the wrong client can be noticed.
        ASSERT_TRUE(clients.emplace_back(Connect()).SendAllWithin(test::Noise(3000, i + 2), kPatience));
    }
    for (std::uint32_t i = 0; i < clients.size(); ++i) {
        const ConnId id = events.Accepted(clients[i]);
        ASSERT_TRUE(WaitUntil([&] { return events.Of(id).data.size() == 3000; }));
        EXPECT_EQ(sockets.Send(id, events.Of(id).data), 3000);
        EXPECT_EQ(Receive(clients[i], 3000), test::Noise(3000, i + 2));
        EXPECT_EQ(events.Of(id).kinds, "AD");
    }

    EXPECT_TRUE(Receive(slow, stream.size()) == stream);
    // The worker does the counting, maybe after the client has read the last byte, hence the wait.
    EXPECT_TRUE(WaitUntil([&] { return sockets.UnsentBytes(slowId) == 0; }));
}

Ipv4Address Own(int peer) {
    return {127, 0, static_cast<std::uint8_t>(1 + peer / 250), static_cast<std::uint8_t>(1 + peer % 250)};
}

TEST_F(Sockets, FullWorkersOfClassifiedConnectionsRefuseTheSurplusAndServeAgainAfterwards) {
    std::vector<Socket> clients;
    for (int i = 1; i < 3 * 61; ++i) {
        clients.push_back(Connect(Own(i)));
        // Without this the clients would be unclassified, and the surplus connection would push
        // out the oldest instead of being refused.
        sockets.Admit(events.Accepted(clients.back()));
    }
    const ConnId last = events.Accepted(clients.back());
    EXPECT_TRUE(Receive(Connect(), 1).empty());
    EXPECT_EQ(sockets.GetSockCount(), 3U * 61);

    // This empties the last worker, whose thread then ends.
    for (std::size_t i = clients.size() - 61; i < clients.size(); ++i) {
        EXPECT_TRUE(sockets.CloseSock(events.Accepted(clients[i])));
        // Waits for the end at the client's side, so the connection is known to be gone before the
        // next one is made.
        EXPECT_TRUE(Receive(clients[i], 1).empty());
    }
    const Socket next = Connect();
    next.SendAllWithin(AsBytes("x"), kPatience);
    EXPECT_TRUE(events.Becomes(events.Accepted(next), "AD"));
    // Ids go up and the old one is not given to the newcomer. If it were, the late Send and
    // CloseSock below would hit the wrong connection.
    EXPECT_GT(events.Accepted(next), last);
    EXPECT_EQ(sockets.Send(last, AsBytes("late")), -1);
    EXPECT_FALSE(sockets.CloseSock(last));
}

TEST_F(Sockets, APeerThatNeverReadsIsGivenUp) {
    const Socket client = Connect();
    const ConnId id = events.Accepted(client);
    const Bytes block(4 << 20);
    const int rest = sockets.Send(id, block);
    EXPECT_GT(rest, 0);
    EXPECT_LT(rest, 4 << 20);
    for (int i = 0; i < 3; ++i) {
        // With bytes already waiting, three more blocks are taken at full size; the one after them
        // gets -1.
        EXPECT_EQ(sockets.Send(id, block), 4 << 20);
    }
    EXPECT_EQ(sockets.Send(id, block), -1);
    // Even a few bytes are refused now. Taken, they would follow a block that was dropped, and the
    // peer would read a stream with a hole in it.
    EXPECT_EQ(sockets.Send(id, AsBytes("would leave a gap")), -1);
    EXPECT_TRUE(events.Becomes(id, "AX"));
}

TEST_F(Sockets, ReadingPausesWhileNobodyTakesTheEvents) {
    const Socket client = Connect();
    const ConnId id = events.Accepted(client);
    // Twice the congestion limit, so the worker has to stop reading partway through.
    const Bytes stream(2 * CFragmentPool::kCongestedBytes);
    // Sending blocks while the server does not read, so it needs a thread of its own. The jthread
    // is declared after `stream` and `client` and so joins before they are destroyed.
    const std::jthread sender([&] { EXPECT_TRUE(client.SendAllWithin(stream, kPatience)); });

    // Asks the pool itself, since a call on `events` would drain it and end the congestion.
    EXPECT_TRUE(WaitUntil([&] { return pool.IsCongested(); }));
    // The worker still sends, which also shows that it went round again.
    sockets.Send(id, Bytes(2 << 20));
    EXPECT_EQ(Receive(client, 2 << 20).size(), 2U << 20);
    // The first drain since the accept. What was read beyond the limit has to stay under 1 MiB;
    // the drain also lets reading go on, so the rest can arrive below.
    EXPECT_LT(events.Of(id).data.size(), CFragmentPool::kCongestedBytes + (1 << 20));
    EXPECT_TRUE(WaitUntil([&] { return events.Of(id).data.size() == stream.size(); }));
}

TEST_F(Sockets, AnEndedOrSilentConnectionIsReportedEveryMinuteAndStaysOpen) {
    const Socket silent = Connect();
    const ConnId silentId = events.Accepted(silent);
    sockets.Admit(silentId);
    const Socket ended = Connect();
    const ConnId endedId = events.Accepted(ended);
    sockets.Admit(endedId);
    ended.SendAllWithin(AsBytes("last words"), kPatience);
    // Ends one direction only: the server sees the end of the stream and can still send.
    ended.ShutdownSending();
    ASSERT_TRUE(events.Becomes(endedId, "ADX"));

    // 59 s and then 2 s more bracket the minute. If the Send in between counted as activity, the
    // silent connection would have no X at 61 s.
    AdvanceClock(59s);
    EXPECT_EQ(sockets.Send(silentId, AsBytes("sending is no activity")), 22);
    EXPECT_EQ(events.Of(silentId).kinds, "A");
    AdvanceClock(2s);
    EXPECT_TRUE(events.Becomes(silentId, "AX"));
    EXPECT_TRUE(events.Becomes(endedId, "ADXX"));
    // An answer through the same worker shows that its timer pass is over.
    const Socket later = Connect();
    events.Accepted(later);
    AdvanceClock(60s);
    EXPECT_TRUE(events.Becomes(silentId, "AXX"));
    // Two reports of silence have closed nothing; ending the connection is left to the owner.
    EXPECT_EQ(sockets.Send(silentId, AsBytes("x")), 1);
}

TEST_F(Sockets, ReadingPausedForAMinuteDoesNotMakeASenderIdle) {
    const Socket client = Connect();
    const ConnId id = events.Accepted(client);
    sockets.Admit(id);
    const Bytes stream(2 * CFragmentPool::kCongestedBytes);
    const std::jthread sender([&] { EXPECT_TRUE(client.SendAllWithin(stream, kPatience)); });
    ASSERT_TRUE(WaitUntil([&] { return pool.IsCongested(); }));
    // The worker sends this over many passes: it has seen the congestion before the clock moves, and
    // looked at the clock after.
    const auto flush = [&] {
        sockets.Send(id, Bytes(2 << 20));
        EXPECT_EQ(Receive(client, 2 << 20).size(), 2U << 20);
    };
    flush();
    // Past the minute that brings an X in the test above. Here the sender has bytes under way that
    // the server does not take, so the silence is not the sender's.
    AdvanceClock(61s);
    flush();
    EXPECT_TRUE(WaitUntil([&] { return events.Of(id).data.size() == stream.size(); }));
    EXPECT_EQ(events.Of(id).kinds, "AD");
}

TEST_F(Sockets, AnUnclassifiedConnectionIsReportedClosedAfterTenSeconds) {
    const Socket stranger = Connect();
    const ConnId strangerId = events.Accepted(stranger);
    const Socket peer = Connect();
    const ConnId peerId = events.Accepted(peer);
    // Admit is the one difference between the two connections, so their different ends come from
    // it.
    sockets.Admit(peerId);

    AdvanceClock(9s);
    const Socket later = Connect();
    // A new accept after the step shows that the server went round again, which gives the missing
    // X at 9 s its meaning.
    events.Accepted(later);
    EXPECT_EQ(events.Of(strangerId).kinds, "A");
    AdvanceClock(2s);
    EXPECT_TRUE(events.Becomes(strangerId, "AX"));
    EXPECT_EQ(events.Of(peerId).kinds, "A");
}

TEST_F(Sockets, WhenEveryPlaceIsTakenTheOldestUnclassifiedConnectionGivesWay) {
    std::vector<Socket> clients;
    std::vector<ConnId> ids;
    for (int i = 1; i < 3 * 61; ++i) {
        clients.push_back(Connect(Own(i)));
        ids.push_back(events.Accepted(clients.back()));
    }
    // All but two of them have been recognised as peers; the older of the two goes first.
    const std::size_t strangers[] = {7, 90};
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (std::ranges::find(strangers, i) == std::end(strangers)) {
            sockets.Admit(ids[i]);
        }
    }
    for (const std::size_t givesWay : strangers) {
        // Own(507) and Own(590), addresses that no client has, so a newcomer cannot displace one
        // of its own.
        Socket newcomer = Connect(Own(500 + static_cast<int>(givesWay)));
        ASSERT_TRUE(newcomer.SendAllWithin(AsBytes("hello"), kPatience));
        const ConnId newcomerId = events.Accepted(newcomer);
        EXPECT_TRUE(events.Becomes(ids[givesWay], "AX")) << givesWay;
        EXPECT_TRUE(Receive(clients[givesWay], 1).empty()) << givesWay;
        EXPECT_TRUE(events.Becomes(newcomerId, "AD")) << givesWay;
        // Left unclassified, the newcomers would be the ones to give way to the surplus connection
        // at the end, and that one would not be refused.
        sockets.Admit(newcomerId);
        clients.push_back(std::move(newcomer));
    }
    // Nobody is left to give way.
    EXPECT_TRUE(Receive(Connect(), 1).empty());
    EXPECT_EQ(sockets.GetSockCount(), 3U * 61);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (std::ranges::find(strangers, i) == std::end(strangers)) {
            EXPECT_EQ(events.Of(ids[i]).kinds, "A") << i;
        }
    }
}

// One address holds three of the places, the others one each.
TEST_F(Sockets, WhenNoneIsUnclassifiedTheLargestHolderGivesWayUntilItHoldsOne) {
    const Ipv4Address crowd{127, 0, 9, 9};
    std::vector<Socket> crowdClients;
    std::vector<ConnId> crowdIds;
    for (int i = 0; i < 3; ++i) {
        crowdClients.push_back(Connect(crowd));
        crowdIds.push_back(events.Accepted(crowdClients.back()));
        sockets.Admit(crowdIds.back());
    }
    // Sets the time of the accepts apart from that of the words below, and stays well under the
    // minute that reports silence.
    AdvanceClock(5s);
    // The first and the last have spoken since; the middle one is the longest silent.
    for (const std::size_t speaker : {0, 2}) {
        ASSERT_TRUE(crowdClients[speaker].SendAllWithin(AsBytes("x"), kPatience));
        ASSERT_TRUE(events.Becomes(crowdIds[speaker], "AD"));
    }
    std::vector<Socket> others;
    std::vector<ConnId> othersIds;
    // 4 to 182 are 179 clients; with the crowd's three and the listener all 183 places are taken.
    for (int i = 4; i < 3 * 61; ++i) {
        others.push_back(Connect(Own(i)));
        othersIds.push_back(events.Accepted(others.back()));
        sockets.Admit(othersIds.back());
    }
    const auto crowdOpen = [&] {
        return std::ranges::count_if(crowdIds,
                                     [&](ConnId id) { return !events.Of(id).kinds.ends_with('X'); });
    };

    struct Case {
        Ipv4Address newcomer;
        bool placed;
        std::ptrdiff_t crowdOpenAfter;
    };
    // The cases build on one another: the crowd goes from 3 places to 2, swaps one and stays at 2,
    // falls to 1, and keeps that one while the newcomer is refused.
    const Case cases[] = {
        {Own(900), true, 2},
        // A newcomer of the crowd's own address takes the place of one of its older ones.
        {crowd, true, 2},
        {Own(901), true, 1},
        // Nobody holds more than one place now.
        {Own(902), false, 1},
    };
    for (const Case& c : cases) {
        Socket newcomer = Connect(c.newcomer);
        ASSERT_TRUE(newcomer.SendAllWithin(AsBytes("hi"), kPatience));
        if (c.placed) {
            const ConnId newcomerId = events.Accepted(newcomer);
            EXPECT_TRUE(events.Becomes(newcomerId, "AD")) << c.newcomer.ToString();
            // An unclassified newcomer would be the first to go in the next case and would spare
            // the crowd.
            sockets.Admit(newcomerId);
            if (c.newcomer == crowd) {
                crowdIds.push_back(newcomerId);
            }
        } else {
            EXPECT_TRUE(Receive(newcomer, 1).empty()) << c.newcomer.ToString();
        }
        EXPECT_TRUE(WaitUntil([&] { return crowdOpen() == c.crowdOpenAfter; })) << c.newcomer.ToString();
        others.push_back(std::move(newcomer));
    }
    EXPECT_TRUE(events.Of(crowdIds[1]).kinds.ends_with('X'));
    EXPECT_TRUE(Receive(crowdClients[1], 1).empty());
    for (const ConnId id : othersIds) {
        EXPECT_EQ(events.Of(id).kinds, "A");
    }
}

// One address holds every other place and reconnects without end; the stranger's handshake is on its way.
TEST_F(Sockets, WhileOneAddressReconnectsALoneStrangerKeepsItsPlace) {
    const Ipv4Address crowd{127, 0, 9, 9};
    const Socket stranger = Connect(Own(1));
    // Not admitted, and older than the other 181 clients, yet it has to keep its place.
    const ConnId strangerId = events.Accepted(stranger);
    std::vector<Socket> clients;
    std::vector<ConnId> ids;
    for (int i = 2; i < 3 * 61; ++i) {
        clients.push_back(Connect(crowd));
        ids.push_back(events.Accepted(clients.back()));
        sockets.Admit(ids.back());
    }
    // The first newcomer takes the place of a peer of the crowd, each later one that of the one before.
    for (int round = 1; round <= 3; ++round) {
        Socket newcomer = Connect(crowd);
        ASSERT_TRUE(newcomer.SendAllWithin(AsBytes("hi"), kPatience));
        const ConnId newcomerId = events.Accepted(newcomer);
        EXPECT_TRUE(events.Becomes(newcomerId, "AD")) << round;
        if (round > 1) {
            // ids.back() is still the newcomer of the round before. It had sent "hi", so its
            // history is "ADX" and not "AX".
            EXPECT_TRUE(events.Becomes(ids.back(), "ADX")) << round;
        }
        clients.push_back(std::move(newcomer));
        ids.push_back(newcomerId);
    }
    const auto closed =
        std::ranges::count_if(ids, [&](ConnId id) { return events.Of(id).kinds.ends_with('X'); });
    // One peer in the first round, then the newcomers of rounds 1 and 2; that of round 3 is still
    // open.
    EXPECT_EQ(closed, 3);
    EXPECT_EQ(events.Of(strangerId).kinds, "A");
    ASSERT_TRUE(stranger.SendAllWithin(AsBytes("handshake"), kPatience));
    EXPECT_TRUE(events.Becomes(strangerId, "AD"));
}

TEST_F(Sockets, AnOutgoingConnectionTakesAPlaceWhenEveryPlaceIsTaken) {
    const Socket remote = Socket::TcpListener({platform::kLoopback, 0});
    const Endpoint target{platform::kLoopback, remote.LocalEndpoint().port};
    std::vector<Socket> clients;
    std::vector<ConnId> ids;
    for (int i = 1; i < 3 * 61; ++i) {
        // Half of them from one address, so that it is the largest holder.
        clients.push_back(Connect(i % 2 == 0 ? Ipv4Address{127, 0, 9, 9} : Own(i)));
        ids.push_back(events.Accepted(clients.back()));
        sockets.Admit(ids.back());
    }
    const ConnId outgoing = sockets.CreateTcpConnect(target).value();
    ASSERT_TRUE(sockets.StartSock(outgoing));
    EXPECT_TRUE(events.Becomes(outgoing, "C"));
    Endpoint accepted;
    EXPECT_TRUE(WaitUntil([&] { return static_cast<bool>(remote.Accept(accepted)); }));
    const auto closed = std::ranges::count_if(ids, [&](ConnId id) { return events.Of(id).kinds == "AX"; });
    // The 182 clients and the listener had filled the places, so the outgoing connection costs
    // exactly one client its own.
    EXPECT_EQ(closed, 1);
    sockets.CloseSock(outgoing);
}

TEST_F(Sockets, ASocketWhoseThreadCannotBeMadeIsRefusedAndTheRestGoOn) {
    std::atomic<bool> noThreads = true;
    std::vector<std::string> lines;
    SetLogSink([&](std::string_view line) { lines.emplace_back(line); });
    CThreadMgr others{
        pool, transport, 2, [&](std::function<void()> body) {
            if (noThreads) {
                // The same error that std::thread reports when the system cannot give it a thread.
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            }
            return std::thread(std::move(body));
        }};
    const ConnId refused = others.CreateUdp({platform::kLoopback, 9}, UdpUse::Plain).value();
    EXPECT_FALSE(others.StartSock(refused));
    // A refused start leaves the socket known to the manager, so closing it still succeeds.
    EXPECT_TRUE(others.CloseSock(refused));
    // The sink refers to `lines`, so it is taken off before `lines` is read here and goes out of
    // scope.
    SetLogSink(nullptr);
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_TRUE(lines[0].starts_with("ERROR ")) << lines[0];

    noThreads = false;
    const ConnId next = others.CreateUdp({platform::kLoopback, 9}, UdpUse::Plain).value();
    EXPECT_TRUE(others.StartSock(next));
    EXPECT_TRUE(events.Becomes(next, "C"));
    others.StopAll();
}

TEST_F(Sockets, AConnectIsPendingUntilItEndsOneWayOrAnother) {
    const Socket server = Socket::TcpListener({platform::kLoopback, 0});
    const ConnId answered = sockets.CreateTcpConnect(server.LocalEndpoint()).value();
    const ConnId refused = sockets.CreateTcpConnect({platform::kLoopback, 9}).value();
    const ConnId unstarted = sockets.CreateTcpConnect(kListener).value();
    // Connects count from their creation; none has been started yet.
    EXPECT_EQ(sockets.PendingConnectCount(), 3);
    EXPECT_EQ(sockets.Send(answered, AsBytes("early")), -1);

    EXPECT_TRUE(sockets.StartSock(answered));
    EXPECT_FALSE(sockets.StartSock(answered));
    EXPECT_TRUE(events.Becomes(answered, "C"));
    EXPECT_EQ(sockets.Send(answered, AsBytes("now")), 3);
    // A refusal may show at once as a failed start or later as an X, and both are accepted.
    if (sockets.StartSock(refused)) {
        EXPECT_TRUE(events.Becomes(refused, "X"));
    }
    sockets.CloseSock(refused);
    sockets.CloseSock(unstarted);
    // The first left the count by connecting, the other two by being closed, whether started or
    // not.
    EXPECT_EQ(sockets.PendingConnectCount(), 0);
    EXPECT_FALSE(sockets.CreateTcpListen(kListener.port));
}

TEST_F(Sockets, AUdpSocketHearsOnlyItsPeer) {
    const Socket peer = BoundUdp();
    const ConnId id = sockets.CreateUdp(peer.LocalEndpoint(), UdpUse::Plain).value();
    ASSERT_TRUE(sockets.StartSock(id));
    // Two parts, one datagram: the peer gets the 4 bytes in a single receive.
    EXPECT_EQ(sockets.Send(id, AsBytes("pi"), AsBytes("ng")), 4);

    Bytes buffer(100);
    Endpoint server;
    ASSERT_TRUE(WaitUntil([&] { return peer.ReceiveFrom(buffer, server).count == 4; }));
    // Sent before the peer's answer and to the same port. Had it been taken, the data below would
    // not be "pong" alone.
    BoundUdp().SendTo(AsBytes("stranger"), server);
    peer.SendTo(AsBytes("pong"), server);
    ASSERT_TRUE(events.Becomes(id, "CD"));
    EXPECT_EQ(AsText(events.Of(id).data), "pong");

    AdvanceClock(60s);
    EXPECT_TRUE(events.Becomes(id, "CDX"));
}

TEST_F(Sockets, ReliableUdpRunsOverRealSockets) {
    const Endpoint answerer{platform::kLoopback, 5201};
    const ConnId listenId = sockets.CreateUdpListen(answerer.port, UdpUse::Reliable).value();
    ASSERT_TRUE(sockets.StartSock(listenId));
    EventLog answererEvents([this] { return transport.PollEvents(); });

    CNetworkInterface network;
    network.Init();
    EventLog openerEvents([&] { return network.Tudp().PollEvents(); });
    const ConnKey key{answerer, network.CreateUdp(answerer, UdpUse::Reliable).value()};
    ASSERT_TRUE(network.Tudp().Connect(key));
    ASSERT_TRUE(network.StartSock(key.id));
    ASSERT_TRUE(network.WakeEvent().WaitFor(kPatience));
    ASSERT_TRUE(openerEvents.Becomes(key.id, "C"));

    const Bytes message = test::Noise(5000);
    EXPECT_EQ(network.Tudp().Send(key, message), 5000);
    // Only time makes acknowledgements due; the steps are too small to add up to a silence.
    EXPECT_TRUE(WaitUntil([&] {
        clock.Advance(1ms);
        return network.Tudp().UnsentBytes(key) == 0;
    }));
    // Read once without a wait: the unsent count falls to 0 through acknowledgements, so the
    // answerer has the whole message by now.
    EXPECT_EQ(answererEvents.Of(listenId).data, message);
    network.Tudp().Close(key);
    EXPECT_TRUE(answererEvents.Becomes(listenId, "ADX"));
    // Reliable traffic is reported by the transport, so the interface's own queue stays empty.
    EXPECT_TRUE(network.PopEvents().empty());
}

}  // namespace
}  // namespace vantrel
