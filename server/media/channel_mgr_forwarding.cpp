// The operations that find a channel by its hash and pass one call on to it.
#include "server/media/channel_mgr_interface.h"

namespace vantrel {

std::optional<LivePiece> CChannelMgrInterface::ReadPiece(const InfoHash& hash, PieceNumber number) const {
    return WithChannel(hash, [&](CChannel& channel) { return channel.ReadPiece(number); });
}

bool CChannelMgrInterface::WriteSourcePiece(const InfoHash& hash, PieceNumber number,
                                            std::span<const std::byte, kLivePieceSize> data,
                                            std::int32_t generation) {
    return WithChannel(hash,
                       [&](CChannel& channel) { return channel.WriteSourcePiece(number, data, generation); });
}

bool CChannelMgrInterface::SendNextPiece(const InfoHash& hash, ByteBuffer& out,
                                         std::chrono::milliseconds pause, PlayerKey player) {
    return WithChannel(hash, [&](CChannel& channel) { return channel.SendNextPiece(player, out, pause); });
}

bool CChannelMgrInterface::AddPeer(const InfoHash& hash, const ConnKey& conn, const PeerOrigin& origin,
                                   const PeerId& id) {
    return WithChannel(hash, [&](CChannel& channel) { return channel.AddPeer(conn, origin, id); });
}

void CChannelMgrInterface::RemovePeer(const InfoHash& hash, const ConnKey& conn) {
    WithChannel(hash, [&](CChannel& channel) { channel.RemovePeer(conn); });
}

bool CChannelMgrInterface::SetPeerBitmap(const InfoHash& hash, const ConnKey& conn, const LiveBitmap& map) {
    return WithChannel(hash, [&](CChannel& channel) { return channel.SetPeerBitmap(conn, map); });
}

bool CChannelMgrInterface::HasPeerWithIdAddress(const InfoHash& hash, const PeerIdAddress& address) const {
    return WithChannel(hash, [&](CChannel& channel) { return channel.HasPeerWithIdAddress(address); });
}

bool CChannelMgrInterface::HasPeerAt(const InfoHash& hash, Endpoint remote) const {
    return WithChannel(hash, [&](CChannel& channel) { return channel.HasPeerAt(remote); });
}

std::size_t CChannelMgrInterface::GetPeerCount(const InfoHash& hash) const {
    return WithChannel(hash, [](CChannel& channel) { return channel.Peers().size(); });
}

void CChannelMgrInterface::AddDownloadBytes(const InfoHash& hash, const ConnKey& conn, std::int32_t bytes) {
    WithChannel(hash, [&](CChannel& channel) { channel.AddDownloadBytes(conn, bytes); });
}

void CChannelMgrInterface::AddUploadBytes(const InfoHash& hash, const ConnKey& conn, std::int32_t bytes) {
    WithChannel(hash, [&](CChannel& channel) { channel.AddUploadBytes(conn, bytes); });
}

bool CChannelMgrInterface::ListPeers(const InfoHash& hash, ByteBuffer& out) const {
    return WithChannel(hash, [&](CChannel& channel) {
        channel.ListPeers(out);
        return true;
    });
}

bool CChannelMgrInterface::GetChannelInfo(const InfoHash& hash, ByteBuffer& out) const {
    return WithChannel(hash, [&](CChannel& channel) {
        channel.GetChannelInfo(out);
        return true;
    });
}

}  // namespace vantrel
