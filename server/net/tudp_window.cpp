/*
 * Sends one stream and reassembles the other. CSliderWnd queues encoded segments in the order they
 * are added: Add sends at once while the window has room, OnAck releases from the front, and Tick
 * sends the front segment when its time-out has passed. ReorderBuffer delivers the segment whose
 * turn it is, with early ones that follow on, and leaves the others in the store.
 */
#include "server/net/tudp_window.h"

#include <algorithm>

namespace vantrel {
namespace {

constexpr std::uint32_t kOpeningTimeoutMs = 2500;
constexpr std::uint32_t kOpeningTransmissions = 6;
// The time-out of a data segment grows by this with each transmission.
constexpr std::uint32_t kBackOffMs = 800;
// Datagrams this short are requests that everything else waits for, and cheap to send twice.
constexpr std::size_t kShortDatagram = 68;

// A peer's handshake, which the layer above recognises only in an event of its own.
constexpr std::size_t kHandshakeSize = 68;

}  // namespace

void CSliderWnd::Add(const TudpDatagram& datagram) {
    segments_.push_back({.datagram = EncodeTudpDatagram(datagram),
                         .sequence = datagram.sequence,
                         .opening = datagram.type == TUDP_CONNECT});
    payloadBytes_ += datagram.payload.size();
    if (inflight_ < cwnd_) {
        ++inflight_;
        Send(segments_.back());
    }
}

void CSliderWnd::OnAck(std::uint32_t acknowledgement) {
    // The signed distance holds across the wrap: 0xFFFFFF00 lies 512 before 0x100 and is released.
    while (!segments_.empty() && StreamDistance(segments_.front().sequence, acknowledgement) < 0) {
        // A segment that Tick sends first is not counted in flight, so the count can reach zero
        // before the queue is empty.
        inflight_ -= inflight_ > 0 ? 1 : 0;
        payloadBytes_ -= segments_.front().datagram.size() - kTudpHeadSize;
        segments_.pop_front();
    }
    cwnd_ = cwnd_ < ssthresh_ ? cwnd_ * 2 : cwnd_ + 1;
}

bool CSliderWnd::Tick() {
    if (segments_.empty()) {
        return true;
    }
    TudpSegment& front = segments_.front();
    // A data segment that Add left unsent has no transmissions, so its time-out is 0 and it goes
    // out on the first pass that finds it at the front. Later waits are 800, 1600 and 2400 ms.
    const std::uint32_t timeout = front.opening ? kOpeningTimeoutMs : front.transmissions * kBackOffMs;
    if (platform::MillisecondsSince(front.sentAt) < timeout) {
        return true;
    }
    if (front.opening && front.transmissions >= kOpeningTransmissions) {
        return false;
    }
    // The first resend leaves the window alone; at the second, a window of 64 sets the threshold
    // to 32 and restarts at 1.
    if (front.transmissions > 1) {
        ssthresh_ = std::max<std::uint64_t>((cwnd_ + 1) / 2, 2);
        cwnd_ = 1;
    }
    if (!front.opening && front.datagram.size() <= kShortDatagram) {
        transmit_(front.datagram);
    }
    Send(front);
    return true;
}

void CSliderWnd::Clear() {
    segments_.clear();
    payloadBytes_ = 0;
}

void CSliderWnd::Send(TudpSegment& segment) {
    transmit_(segment.datagram);
    ++segment.transmissions;
    segment.sentAt = platform::TickCount();
}

ReorderBuffer::ReorderBuffer(std::uint32_t firstOffset, std::shared_ptr<EarlySegments> store)
    : store_(store ? std::move(store) : std::make_shared<EarlySegments>()),
      owner_(store_->NewOwner()),
      next_(firstOffset) {}

ReorderBuffer::~ReorderBuffer() {
    store_->Forget(owner_);
}

void ReorderBuffer::Restart(std::uint32_t firstOffset) {
    store_->Forget(owner_);
    next_ = firstOffset;
}

Bytes ReorderBuffer::Accept(std::uint32_t sequence, ByteSpan payload) {
    const std::int32_t distance = StreamDistance(sequence, RecvOffset());
    if (distance != 0) {
        if (distance > 0 && distance <= kMaxDistance) {
            // With 4294967290 expected, sequence 4 is 10 ahead and is kept at 4294967300, so it
            // still sorts after what precedes it.
            store_->Keep(owner_, next_ + static_cast<std::uint64_t>(distance), payload);
        }
        return {};
    }

    Bytes ready = ToBytes(payload);
    next_ += payload.size();
    if (payload.size() == kHandshakeSize) {
        return ready;
    }
    while (const auto early = store_->TakeFirstUpTo(owner_, next_)) {
        // One that lies behind was sent again and delivered while it waited here.
        if (early->offset == next_) {
            AppendBytes(ready, early->payload);
            next_ += early->payload.size();
        }
    }
    return ready;
}

}  // namespace vantrel
