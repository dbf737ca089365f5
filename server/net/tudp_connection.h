// One reliable-UDP connection: its opening exchange, its two streams and its time-outs.
//
// Any thread may call it. Its lock is held while it sends a datagram or pushes an event.
#pragma once

#include <atomic>
#include <mutex>

#include "server/net/fragment_pool.h"
#include "server/net/send_budget.h"
#include "server/net/tudp_window.h"
#include "server/util/ref_counted.h"

namespace vantrel {

enum TudpState { TUDP_IDLE, TUDP_CONNECT_RECEIVED, TUDP_CONNECT_SENT, TUDP_ESTABLISHED, TUDP_CLOSED };

class CConnection final : public RefCountedObject {
public:
    // What waits for its acknowledgement counts in `budget`.
    CConnection(const ConnKey& key, CFragmentPool& events, CSliderWnd::Transmit transmit,
                std::shared_ptr<EarlySegments> early, SendBudget& budget = GetSendBudget());
    ~CConnection() override;

    void Connect();
    // `bytes` has passed HasTudpLength.
    void OnSegment(ByteSpan bytes);
    int Send(ByteSpan data);
    void Tick();
    // Tells the peer and ends the connection, without an event.
    void Close();

    bool IsClosed() const { return state_ == TUDP_CLOSED; }
    std::size_t UnsentBytes();

private:
    // The callers of these hold the lock.
    void OnConnectRequest();
    void OnConnectReply();
    void OnAck(const TudpDatagram& datagram);
    void OnData(const TudpDatagram& datagram);
    void Establish(SockEventKind event);
    void SendOnce(TudpType type, std::uint32_t sequence, std::uint32_t acknowledgement) const;
    void Fail();
    void Reset();
    void NoteUnsent();

    const ConnKey key_;
    CFragmentPool& events_;
    const CSliderWnd::Transmit transmit_;
    SendBudget& budget_;

    std::mutex mutex_;
    std::atomic<TudpState> state_ = TUDP_IDLE;
    CSliderWnd window_{transmit_};
    // What of the window counts in the budget now.
    std::int64_t counted_ = 0;
    ReorderBuffer received_;
    std::uint32_t sendOffset_ = 0;
    platform::Tick lastAckTime_ = platform::TickCount();
    platform::Tick lastReceiveTime_ = platform::TickCount();
    bool ackPending_ = false;
};

}  // namespace vantrel
