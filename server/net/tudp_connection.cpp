#include "server/net/tudp_connection.h"

#include <algorithm>

#include "server/net/network_interface.h"

namespace vantrel {
namespace {

constexpr std::uint32_t kSilenceTimeoutMs = 60'000;
constexpr std::uint32_t kAckDelayMs = 30;

template <typename Visitor>
void ForEachSlice(ByteSpan bytes, std::size_t sliceSize, Visitor visit) {
    for (std::size_t at = 0; at < bytes.size(); at += sliceSize) {
        visit(bytes.subspan(at, std::min(sliceSize, bytes.size() - at)));
    }
}

}  // namespace

CConnection::CConnection(const ConnKey& key, CFragmentPool& events, CSliderWnd::Transmit transmit,
                         std::shared_ptr<EarlySegments> early, SendBudget& budget)
    : key_(key),
      events_(events),
      transmit_(std::move(transmit)),
      budget_(budget),
      received_(0, std::move(early)) {}

CConnection::~CConnection() {
    budget_.Add(key_.remote.address, -counted_);
}

void CConnection::Connect() {
    const std::lock_guard lock(mutex_);
    if (state_ == TUDP_IDLE) {
        state_ = TUDP_CONNECT_SENT;
        window_.Add({.type = TUDP_CONNECT});
    }
}

void CConnection::OnSegment(ByteSpan bytes) {
    const std::optional<TudpDatagram> datagram = ParseTudpDatagram(bytes);
    const std::lock_guard lock(mutex_);
    if (IsClosed()) {
        return;
    }
    if (!datagram || datagram->payload.size() > kTudpMaxPayload) {
        Fail();
        return;
    }
    switch (datagram->type) {
        case TUDP_CONNECT:
            return OnConnectRequest();
        case TUDP_ACK:
            return OnAck(*datagram);
        case TUDP_CONNECT_REPLY:
            return OnConnectReply();
        case TUDP_DATA:
            return OnData(*datagram);
        case TUDP_RESET:
            return Fail();
    }
}

int CConnection::Send(ByteSpan data) {
    const std::lock_guard lock(mutex_);
    if (state_ != TUDP_ESTABLISHED) {
        return -1;
    }
    const std::size_t segments = (data.size() + kTudpMaxPayload - 1) / kTudpMaxPayload;
    if (window_.HeldBytes() + data.size() + segments * EarlySegments::kSegmentCost > kMaxUnsentBytes) {
        Fail();
        return -1;
    }
    ForEachSlice(data, kTudpMaxPayload, [this](ByteSpan payload) {
        window_.Add({sendOffset_, received_.RecvOffset(), TUDP_DATA, payload});
        sendOffset_ += static_cast<std::uint32_t>(payload.size());
    });
    NoteUnsent();
    return static_cast<int>(data.size());
}

void CConnection::Tick() {
    const std::lock_guard lock(mutex_);
    if (IsClosed()) {
        return;
    }
    if (platform::MillisecondsSince(lastReceiveTime_) >= kSilenceTimeoutMs || !window_.Tick()) {
        Fail();
        return;
    }
    if (state_ == TUDP_ESTABLISHED && ackPending_ &&
        platform::MillisecondsSince(lastAckTime_) >= kAckDelayMs) {
        lastAckTime_ = platform::TickCount();
        ackPending_ = false;
        SendOnce(TUDP_ACK, sendOffset_, received_.RecvOffset());
    }
}

void CConnection::Close() {
    const std::lock_guard lock(mutex_);
    if (!IsClosed()) {
        Reset();
    }
}

// With what keeping each segment costs, as the send budget is told, so that many small answers count
// what they hold.
std::size_t CConnection::UnsentBytes() {
    const std::lock_guard lock(mutex_);
    return window_.HeldBytes();
}

void CConnection::OnConnectRequest() {
    // The peer has started afresh, so the stream that the layer above knows is over.
    if (state_ == TUDP_ESTABLISHED) {
        events_.Push(key_, SOCK_EVENT_CLOSED);
        window_.Clear();
        NoteUnsent();
        received_.Restart(0);
        sendOffset_ = 0;
    }
    lastReceiveTime_ = platform::TickCount();
    state_ = TUDP_CONNECT_RECEIVED;
    SendOnce(TUDP_CONNECT_REPLY, 0, kTudpFirstOffset);
}

void CConnection::OnConnectReply() {
    // The first of these two states is that of both sides when they open at the same time.
    if (state_ == TUDP_CONNECT_RECEIVED || state_ == TUDP_CONNECT_SENT) {
        SendOnce(TUDP_ACK, 0, kTudpFirstOffset);
        Establish(SOCK_EVENT_CONNECTED);
    }
}

// Outside the opening exchange an acknowledgement does not count as a sign of life.
void CConnection::OnAck(const TudpDatagram& datagram) {
    if (state_ != TUDP_CONNECT_RECEIVED) {
        window_.OnAck(datagram.acknowledgement);
        NoteUnsent();
    } else if (datagram.sequence == 0 && datagram.acknowledgement == kTudpFirstOffset) {
        Establish(SOCK_EVENT_ACCEPTED);
    } else {
        Fail();
    }
}

// Only a segment that moves the stream on counts as a sign of life: a peer that sends nothing but
// duplicates, or segments ahead of a gap that it never fills, is silent.
void CConnection::OnData(const TudpDatagram& datagram) {
    // The opener's last word was lost, and its data say as much.
    if (state_ == TUDP_CONNECT_RECEIVED) {
        Establish(SOCK_EVENT_ACCEPTED);
    }
    if (state_ != TUDP_ESTABLISHED) {
        return;
    }
    // There is no holding a UDP sender back, so data that find no room are treated as lost. The
    // fault is ours, not the peer's.
    if (events_.IsCongested()) {
        lastReceiveTime_ = platform::TickCount();
        return;
    }
    ackPending_ = true;
    const Bytes ready = received_.Accept(datagram.sequence, datagram.payload);
    if (!ready.empty()) {
        lastReceiveTime_ = platform::TickCount();
    }
    ForEachSlice(ready, kMaxFragmentSize,
                 [this](ByteSpan slice) { events_.Push(key_, SOCK_EVENT_DATA, ToBytes(slice)); });
}

void CConnection::Establish(SockEventKind event) {
    lastReceiveTime_ = platform::TickCount();
    state_ = TUDP_ESTABLISHED;
    window_.Clear();
    NoteUnsent();
    sendOffset_ = kTudpFirstOffset;
    received_.Restart(kTudpFirstOffset);
    events_.Push(key_, event);
}

void CConnection::SendOnce(TudpType type, std::uint32_t sequence, std::uint32_t acknowledgement) const {
    transmit_(EncodeTudpDatagram({sequence, acknowledgement, type}));
}

void CConnection::Fail() {
    events_.Push(key_, SOCK_EVENT_CLOSED);
    Reset();
}

void CConnection::Reset() {
    SendOnce(TUDP_RESET, sendOffset_, received_.RecvOffset());
    state_ = TUDP_CLOSED;
    // Nothing is sent again on a closed connection.
    window_.Clear();
    NoteUnsent();
}

void CConnection::NoteUnsent() {
    const auto now = static_cast<std::int64_t>(window_.HeldBytes());
    budget_.Add(key_.remote.address, now - counted_);
    counted_ = now;
}

}  // namespace vantrel
