// The handlers of the Tarvo wire, and the hub's way to the live channels. They keep no state and no
// lock of their own.
#pragma once

#include <functional>

#include "server/media/channel_mgr_interface.h"
#include "server/msg/msg_pool_interface.h"

namespace vantrel {

class CMsgLiveHandle final : public ChannelLink {
public:
    CMsgLiveHandle(CChannelMgrInterface& channels, CMsgPoolInterface& hub, std::function<PeerId()> ownId)
        : channels_(channels), hub_(hub), ownId_(std::move(ownId)) {}

    void DispatchTarvoWire(const DataPoolRecord& record) override;
    void ServeQueuedRequest(const InfoHash& hash, const DataPoolRecord& request) override;

    bool HasChannel(const InfoHash& hash) override { return channels_.HasChannel(hash); }
    int GetChannelCount() override { return static_cast<int>(channels_.GetChannelCount()); }
    bool IsAnyWindowFilling() override { return channels_.IsAnyWindowFilling(); }
    void ExpireRequests() override { channels_.ExpireRequests(); }
    void ReannounceChannels() override { channels_.ReannounceChannels(); }

    bool HasPeerWithIdAddress(const InfoHash& hash, const PeerIdAddress& address) override;
    bool AddOutgoingPeer(const InfoHash& hash, const ConnKey& conn, std::uint8_t natType,
                         TransportKind transport, const PeerId& id) override;
    void RemovePeer(const InfoHash& hash, const ConnKey& conn) override;

    void AddDownloadBytes(const InfoHash& hash, const ConnKey& conn, std::int32_t bytes) override;
    void AddUploadBytes(const InfoHash& hash, const ConnKey& conn, std::int32_t bytes) override;

private:
    void SendTarvoHandshake(CChannel& channel, const ConnKey& conn);
    // `known` is the channel that the connection serves already, if any.
    void OnTarvoHandshake(CChannel* known, const DataPoolRecord& record);
    void OnTarvoClosed(CChannel* known, const ConnKey& conn);
    void OnBlockMap(CChannel& channel, const DataPoolRecord& record);
    void OnBlockRequest(CChannel& channel, const DataPoolRecord& record);
    bool HasStoppedReading(const ConnKey& conn);
    void OnBlock(CChannel& channel, const DataPoolRecord& record);
    void OnBlockMissing(CChannel& channel, const DataPoolRecord& record);

    void Serve(CChannel& channel, const ConnKey& conn, PieceNumber number);
    // False when the peer has nothing to offer, or enough to do.
    bool RequestBlock(CChannel& channel, const DataPoolRecord& from);

    CChannelMgrInterface& channels_;
    CMsgPoolInterface& hub_;
    const std::function<PeerId()> ownId_;
};

}  // namespace vantrel
