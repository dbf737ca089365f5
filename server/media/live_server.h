// The live port, on which a player asks for a channel and gets its pieces as one endless reply.
// Start and Stop belong to one thread; everything else is the loop's own, so there is no lock.
#pragma once

#include <list>

#include "server/media/channel_mgr_interface.h"
#include "server/media/live_request.h"
#include "server/net/send_queue.h"
#include "server/net/socket_loop.h"

namespace vantrel {

inline constexpr std::uint16_t kLivePort = 18780;

class CHttpServer2 {
public:
    // When every place is taken, a newcomer takes the place of a connection of the address that holds
    // the most, so that one address cannot keep the others out. It does only while that address would
    // still hold as many as the newcomer's: a lone player is never pushed out, and viewers behind one
    // address lose nothing to each other.
    static constexpr std::size_t kMaxPlayers = 63;
    // A connection that has not asked for a channel this long after it came is closed, so that
    // strangers who send nothing cannot hold the places. One that plays has no time limit.
    static constexpr std::uint32_t kAskWithinMs = 10000;
    // A player whose socket takes nothing of what waits for it this long is closed, as the player port
    // closes a stalled stream, or 63 clients that never read would keep everyone else out. One that
    // reads, or that has caught up with its channel, keeps its place.
    static constexpr std::uint32_t kTakeWithinMs = 30000;

    explicit CHttpServer2(CChannelMgrInterface& channels) : channels_(channels) {}
    ~CHttpServer2() { Stop(); }

    // False, logged, when the port is taken or its thread cannot be made.
    bool Start();
    void Stop();

private:
    struct CHttpPlayer {
        ~CHttpPlayer() { LeaveChannel(); }
        void LeaveChannel();

        // Queues what the socket cannot take at once and counts what it takes. False when it has failed.
        bool Send(ByteSpan head, ByteSpan body = {});
        bool Flush();

        platform::Socket socket;
        Ipv4Address address;
        PlayerKey key = NewConnId();
        LiveRequestReader requests;
        // What the socket has not taken. No piece follows while there is any.
        SendQueue unsent;
        // Null until it has asked for one.
        RefPtr<CChannel> channel;
        platform::Tick connected = platform::TickCount();
        // When the socket last took bytes, or had nothing waiting for it.
        platform::Tick lastTaken = platform::TickCount();
        // All that the socket has taken, the head and any 501 page included.
        std::uint64_t taken = 0;
    };

    void RunPass();
    void Take(AcceptedClient client);
    // The player that gives way to a newcomer from `address` while every place is taken, or none.
    std::list<CHttpPlayer>::iterator GivingWayTo(Ipv4Address address);
    // Closes those that have let their time to ask pass, and gives the time until the next one does.
    std::chrono::milliseconds CloseThoseThatAskedNothing();
    // Each of these returns false when the connection is to be closed.
    bool Serve(CHttpPlayer& player, const platform::PollItem& ready);
    bool Play(CHttpPlayer& player, const InfoHash& hash);
    bool PushPiece(CHttpPlayer& player);

    CChannelMgrInterface& channels_;
    Listener listener_;
    std::list<CHttpPlayer> players_;
    platform::Tick lastTurn_ = 0;
    LoopThread loop_;
};

CHttpServer2& GetHttpServer2();

}  // namespace vantrel
