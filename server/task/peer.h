// A remote party with which one task exchanges pieces, and the group of a task's peers.
//
// Any thread may call these. Lock order: the group's lock, then a peer's; nothing is taken under that.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "common/piece_layout.h"
#include "common/task_records.h"
#include "server/task/peer_identity.h"
#include "server/task/read_ahead.h"
#include "server/task/traffic.h"
#include "server/util/ref_map.h"

namespace vantrel {

enum PeerState : std::uint8_t {
    PEER_STATE_NEW = 0,
    PEER_STATE_HANDSHAKE_SENT = 1,
    PEER_STATE_READY = 2,  // blocks may be asked for
    PEER_STATE_BUSY = 3,   // both request slots are in use, the metainfo is awaited, or we are choked
};

// How a peer came to be connected.
struct PeerOrigin {
    bool outgoing = false;
    std::uint8_t natType = 0;
    TransportKind transport = TRANSPORT_TCP;
};

class CPeer : public RefCountedObject {
public:
    static constexpr int kRequestSlots = 2;

    CPeer(const ConnKey& key, const PeerOrigin& origin, const std::optional<PeerId>& id);

    const ConnKey& Key() const { return key_; }
    const PeerOrigin& Origin() const { return origin_; }

    PeerIdentity Identity() const;
    PeerKind Kind() const { return Identity().kind; }
    void SetPeerId(const PeerId& id);
    void SetKind(PeerKind kind);

    PeerState State() const { return state_; }
    void SetState(PeerState state) { state_ = state; }

    // True the first time only: we never choke a peer again, so once told that it may ask, it knows.
    bool TakeUnchokeToSend() { return !unchokeSent_.exchange(true); }
    // The same for the bitfield: what we gain later it learns piece by piece from our haves.
    bool BitfieldSent() const { return bitfieldSent_; }
    bool TakeBitfieldToSend() { return !bitfieldSent_.exchange(true); }
    // And for our interest, which we never take back.
    bool TakeInterestToSend() { return !interestSent_.exchange(true); }

    PieceBitfield Bitfield() const;
    void SetBitfield(PieceBitfield bitfield);
    // For a peer that has none yet, which then is ready; false for any other.
    bool InitBitfield(PieceBitfield bitfield);
    void SetHave(std::uint32_t index);
    bool HasPiece(std::uint32_t index) const;
    // Whether it is to be told that we have the piece.
    bool NeedsHave(std::uint32_t index) const;

    // Taking the last slot makes the peer busy, and freeing one makes it ready.
    void RecordRequest(const BlockRange& request);
    bool ForgetRequest(std::uint32_t index, std::uint32_t begin);
    std::vector<BlockRange> OutstandingRequests() const;
    int GetOutstandingCount() const;
    // Frees the slots whose requests are older than `timeout` says for their piece; true when any was.
    bool ExpireRequests(const std::function<std::uint32_t(std::uint32_t index)>& timeout);

    ReadAheadBlock& ReadAhead() { return readAhead_; }
    PeerStatusRecord Status() const;

private:
    friend class CPeerGroup;

    struct Slot {
        BlockRange request;
        platform::Tick sent = 0;
    };
    struct Traffic {
        std::atomic<std::uint64_t> total = 0;
        RateWindow window;
    };

    const ConnKey key_;
    const PeerOrigin origin_;
    const platform::Tick added_ = platform::TickCount();
    std::atomic<PeerState> state_ = PEER_STATE_NEW;
    std::atomic<bool> unchokeSent_ = false;
    std::atomic<bool> bitfieldSent_ = false;
    std::atomic<bool> interestSent_ = false;
    Traffic downloaded_;
    Traffic uploaded_;
    ReadAheadBlock readAhead_;

    mutable std::mutex mutex_;
    PeerIdentity identity_;
    PieceBitfield bitfield_;
    std::vector<Slot> slots_;
};

// Also keeps the task's rates, which are the sums of its present peers' rates.
class CPeerGroup {
public:
    // Takes the place of a peer that has the same key.
    void AddPeer(const ConnKey& key, const PeerOrigin& origin, const std::optional<PeerId>& id);
    bool RemovePeer(const ConnKey& key);

    // Each gives null when there is no such peer.
    RefPtr<CPeer> FindPeer(const ConnKey& key) const { return peers_.Find(key); }
    RefPtr<CPeer> FindPeerIf(const PeerIdAddress& address) const;
    RefPtr<CPeer> FindPeerByAddress(const Endpoint& remote) const;

    std::size_t Count() const { return peers_.Count(); }
    std::vector<RefPtr<CPeer>> Snapshot() const { return peers_.Snapshot(); }

    // A negative count takes an expired sample off the rate. An unknown peer counts for nothing.
    void AddDownloadedBytes(const ConnKey& key, std::int32_t bytes);
    void AddUploadedBytes(const ConnKey& key, std::int32_t bytes);
    std::uint32_t DownloadRate() const { return downloadWindow_.Rate(); }
    std::uint32_t UploadRate() const { return uploadWindow_.Rate(); }

    // In a group of `limit` peers or more, removes the foreign clients that have sent nothing in
    // their first `timeoutSeconds`, and returns their connections.
    std::vector<ConnKey> PurgeIdlePeers(std::uint32_t timeoutSeconds, std::size_t limit);

private:
    void CountTraffic(const ConnKey& key, CPeer::Traffic CPeer::*direction, RateWindow& sum,
                      std::int32_t bytes);
    bool Retire(const RefPtr<CPeer>& peer);

    RefMap<ConnKey, CPeer> peers_;
    // Keeps bytes from being counted for a peer just as its share is taken off the sums. Taken first.
    std::mutex trafficMutex_;
    RateWindow downloadWindow_;
    RateWindow uploadWindow_;
};

}  // namespace vantrel
