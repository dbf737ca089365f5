#include "server/media/live_channel.h"

#include <algorithm>

#include "server/util/log.h"
#include "server/util/settings.h"

namespace vantrel {
namespace {

constexpr std::uint32_t kRequestTimeoutMs = 5000;

// A source announces less often than a relay, and least once its stream is under way.
std::uint32_t AnnounceIntervalMs(PieceNumber newest) {
    constexpr PieceNumber kUnderWay = 1400;
    if (Settings().PeerType != kPeerTypeSource) {
        return 2000;
    }
    return newest < kUnderWay ? 5000 : 25'000;
}

}  // namespace

LiveBitmapAnnounce CChannel::Announce() const {
    const std::lock_guard lock(mutex_);
    return window_.Announce();
}

bool CChannel::IsWindowFilling() const {
    const std::lock_guard lock(mutex_);
    return window_.IsFilling();
}

std::optional<LivePiece> CChannel::ReadPiece(PieceNumber number) const {
    const std::lock_guard lock(mutex_);
    const LivePiece* piece = window_.ReadPiece(number);
    return piece != nullptr ? std::optional(*piece) : std::nullopt;
}

void CChannel::OnPeerBitmap(const ConnKey& conn, const LiveBitmapAnnounce& announced) {
    if (!IsUsableWindowStart(announced.start)) {
        return;
    }
    ChangePeer(conn, [&](CLivePeer& peer) {
        peer.announced = announced;
        if (announced.generation > window_.GetGeneration()) {
            LogMessage(LOG_INFO, "~~~~~~~~~~~~~UpdateBitField form %d to %d!!!\n", window_.GetGeneration(),
                       announced.generation);
            BeginGeneration(announced.start, announced.generation);
        } else if (announced.generation == window_.GetGeneration() && window_.Follow(announced.start)) {
            windowChanged_ = true;
        }
    });
}

bool CChannel::WriteSourcePiece(PieceNumber number, std::span<const std::byte, kLivePieceSize> data,
                                std::int32_t generation) {
    LivePiece piece{.digest = Sha1(data)};
    std::ranges::copy(data, piece.data.begin());

    const std::lock_guard lock(mutex_);
    if (!IsUsableWindowStart(number) || generation < window_.GetGeneration()) {
        return false;
    }
    if (generation > window_.GetGeneration()) {
        LogMessage(LOG_INFO, "~~~~~~~~~~~~ UpdateBitField form %d to %d by Source!!\n",
                   window_.GetGeneration(), generation);
        BeginGeneration(number, generation);
    }
    window_.MakeRoomFor(number);
    if (!window_.WritePiece(number, piece)) {
        return false;
    }
    windowChanged_ = true;
    LogMessage(LOG_TRACE, "@@@@@@@@@@@@@@@@ Source WritePiece:index:%d!!\n", number);
    return true;
}

bool CChannel::TakeDueAnnouncement() {
    const std::lock_guard lock(mutex_);
    if (!windowChanged_ ||
        platform::MillisecondsSince(lastAnnouncement_) <= AnnounceIntervalMs(window_.GetNewestPiece())) {
        return false;
    }
    windowChanged_ = false;
    lastAnnouncement_ = platform::TickCount();
    return true;
}

void CChannel::BeginGeneration(PieceNumber start, std::int32_t generation) {
    // A block does not say which generation it belongs to, so late answers must find no request.
    while (!requests_.empty()) {
        Forget(requests_.begin());
    }
    window_.Reset(start, generation);
    windowChanged_ = true;
}

std::optional<PieceNumber> CChannel::AddRequest(const ConnKey& conn) {
    std::optional<PieceNumber> number;
    ChangePeer(conn, [&](CLivePeer& peer) {
        number = peer.CanRequest() ? window_.PickRequest(peer.announced) : std::nullopt;
        if (number) {
            requests_[*number] = {conn, platform::TickCount()};
            peer.AdjustPending(+1);
        }
    });
    return number;
}

bool CChannel::IsRequestFrom(const ConnKey& conn, PieceNumber number) const {
    const auto request = requests_.find(number);
    return request != requests_.end() && request->second.conn == conn;
}

bool CChannel::RemoveRequest(const ConnKey& conn, PieceNumber number, const std::optional<LivePiece>& piece) {
    const std::lock_guard lock(mutex_);
    if (!IsRequestFrom(conn, number)) {
        return false;
    }
    Forget(requests_.find(number));
    if (piece && window_.WritePiece(number, *piece)) {
        windowChanged_ = true;
    }
    return true;
}

void CChannel::ExpireRequests() {
    const std::lock_guard lock(mutex_);
    for (auto request = requests_.begin(); request != requests_.end();) {
        const bool expired = platform::MillisecondsSince(request->second.sent) > kRequestTimeoutMs;
        request = expired ? Forget(request) : std::next(request);
    }
}

CChannel::Requests::iterator CChannel::Forget(Requests::iterator request) {
    window_.SetRequested(request->first, false);
    if (CLivePeer* peer = peers_.FindPeer(request->second.conn)) {
        peer->AdjustPending(-1);
    }
    return requests_.erase(request);
}

bool CChannel::AddPeer(const ConnKey& conn, const PeerOrigin& origin, const PeerId& id) {
    const std::lock_guard lock(mutex_);
    if (!ended_) {
        peers_.AddPeer(conn, origin, id);
    }
    return !ended_;
}

void CChannel::RemovePeer(const ConnKey& conn) {
    const std::lock_guard lock(mutex_);
    peers_.RemovePeer(conn);
}

std::vector<ConnKey> CChannel::DisconnectAll() {
    const std::lock_guard lock(mutex_);
    ended_ = true;
    return peers_.DisconnectAll();
}

std::optional<LivePeerState> CChannel::GetPeerState(const ConnKey& conn) {
    std::optional<LivePeerState> state;
    ChangePeer(conn, [&](const CLivePeer& peer) { state = peer.state; });
    return state;
}

void CChannel::SetPeerState(const ConnKey& conn, LivePeerState state) {
    ChangePeer(conn, [&](CLivePeer& peer) { peer.state = state; });
}

void CChannel::SetPeerId(const ConnKey& conn, const PeerId& id) {
    ChangePeer(conn, [&](CLivePeer& peer) { peer.identity.SetPeerId(id); });
}

bool CChannel::SetPeerBitmap(const ConnKey& conn, const LiveBitmap& map) {
    return ChangePeer(conn, [&](CLivePeer& peer) { peer.announced.map = map; });
}

bool CChannel::HasPeerWithIdAddress(const PeerIdAddress& address) const {
    const std::lock_guard lock(mutex_);
    return std::ranges::any_of(peers_.All(), [&](const auto& entry) {
        return PeerIdAddressEquals(entry.second.identity.id, address);
    });
}

bool CChannel::HasPeerAt(Endpoint remote) const {
    return std::ranges::any_of(Peers(), [&](const ConnKey& conn) { return conn.remote == remote; });
}

std::vector<ConnKey> CChannel::Peers(LivePeerState state) const {
    std::vector<ConnKey> connections;
    const std::lock_guard lock(mutex_);
    for (const auto& [conn, peer] : peers_.All()) {
        if (peer.state >= state) {
            connections.push_back(conn);
        }
    }
    return connections;
}

void CChannel::AddDownloadBytes(const ConnKey& conn, std::int32_t bytes) {
    const std::lock_guard lock(mutex_);
    peers_.AddDownloadBytes(conn, bytes);
}

void CChannel::AddUploadBytes(const ConnKey& conn, std::int32_t bytes) {
    const std::lock_guard lock(mutex_);
    peers_.AddUploadBytes(conn, bytes);
}

void CChannel::ListPeers(ByteBuffer& out) const {
    const std::lock_guard lock(mutex_);
    peers_.ListPeers(out);
}

void CChannel::GetChannelInfo(ByteBuffer& out) const {
    const std::lock_guard lock(mutex_);
    out.AppendText(HashToHex(hash_))
        .AppendU32(peers_.UploadRate())
        .AppendU32(peers_.DownloadRate())
        .AppendU32(static_cast<std::uint32_t>(peers_.All().size()));
}

}  // namespace vantrel
