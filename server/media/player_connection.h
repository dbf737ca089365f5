// One client of the player port: its request, the reply, and the stream that may follow.
// It belongs to its server's thread. Only BindRequestToTask may come from another, and the one field
// that it touches has a lock of its own, under which nothing is called.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "server/admin/access_rules.h"
#include "server/msg/http_agent.h"
#include "server/msg/tracker_interface.h"
#include "server/net/send_queue.h"
#include "server/net/socket_loop.h"
#include "server/task/task_mgr.h"

namespace vantrel {

struct PlayerServices {
    CTaskMgr& tasks;
    CHttpAgentInterface& agent;
    CTrackerInterface& tracker;
    IpRules& ipRules;
    DomainRules& domainRules;
};

// What a connection is doing; the table in player_connection.cpp gives every move. Bytes that the socket
// has not taken, of a reply or of the stream, go before anything else: while they wait the client is not
// read from and the stream is not read either.
enum class ConnectionState {
    Idle,       // no stream and nothing unsent: it waits for a request, or for the client to close
    Replying,   // a reply that the socket has not all taken; the connection stays
    Closing,    // the last reply; the connection ends once it has gone
    Streaming,  // each run of the paced sender sends the next chunk
    Blocked,    // a stream with bytes that the socket has not taken, which the sender passes over
    Finished,   // its server lets it go
};

enum class ConnectionEvent {
    Replied,        // a reply, after which the connection stays
    RepliedLast,    // a reply, after which it ends
    StreamStarted,  // the head of a stream, or a stream of the agent's, which has none
    SocketFull,     // the socket took only part of a chunk
    Drained,        // the socket has taken everything that waited
    Ended,          // the client closed, the socket failed, or the stream ended or stalled
};

class PlayerConnection {
public:
    PlayerConnection(const PlayerServices& services, AcceptedClient client);
    PlayerConnection(const PlayerConnection&) = delete;
    PlayerConnection& operator=(const PlayerConnection&) = delete;
    ~PlayerConnection();

    Ipv4Address Address() const { return client_.remote.address; }
    // The paced sender has work for it. A blocked stream waits for its socket instead.
    bool WantsNextChunk() const { return state_ == ConnectionState::Streaming; }
    bool IsFinished() const { return state_ == ConnectionState::Finished; }

    platform::PollItem Item() const;
    // After every wait, whether or not the item was ready.
    void Serve(const platform::PollItem& item);
    // Reads at most one buffer of the stream and sends it; what the socket does not take waits for the
    // socket to be writable. Returns the bytes taken from the stream.
    std::size_t SendNext(MutableByteSpan buffer);

    // False unless the client waits for the agent's request of that key.
    bool BindRequestToTask(const RequestKey& key, const InfoHash& task);

private:
    struct Source {
        std::optional<InfoHash> task;
        std::optional<RequestKey> agentRequest;
    };

    // False when the client has closed its side.
    bool Receive();
    void Answer(std::string_view request);
    void AnswerPlayer(std::string_view request);
    void AnswerMediaRequest(std::string_view request);
    // `kind` is Replied, RepliedLast or StreamStarted.
    void Reply(ByteSpan reply, ConnectionEvent kind);
    void Move(ConnectionEvent event);
    bool HasUnsent() const { return !unsent_.Empty() || !streamRest_.empty(); }
    void Flush();

    Source GetSource() const;
    // Replaces the source, and drops what the old one left unsent. The event that follows moves the state.
    void SetStream(const Source& source, std::uint64_t position = 0);
    // Nothing at the end of the data, and 0 while the next bytes are not there.
    std::optional<std::size_t> ReadNext(const Source& source, MutableByteSpan buffer) const;

    const PlayerServices& services_;
    const AcceptedClient client_;

    ConnectionState state_ = ConnectionState::Idle;
    std::string request_;
    platform::Tick requestStart_ = 0;
    // Of replies. A new answer replaces the stream, and with it the rest of its chunk, so the two never
    // wait together.
    SendQueue unsent_;
    // What the socket did not take of the last chunk read. At most one chunk, so a paused player holds
    // no more than that.
    Bytes streamRest_;

    // Of the next byte to read for the stream.
    std::uint64_t position_ = 0;
    platform::Tick lastActivity_ = platform::TickCount();

    mutable std::mutex sourceMutex_;
    Source source_;
};

}  // namespace vantrel
