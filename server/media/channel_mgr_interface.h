// The live channels by their hash. A channel comes with its first player and outlives its last.
//
// Any thread may call these. An operation on an unknown channel changes nothing and gives false, 0 or
// nothing. Whoever has several things to do with one channel finds it once and works on the CChannel.
#pragma once

#include "server/media/live_channel.h"

namespace vantrel {

class CChannelMgrInterface {
public:
    virtual ~CChannelMgrInterface() = default;

    // Adds the player to the channel. A new channel asks the tracker for peers, and ends others where
    // the setting PeerType or the limit says so. Null for the hash of a task.
    virtual RefPtr<CChannel> OpenChannel(const InfoHash& hash, PlayerKey player) = 0;
    // Removes the player; with a channel's last player all channels end.
    virtual bool CloseChannel(const InfoHash& hash, PlayerKey player) = 0;
    virtual void DeleteAllChannels() = 0;

    virtual RefPtr<CChannel> FindChannel(const InfoHash& hash) const = 0;
    virtual std::size_t GetChannelCount() const = 0;
    virtual bool IsAnyWindowFilling() const = 0;

    virtual void ExpireRequests() = 0;
    // Registers every channel with the tracker again.
    virtual void ReannounceChannels() = 0;
    // Sends each window that has changed to its channel's peers.
    virtual void AnnounceBitmaps() = 0;

    bool HasChannel(const InfoHash& hash) const { return static_cast<bool>(FindChannel(hash)); }
    // The same as a status code.
    int CheckChannel(const InfoHash& hash) const { return HasChannel(hash) ? 0 : -1; }

    // ---- One operation of one channel, as CChannel describes it

    std::optional<LivePiece> ReadPiece(const InfoHash& hash, PieceNumber number) const;
    bool WriteSourcePiece(const InfoHash& hash, PieceNumber number,
                          std::span<const std::byte, kLivePieceSize> data, std::int32_t generation);
    bool SendNextPiece(const InfoHash& hash, ByteBuffer& out, std::chrono::milliseconds pause,
                       PlayerKey player);

    bool AddPeer(const InfoHash& hash, const ConnKey& conn, const PeerOrigin& origin, const PeerId& id);
    void RemovePeer(const InfoHash& hash, const ConnKey& conn);
    bool SetPeerBitmap(const InfoHash& hash, const ConnKey& conn, const LiveBitmap& map);
    bool HasPeerWithIdAddress(const InfoHash& hash, const PeerIdAddress& address) const;
    bool HasPeerAt(const InfoHash& hash, Endpoint remote) const;
    std::size_t GetPeerCount(const InfoHash& hash) const;

    void AddDownloadBytes(const InfoHash& hash, const ConnKey& conn, std::int32_t bytes);
    void AddUploadBytes(const InfoHash& hash, const ConnKey& conn, std::int32_t bytes);
    bool ListPeers(const InfoHash& hash, ByteBuffer& out) const;
    bool GetChannelInfo(const InfoHash& hash, ByteBuffer& out) const;

private:
    // What `use` gives for the channel; for an unknown one, its result type's zero.
    template <typename Use>
    auto WithChannel(const InfoHash& hash, Use use) const {
        const RefPtr<CChannel> channel = FindChannel(hash);
        return channel ? use(*channel) : decltype(use(*channel))();
    }
};

CChannelMgrInterface& GetChannelMgr();

}  // namespace vantrel
