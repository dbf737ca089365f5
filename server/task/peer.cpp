#include "server/task/peer.h"

#include <algorithm>

namespace vantrel {

CPeer::CPeer(const ConnKey& key, const PeerOrigin& origin, const std::optional<PeerId>& id)
    : key_(key), origin_(origin) {
    if (id) {
        identity_.SetPeerId(*id);
    }
}

PeerIdentity CPeer::Identity() const {
    const std::lock_guard lock(mutex_);
    return identity_;
}

void CPeer::SetPeerId(const PeerId& id) {
    const std::lock_guard lock(mutex_);
    identity_.SetPeerId(id);
}

void CPeer::SetKind(PeerKind kind) {
    const std::lock_guard lock(mutex_);
    identity_.kind = kind;
}

PieceBitfield CPeer::Bitfield() const {
    const std::lock_guard lock(mutex_);
    return bitfield_;
}

void CPeer::SetBitfield(PieceBitfield bitfield) {
    const std::lock_guard lock(mutex_);
    bitfield_ = std::move(bitfield);
}

bool CPeer::InitBitfield(PieceBitfield bitfield) {
    const std::lock_guard lock(mutex_);
    if (bitfield_.Length() > 0) {
        return false;
    }
    bitfield_ = std::move(bitfield);
    state_ = PEER_STATE_READY;
    return true;
}

void CPeer::SetHave(std::uint32_t index) {
    const std::lock_guard lock(mutex_);
    bitfield_.Set(index);
}

bool CPeer::HasPiece(std::uint32_t index) const {
    const std::lock_guard lock(mutex_);
    return bitfield_.Has(index);
}

bool CPeer::NeedsHave(std::uint32_t index) const {
    return State() != PEER_STATE_NEW && (Kind() == PEER_KIND_OTHER || !HasPiece(index));
}

void CPeer::RecordRequest(const BlockRange& request) {
    const std::lock_guard lock(mutex_);
    if (slots_.size() == kRequestSlots) {
        slots_.pop_back();
    }
    slots_.push_back({request, platform::TickCount()});
    if (slots_.size() == kRequestSlots) {
        state_ = PEER_STATE_BUSY;
    }
}

bool CPeer::ForgetRequest(std::uint32_t index, std::uint32_t begin) {
    const std::lock_guard lock(mutex_);
    const auto slot = std::ranges::find_if(
        slots_, [&](const Slot& used) { return used.request.index == index && used.request.begin == begin; });
    if (slot == slots_.end()) {
        return false;
    }
    slots_.erase(slot);
    state_ = PEER_STATE_READY;
    return true;
}

std::vector<BlockRange> CPeer::OutstandingRequests() const {
    const std::lock_guard lock(mutex_);
    std::vector<BlockRange> requests(slots_.size());
    std::ranges::transform(slots_, requests.begin(), &Slot::request);
    return requests;
}

int CPeer::GetOutstandingCount() const {
    const std::lock_guard lock(mutex_);
    return static_cast<int>(slots_.size());
}

bool CPeer::ExpireRequests(const std::function<std::uint32_t(std::uint32_t index)>& timeout) {
    const std::lock_guard lock(mutex_);
    const auto expired = [&](const Slot& slot) {
        return platform::MillisecondsSince(slot.sent) > timeout(slot.request.index);
    };
    if (std::erase_if(slots_, expired) == 0) {
        return false;
    }
    state_ = PEER_STATE_READY;
    return true;
}

PeerStatusRecord CPeer::Status() const {
    constexpr std::uint32_t kMinuteMs = 60'000;
    return {.peerId = Identity().id.bytes,
            .uploadedBytes = static_cast<std::uint32_t>(uploaded_.total),
            .downloadedBytes = static_cast<std::uint32_t>(downloaded_.total),
            .uploadRate = uploaded_.window.Rate(),
            .downloadRate = downloaded_.window.Rate(),
            .endpoint = key_.remote,
            .natType = origin_.natType,
            .minutesConnected = static_cast<std::uint8_t>(platform::MillisecondsSince(added_) / kMinuteMs)};
}

void CPeerGroup::AddPeer(const ConnKey& key, const PeerOrigin& origin, const std::optional<PeerId>& id) {
    Retire(peers_.Replace(key, MakeRef<CPeer>(key, origin, id)));
}

bool CPeerGroup::RemovePeer(const ConnKey& key) {
    return Retire(peers_.Take(key));
}

RefPtr<CPeer> CPeerGroup::FindPeerIf(const PeerIdAddress& address) const {
    const auto found = peers_.FindIf(
        [&](const ConnKey&, const CPeer& peer) { return PeerIdAddressEquals(peer.Identity().id, address); });
    return found ? found->second : nullptr;
}

RefPtr<CPeer> CPeerGroup::FindPeerByAddress(const Endpoint& remote) const {
    const auto found = peers_.FindIf([&](const ConnKey& key, const CPeer&) { return key.remote == remote; });
    return found ? found->second : nullptr;
}

void CPeerGroup::AddDownloadedBytes(const ConnKey& key, std::int32_t bytes) {
    CountTraffic(key, &CPeer::downloaded_, downloadWindow_, bytes);
}

void CPeerGroup::AddUploadedBytes(const ConnKey& key, std::int32_t bytes) {
    CountTraffic(key, &CPeer::uploaded_, uploadWindow_, bytes);
}

std::vector<ConnKey> CPeerGroup::PurgeIdlePeers(std::uint32_t timeoutSeconds, std::size_t limit) {
    std::vector<ConnKey> removed;
    if (Count() < limit) {
        return removed;
    }
    for (const RefPtr<CPeer>& peer : Snapshot()) {
        const bool idle = peer->Kind() != PEER_KIND_OWN && peer->downloaded_.total == 0 &&
                          platform::MillisecondsSince(peer->added_) > std::uint64_t{timeoutSeconds} * 1000;
        if (idle && RemovePeer(peer->Key())) {
            removed.push_back(peer->Key());
        }
    }
    return removed;
}

void CPeerGroup::CountTraffic(const ConnKey& key, CPeer::Traffic CPeer::*direction, RateWindow& sum,
                              std::int32_t bytes) {
    const std::lock_guard lock(trafficMutex_);
    if (const RefPtr<CPeer> peer = FindPeer(key)) {
        CPeer::Traffic& traffic = (*peer).*direction;
        traffic.total += static_cast<std::uint64_t>(std::max(bytes, 0));
        traffic.window.Add(bytes);
        sum.Add(bytes);
    }
}

// The samples of a peer that has left find nobody when they expire, so its share goes with it.
bool CPeerGroup::Retire(const RefPtr<CPeer>& peer) {
    if (!peer) {
        return false;
    }
    const std::lock_guard lock(trafficMutex_);
    downloadWindow_.Add(-peer->downloaded_.window.Drain());
    uploadWindow_.Add(-peer->uploaded_.window.Drain());
    return true;
}

}  // namespace vantrel
