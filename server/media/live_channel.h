// One live stream that this server relays: its window, its peers, what has been asked of them, and
// how far each of its players has got.
//
// Any thread may call it. One lock guards it all, and nothing but the log is called under that lock.
// An operation on an unknown peer or player changes nothing.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <vector>

#include "server/media/live_peer.h"

namespace vantrel {

using PlayerKey = ConnId;

// The setting PeerType: a viewer's node carries one channel at a time, and a source fetches nothing.
inline constexpr std::uint8_t kPeerTypeViewer = 0;
inline constexpr std::uint8_t kPeerTypeSource = 1;

class CChannel final : public RefCountedObject {
public:
    explicit CChannel(const InfoHash& hash) : hash_(hash) {}

    const InfoHash& Hash() const { return hash_; }

    // ---- The window (live_channel.cpp)

    LiveBitmapAnnounce Announce() const;
    bool IsWindowFilling() const;
    std::optional<LivePiece> ReadPiece(PieceNumber number) const;
    // Records the peer's window and follows it, forward or into a newer generation.
    void OnPeerBitmap(const ConnKey& conn, const LiveBitmapAnnounce& announced);
    // For a source inside this process. False for a piece that is old or present already.
    bool WriteSourcePiece(PieceNumber number, std::span<const std::byte, kLivePieceSize> data,
                          std::int32_t generation);
    // True once for each change of the window, when enough time has passed since it was last true.
    bool TakeDueAnnouncement();

    // ---- Requests

    // The next piece to ask this peer for, which is then pending at it.
    std::optional<PieceNumber> AddRequest(const ConnKey& conn);
    // Settles the request, with the piece or without; a piece that did not come may be asked for
    // again. False, and nothing changes, unless this peer was asked for it.
    bool RemoveRequest(const ConnKey& conn, PieceNumber number, const std::optional<LivePiece>& piece);
    void ExpireRequests();

    // ---- Peers

    // False once the channel has ended.
    bool AddPeer(const ConnKey& conn, const PeerOrigin& origin, const PeerId& id);
    void RemovePeer(const ConnKey& conn);
    // Ends the channel: it drops its peers and takes no more. The caller closes their connections.
    std::vector<ConnKey> DisconnectAll();
    std::optional<LivePeerState> GetPeerState(const ConnKey& conn);
    void SetPeerState(const ConnKey& conn, LivePeerState state);
    void SetPeerId(const ConnKey& conn, const PeerId& id);
    bool SetPeerBitmap(const ConnKey& conn, const LiveBitmap& map);
    bool HasPeerWithIdAddress(const PeerIdAddress& address) const;
    bool HasPeerAt(Endpoint remote) const;
    // The connections of the peers that have got at least as far as `state`.
    std::vector<ConnKey> Peers(LivePeerState state = LivePeerState::New) const;

    void AddDownloadBytes(const ConnKey& conn, std::int32_t bytes);
    void AddUploadBytes(const ConnKey& conn, std::int32_t bytes);
    void ListPeers(ByteBuffer& out) const;
    // The hash as text, then the upload rate, the download rate and the number of peers.
    void GetChannelInfo(ByteBuffer& out) const;

    // ---- Players (live_channel_players.cpp)

    // A player that is known begins anew.
    void AddPlayer(PlayerKey player);
    void RemovePlayer(PlayerKey player);
    bool HasPlayers() const;
    // The piece that the player is to get next, once it is here.
    std::optional<LivePiece> TakeNextPiece(PlayerKey player);
    // For a player inside this process: appends the next piece's number and, with true, its data.
    // Without the piece the calling thread rests for `pause`, or a quarter of it if the piece is skipped.
    bool SendNextPiece(PlayerKey player, ByteBuffer& out, std::chrono::milliseconds pause);

private:
    struct Request {
        ConnKey conn;
        platform::Tick sent = 0;
    };
    using Requests = std::map<PieceNumber, Request>;

    // A player's place in the stream.
    struct CVantrel {
        PieceNumber next = 0;  // 0 until it has started
        std::int32_t generation = 0;
    };

    // The callers of these hold the lock.
    bool IsRequestFrom(const ConnKey& conn, PieceNumber number) const;
    void BeginGeneration(PieceNumber start, std::int32_t generation);
    Requests::iterator Forget(Requests::iterator request);
    CVantrel* FindCursor(PlayerKey player);

    template <typename Change>
    bool ChangePeer(const ConnKey& conn, Change change) {
        const std::lock_guard lock(mutex_);
        CLivePeer* peer = peers_.FindPeer(conn);
        if (peer != nullptr) {
            change(*peer);
        }
        return peer != nullptr;
    }

    const InfoHash hash_;
    mutable std::mutex mutex_;
    LiveWindow window_;
    Requests requests_;
    CLivePeerGroup peers_;
    std::map<PlayerKey, CVantrel> players_;
    bool ended_ = false;
    bool windowChanged_ = false;
    platform::Tick lastAnnouncement_ = platform::TickCount();
};

}  // namespace vantrel
