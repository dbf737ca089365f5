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

class PlayerConnection {
public:
    PlayerConnection(const PlayerServices& services, AcceptedClient client);
    PlayerConnection(const PlayerConnection&) = delete;
    PlayerConnection& operator=(const PlayerConnection&) = delete;
    ~PlayerConnection();

    Ipv4Address Address() const { return client_.remote.address; }
    bool IsStreaming() const { return position_.has_value(); }
    // Nothing more will be done for it, and its server lets it go.
    bool IsFinished() const { return finished_; }

    platform::PollItem Item() const;
    // After every wait, whether or not the item was ready.
    void Serve(const platform::PollItem& item);
    // Sends at most one buffer of the stream, and returns the bytes that went out.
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
    void Reply(ByteSpan reply, bool thenClose);

    Source GetSource() const;
    // Without a position there is no stream.
    void SetStream(const Source& source, std::optional<std::uint64_t> position);
    // Nothing at the end of the data, and 0 while the next bytes are not there.
    std::optional<std::size_t> ReadNext(const Source& source, MutableByteSpan buffer) const;

    const PlayerServices& services_;
    const AcceptedClient client_;

    std::string request_;
    platform::Tick requestStart_ = 0;
    SendQueue unsent_;
    bool closeWhenSent_ = false;
    bool finished_ = false;

    std::optional<std::uint64_t> position_;
    platform::Tick lastActivity_ = platform::TickCount();

    mutable std::mutex sourceMutex_;
    Source source_;
};

}  // namespace vantrel
