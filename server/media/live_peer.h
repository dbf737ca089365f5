// The peers with which a live channel exchanges pieces. Neither class has a lock; the channel's lock
// guards both.
#pragma once

#include <map>
#include <vector>

#include "server/media/live_window.h"
#include "server/task/peer.h"

namespace vantrel {

enum class LivePeerState { New, HandshakeSent, Handshaken };

struct CLivePeer {
    static constexpr int kMaxPending = 4;

    struct Traffic {
        std::uint32_t total = 0;
        RateWindow window;
    };

    bool CanRequest() const { return pending < kMaxPending; }
    void AdjustPending(int change) { pending += change; }

    PeerOrigin origin;
    PeerIdentity identity;
    LivePeerState state = LivePeerState::New;
    LiveBitmapAnnounce announced;
    // Requests that it has neither answered nor let expire.
    int pending = 0;
    Traffic downloaded;
    Traffic uploaded;
};

// Also keeps the channel's rates, which are the sums of its present peers' rates.
class CLivePeerGroup {
public:
    // Takes the place of a peer that has the same key.
    void AddPeer(const ConnKey& conn, const PeerOrigin& origin, const PeerId& id);
    void RemovePeer(const ConnKey& conn);
    // Empties the group, and gives the connections that are now to be closed.
    std::vector<ConnKey> DisconnectAll();

    // Both are null when there is none. The second counts in key order.
    CLivePeer* FindPeer(const ConnKey& conn);
    CLivePeer* GetPeerAt(std::size_t index);
    const std::map<ConnKey, CLivePeer>& All() const { return peers_; }

    // A negative count takes an expired sample off the rate. An unknown peer counts for nothing.
    void AddDownloadBytes(const ConnKey& conn, std::int32_t bytes);
    void AddUploadBytes(const ConnKey& conn, std::int32_t bytes);
    std::uint32_t DownloadRate() const { return downloadWindow_.Rate(); }
    std::uint32_t UploadRate() const { return uploadWindow_.Rate(); }

    // A PeerStatusRecord for each.
    void ListPeers(ByteBuffer& out) const;

private:
    std::map<ConnKey, CLivePeer> peers_;
    RateWindow downloadWindow_;
    RateWindow uploadWindow_;
};

}  // namespace vantrel
