// One request of the HTTP agent: what is sent, and what becomes of the reply. It knows no socket and
// has no lock; the agent's lock guards it.
#pragma once

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/file.h"
#include "server/msg/agent_http.h"

namespace vantrel {

enum class AgentRequestKind {
    Forwarded = 1,  // a browser's request, whose body goes to a file
    RangeToMemory = 2,
    RangeToFile = 3,
    LinkServer = 4,
};

// The most bytes of a reply that are held while its head, or the link server's body, is incomplete.
inline constexpr std::size_t kAgentBufferSize = 66560;

struct AgentOrder {
    AgentRequestKind kind = AgentRequestKind::Forwarded;
    // The link server has to echo it.
    RequestKey key;
    // The server and the caller's connection id. A forwarded request has an offset, but no length.
    HttpRangeRequest range;
    std::string url;
    std::string requestText;
    std::string filePath;
    // For a query, the request that it is about.
    std::optional<RequestKey> linkKey;
};

// What the agent has to do after a request has taken some bytes.
struct AgentProgress {
    std::vector<AgentNotice> notices;
    std::size_t storedBytes = 0;
    bool askLinkServer = false;
    bool closeConnection = false;
};

class CAgentInfo {
public:
    explicit CAgentInfo(AgentOrder order) : order_(std::move(order)) {}

    const AgentOrder& Order() const { return order_; }

    AgentProgress OnData(ByteSpan bytes);
    // The connection is gone, which settles a reply that was still being collected.
    void OnEnd();
    // Makes ready for the reply to come again from its start.
    void Rewind();
    // Closes the file. The first call gives the notice of what the file holds, where one is due.
    std::optional<AgentNotice> Finish(bool abandoned);

    AgentRead ReadData(MutableByteSpan buffer, std::uint32_t offset) const;
    // 0 until the reply has begun.
    std::uint32_t ContentLength() const { return contentLength_; }
    std::uint32_t Received() const { return received_; }
    bool IsComplete() const { return contentLength_ != 0 && received_ == contentLength_; }
    const Bytes& RawReply() const { return rawReply_; }

private:
    enum class Phase { Head, FirstBodyBytes, Body, RawReply, Over };

    // Each of these returns false when the connection is no longer needed.
    bool TakeHead(AgentProgress& progress);
    bool TakeBody(ByteSpan body, AgentProgress& progress);
    bool TakeRawReply();
    bool StoreInFile(ByteSpan body, AgentProgress& progress);
    bool StoreRange(ByteSpan body, AgentProgress& progress);
    bool TakeLinkReply(ByteSpan body, AgentProgress& progress);

    bool Accepts(const ReplyHead& head) const;
    void KeepRawReply();

    const AgentOrder order_;
    Phase phase_ = Phase::Head;
    // The reply from its first byte on, until it is known to be content.
    Bytes replyStart_;
    std::size_t headSize_ = 0;
    std::size_t rawReplySize_ = 0;
    Bytes rawReply_;

    std::uint32_t contentLength_ = 0;
    std::uint32_t received_ = 0;
    platform::File file_;
    Bytes memory_;
    bool finished_ = false;
};

}  // namespace vantrel
