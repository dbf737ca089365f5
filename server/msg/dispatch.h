// The dispatchers: each knows the framing of one protocol family, cuts messages out of the bytes
// received and frames those to be sent. They have no state and touch no socket, so any thread may
// call them.
#pragma once

#include <deque>
#include <optional>
#include <vector>

#include "server/msg/envelope.h"
#include "server/msg/wire_message.h"

namespace vantrel {

enum DispatcherKind : std::uint8_t {
    DISPATCH_NONE = 0,  // not classified yet
    DISPATCH_ZELK_HTTP = 1,
    DISPATCH_ZELK = 2,
    DISPATCH_BT = 3,
    DISPATCH_TARVO = 4,
    DISPATCH_BT_HTTP_TRACKER = 6,
    DISPATCH_BT_UDP_TRACKER = 7,
};

// What one socket event yields, until it has been handled. Messages stay in the connection's buffer;
// only the bytes of notices are kept here.
class CDataPool {
public:
    void Push(const DataPoolRecord& record) { records_.push_back(record); }
    // Makes a notice of `record`.
    void PushNotice(DataPoolRecord record, PeerMsgId id, ByteSpan payload);
    const std::vector<DataPoolRecord>& Records() const { return records_; }
    void Clear();

    // Numbers the batches in which the events are taken.
    void BeginBatch() { ++batch_; }
    std::uint64_t Batch() const { return batch_; }

private:
    std::uint64_t batch_ = 0;
    std::vector<DataPoolRecord> records_;
    std::deque<Bytes> notices_;
};

// A connection's buffered bytes while a dispatcher works through them.
struct InboundStream {
    ConnKey key;
    TransportKind transport = TRANSPORT_TCP;
    bool handshakeTaken = false;
    // What has not been taken yet. Envelopes are unwrapped in place.
    MutableByteSpan rest;
    // Nothing more can be made of this connection.
    bool broken = false;

    ByteSpan Take(std::size_t count) { return std::exchange(rest, rest.subspan(count)).first(count); }
};

// As it stands, the dispatcher of connections that are not classified yet.
class CDispatch {
public:
    virtual ~CDispatch() = default;

    // Takes every whole message off the front of the stream.
    virtual void Parse(InboundStream&, CDataPool&) const {}
    virtual void OnConnected(const InboundStream& stream, CDataPool& pool) const;
    void OnClosed(const InboundStream& stream, CDataPool& pool) const;

    // The message `head` + `body` as it goes to `remote`; nothing when it cannot be sent.
    virtual std::optional<WireBytes> Frame(Endpoint remote, ByteSpan head, ByteSpan body) const;

protected:
    virtual WireFamily Family() const { return WIRE_PEER; }
    DataPoolRecord RecordOf(const InboundStream& stream, ByteSpan message = {}) const;
    void PushFlagNotice(const InboundStream& stream, CDataPool& pool, PeerMsgId id) const;
};

const CDispatch& GetDispatcher(DispatcherKind kind);

// Every opening is recognised within this many bytes (the tunnel's head is the longest). A connection
// that has sent more without being classified never will be.
inline constexpr std::size_t kMaxOpeningSize = 8192;

// The family of an incoming connection, from everything it has sent so far.
DispatcherKind ClassifyConnection(ByteSpan received, bool reliableUdp);
// A peer that greeted in the clear may go on in envelopes or in the tunnel. DISPATCH_BT when the bytes
// that the plain framing could not parse are neither.
DispatcherKind ReclassifyConnection(ByteSpan unparsed);

}  // namespace vantrel
