#include "server/media/live_peer.h"

namespace vantrel {
namespace {

void Count(CLivePeer::Traffic& traffic, RateWindow& sum, std::int32_t bytes) {
    traffic.total += static_cast<std::uint32_t>(std::max(bytes, 0));
    traffic.window.Add(bytes);
    sum.Add(bytes);
}

}  // namespace

void CLivePeerGroup::AddPeer(const ConnKey& conn, const PeerOrigin& origin, const PeerId& id) {
    RemovePeer(conn);
    CLivePeer& peer = peers_[conn];
    peer.origin = origin;
    peer.identity.SetPeerId(id);
}

void CLivePeerGroup::RemovePeer(const ConnKey& conn) {
    if (const auto entry = peers_.extract(conn)) {
        downloadWindow_.Add(-entry.mapped().downloaded.window.Drain());
        uploadWindow_.Add(-entry.mapped().uploaded.window.Drain());
    }
}

std::vector<ConnKey> CLivePeerGroup::DisconnectAll() {
    std::vector<ConnKey> connections;
    while (!peers_.empty()) {
        RemovePeer(connections.emplace_back(peers_.begin()->first));
    }
    return connections;
}

CLivePeer* CLivePeerGroup::FindPeer(const ConnKey& conn) {
    const auto found = peers_.find(conn);
    return found != peers_.end() ? &found->second : nullptr;
}

CLivePeer* CLivePeerGroup::GetPeerAt(std::size_t index) {
    return index < peers_.size() ? &std::next(peers_.begin(), static_cast<std::ptrdiff_t>(index))->second
                                 : nullptr;
}

void CLivePeerGroup::AddDownloadBytes(const ConnKey& conn, std::int32_t bytes) {
    if (CLivePeer* peer = FindPeer(conn)) {
        Count(peer->downloaded, downloadWindow_, bytes);
    }
}

void CLivePeerGroup::AddUploadBytes(const ConnKey& conn, std::int32_t bytes) {
    if (CLivePeer* peer = FindPeer(conn)) {
        Count(peer->uploaded, uploadWindow_, bytes);
    }
}

void CLivePeerGroup::ListPeers(ByteBuffer& out) const {
    for (const auto& [conn, peer] : peers_) {
        const PeerStatusRecord record{.peerId = peer.identity.id.bytes,
                                      .uploadedBytes = peer.uploaded.total,
                                      .downloadedBytes = peer.downloaded.total,
                                      .uploadRate = peer.uploaded.window.Rate(),
                                      .downloadRate = peer.downloaded.window.Rate(),
                                      .endpoint = conn.remote,
                                      .natType = peer.origin.natType};
        record.Write(out);
    }
}

}  // namespace vantrel
