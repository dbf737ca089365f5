// The operations that find one peer of one task.
#include "server/task/task_mgr.h"

namespace vantrel {

bool CTaskMgr::AddPeer(const InfoHash& hash, const ConnKey& conn, const PeerOrigin& origin,
                       const std::optional<PeerId>& id) {
    return IfTask(hash, [&](CTask& task) { task.Peers().AddPeer(conn, origin, id); });
}

bool CTaskMgr::RemovePeer(const InfoHash& hash, const ConnKey& conn) {
    return WithTask(hash, [&](CTask& task) { return task.Peers().RemovePeer(conn); });
}

void CTaskMgr::GiveBackIdleReadAhead() {
    for (const RefPtr<CTask>& task : index_.InHashOrder()) {
        for (const RefPtr<CPeer>& peer : task->Peers().Snapshot()) {
            peer->ReadAhead().GiveBackIfIdle();
        }
    }
}

void CTaskMgr::PurgeIdlePeers(std::uint32_t timeoutSeconds, std::size_t limit) {
    for (const RefPtr<CTask>& task : index_.InHashOrder()) {
        if (task->State() != TASK_STATE_RUNNING || task->Kind() != TASK_KIND_DOWNLOAD || task->IsComplete()) {
            continue;
        }
        for (const ConnKey& conn : task->Peers().PurgeIdlePeers(timeoutSeconds, limit)) {
            TellHub([&](ITaskHub& hub) { hub.DropConnection(conn); });
        }
    }
}

std::size_t CTaskMgr::GetPeerCount(const InfoHash& hash) const {
    return WithTask(hash, [](CTask& task) { return task.Peers().Count(); });
}

RefPtr<CPeer> CTaskMgr::FindPeer(const InfoHash& hash, const ConnKey& conn) const {
    return WithTask(hash, [&](CTask& task) { return task.Peers().FindPeer(conn); });
}

RefPtr<CPeer> CTaskMgr::FindPeerIf(const InfoHash& hash, const PeerIdAddress& address) const {
    return WithTask(hash, [&](CTask& task) { return task.Peers().FindPeerIf(address); });
}

std::optional<ConnKey> CTaskMgr::FindPeerKeyIf(const InfoHash& hash, const PeerIdAddress& address) const {
    const RefPtr<CPeer> peer = FindPeerIf(hash, address);
    return peer ? std::optional(peer->Key()) : std::nullopt;
}

RefPtr<CPeer> CTaskMgr::FindPeerByAddress(const InfoHash& hash, const Endpoint& remote) const {
    return WithTask(hash, [&](CTask& task) { return task.Peers().FindPeerByAddress(remote); });
}

void CTaskMgr::SetPeerId(const InfoHash& hash, const ConnKey& conn, const PeerId& id) {
    IfPeer(hash, conn, [&](CPeer& peer) { peer.SetPeerId(id); });
}

std::optional<PeerId> CTaskMgr::GetPeerId(const InfoHash& hash, const ConnKey& conn) const {
    return WithPeer(hash, conn, [](CPeer& peer) { return std::optional(peer.Identity().id); });
}

void CTaskMgr::SetPeerKind(const InfoHash& hash, const ConnKey& conn, PeerKind kind) {
    IfPeer(hash, conn, [&](CPeer& peer) { peer.SetKind(kind); });
}

std::optional<PeerKind> CTaskMgr::GetPeerKind(const InfoHash& hash, const ConnKey& conn) const {
    return WithPeer(hash, conn, [](CPeer& peer) { return std::optional(peer.Kind()); });
}

bool CTaskMgr::SetPeerState(const InfoHash& hash, const ConnKey& conn, PeerState state) {
    return IfPeer(hash, conn, [&](CPeer& peer) { peer.SetState(state); });
}

std::optional<PeerState> CTaskMgr::GetPeerState(const InfoHash& hash, const ConnKey& conn) const {
    return WithPeer(hash, conn, [](CPeer& peer) { return std::optional(peer.State()); });
}

std::uint8_t CTaskMgr::GetPeerNatType(const InfoHash& hash, const ConnKey& conn) const {
    return WithPeer(hash, conn, [](CPeer& peer) { return peer.Origin().natType; });
}

std::optional<TransportKind> CTaskMgr::GetPeerTransport(const InfoHash& hash, const ConnKey& conn) const {
    return WithPeer(hash, conn, [](CPeer& peer) { return std::optional(peer.Origin().transport); });
}

std::uint32_t CTaskMgr::GetPeerVersion(const InfoHash& hash, const ConnKey& conn) const {
    return WithPeer(hash, conn, [](CPeer& peer) { return peer.Identity().version; });
}

bool CTaskMgr::GetPeerLargeBlocks(const InfoHash& hash, const ConnKey& conn) const {
    return WithPeer(hash, conn, [](CPeer& peer) { return peer.Identity().largeBlocks; });
}

bool CTaskMgr::IsPeerOutgoing(const InfoHash& hash, const ConnKey& conn) const {
    return WithPeer(hash, conn, [](CPeer& peer) { return peer.Origin().outgoing; });
}

std::uint32_t CTaskMgr::GetPeerDownloadRate(const InfoHash& hash, const ConnKey& conn) const {
    return WithPeer(hash, conn, [](CPeer& peer) { return peer.Status().downloadRate; });
}

std::uint32_t CTaskMgr::GetPeerUploadRate(const InfoHash& hash, const ConnKey& conn) const {
    return WithPeer(hash, conn, [](CPeer& peer) { return peer.Status().uploadRate; });
}

bool CTaskMgr::SetPeerBitfield(const InfoHash& hash, const ConnKey& conn, ByteSpan bitfield) {
    return IfPeer(hash, conn, [&](CPeer& peer) { peer.SetBitfield(PieceBitfield(ToBytes(bitfield))); });
}

bool CTaskMgr::InitPeerBitfield(const InfoHash& hash, const ConnKey& conn) {
    return WithPeer(hash, conn, [&](CPeer& peer) {
        return peer.InitBitfield(PieceBitfield(Bytes(GetBitfieldLength(hash))));
    });
}

bool CTaskMgr::MarkPeerAsSeed(const InfoHash& hash, const ConnKey& conn) {
    return WithTask(hash, [&](CTask& task) { return task.MarkPeerAsSeed(conn); });
}

bool CTaskMgr::SetPeerHave(const InfoHash& hash, const ConnKey& conn, std::uint32_t index) {
    return IfPeer(hash, conn, [&](CPeer& peer) { peer.SetHave(index); });
}

bool CTaskMgr::PeerHasPiece(const InfoHash& hash, const ConnKey& conn, std::uint32_t index) const {
    return WithPeer(hash, conn, [&](CPeer& peer) { return peer.HasPiece(index); });
}

bool CTaskMgr::PeerMayHavePiece(const InfoHash& hash, const ConnKey& conn, std::uint32_t index) const {
    return WithPeer(hash, conn, [&](CPeer& peer) { return peer.NeedsHave(index); });
}

}  // namespace vantrel
