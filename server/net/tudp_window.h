// The two ends of a reliable-UDP stream: the segments that wait for their acknowledgement, and those
// that arrived ahead of their turn. Their connection's lock guards both; the early segments are kept in
// a store that the connections of a transport share, which has a lock of its own.
#pragma once

#include <deque>
#include <functional>
#include <memory>

#include "platform/clock.h"
#include "server/net/tudp_datagram.h"
#include "server/net/tudp_early.h"

namespace vantrel {

class CSliderWnd {
public:
    using Transmit = std::function<void(ByteSpan datagram)>;

    explicit CSliderWnd(Transmit transmit) : transmit_(std::move(transmit)) {}

    // Sends it at once if the congestion window has room.
    void Add(const TudpDatagram& datagram);
    void OnAck(std::uint32_t acknowledgement);
    // Sends the oldest segment when it is due. False when that is an opening request that has had
    // all its tries.
    bool Tick();
    // The congestion state stays as it is.
    void Clear();

    std::size_t UnacknowledgedBytes() const { return payloadBytes_; }
    // What the segments that wait take in memory: a bare acknowledgement of five bytes costs as much
    // to keep as an early segment does.
    std::size_t HeldBytes() const { return payloadBytes_ + segments_.size() * EarlySegments::kSegmentCost; }

private:
    struct TudpSegment {
        Bytes datagram;
        std::uint32_t sequence = 0;
        bool opening = false;
        platform::Tick sentAt = 0;
        std::uint32_t transmissions = 0;
    };

    void Send(TudpSegment& segment);

    const Transmit transmit_;
    std::deque<TudpSegment> segments_;
    std::size_t payloadBytes_ = 0;
    std::uint64_t cwnd_ = 1;
    std::uint64_t inflight_ = 0;
    std::uint64_t ssthresh_ = 64;
};

class ReorderBuffer {
public:
    // Segments further ahead, beyond this many, or past this many bytes held, are dropped and left to
    // be sent again. So are the oldest of all connections when the store that they share is full.
    static constexpr std::int32_t kMaxDistance = 4 << 20;
    static constexpr std::size_t kMaxSegments = EarlySegments::Limits{}.ownerSegments;
    static constexpr std::size_t kMaxEarlyBytes = EarlySegments::Limits{}.ownerBytes;

    // Without a store it has one of its own.
    explicit ReorderBuffer(std::uint32_t firstOffset = 0, std::shared_ptr<EarlySegments> store = nullptr);
    ~ReorderBuffer();
    ReorderBuffer(const ReorderBuffer&) = delete;
    ReorderBuffer& operator=(const ReorderBuffer&) = delete;

    // Forgets the early segments, and expects this offset next.
    void Restart(std::uint32_t firstOffset);

    // The offset of the next byte that is expected.
    std::uint32_t RecvOffset() const { return static_cast<std::uint32_t>(next_); }

    // The bytes that this segment makes ready, its own first; none when it is early or a duplicate.
    Bytes Accept(std::uint32_t sequence, ByteSpan payload);
    std::size_t EarlyBytes() const { return store_->PayloadBytes(owner_); }

private:
    const std::shared_ptr<EarlySegments> store_;
    const EarlySegments::Owner owner_;
    // Counted without wrapping, which keeps the store in stream order.
    std::uint64_t next_;
};

}  // namespace vantrel
