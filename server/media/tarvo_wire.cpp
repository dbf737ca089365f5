#include "server/media/tarvo_wire.h"

#include "server/media/tarvo_frames.h"
#include "server/msg/limit_layer.h"
#include "server/net/send_budget.h"
#include "server/util/settings.h"

namespace vantrel {

// The upload queue paces a live turn by the block that answers it.
static_assert(kFrameHeadSize + sizeof(PieceNumber) + sizeof(Sha1Digest) + kLivePieceSize ==
              kLiveBlockFrameSize);

void CMsgLiveHandle::DispatchTarvoWire(const DataPoolRecord& record) {
    if (!record.HasId()) {
        return;
    }
    const std::optional<InfoHash> hash = hub_.GetConnectionHash(record.key);
    const RefPtr<CChannel> channel = hash ? channels_.FindChannel(*hash) : nullptr;
    if (record.IsNotice(PEER_CLOSED)) {
        return OnTarvoClosed(channel.Get(), record.key);
    }
    if (record.Id() == TARVO_HANDSHAKE) {
        return OnTarvoHandshake(channel.Get(), record);
    }
    if (!channel) {
        return;
    }
    if (record.AsksForHandshake()) {
        return SendTarvoHandshake(*channel, record.key);
    }
    // A request is answered, if only with "missing", and a map draws requests, each time they come,
    // so a peer that keeps sending them without reading would have each answer wait for it. A block
    // draws one request for the one it answers, and "missing" none.
    const bool answered = record.Id() == TARVO_BLOCK_MAP || record.Id() == TARVO_BLOCK_REQUEST;
    if (answered && HasStoppedReading(record.key)) {
        return OnTarvoClosed(channel.Get(), record.key);
    }
    switch (record.Id()) {
        case TARVO_BLOCK_MAP:
            return OnBlockMap(*channel, record);
        case TARVO_BLOCK_REQUEST:
            return OnBlockRequest(*channel, record);
        case TARVO_BLOCK:
            return OnBlock(*channel, record);
        case TARVO_BLOCK_MISSING:
            return OnBlockMissing(*channel, record);
        default:
            return;
    }
}

void CMsgLiveHandle::SendTarvoHandshake(CChannel& channel, const ConnKey& conn) {
    hub_.SendToPeer(conn, MakeTarvoHandshake({channel.Hash(), ownId_()}));
    channel.SetPeerState(conn, LivePeerState::HandshakeSent);
}

void CMsgLiveHandle::OnTarvoHandshake(CChannel* known, const DataPoolRecord& record) {
    const ConnKey& conn = record.key;
    const std::optional<TarvoHandshake> handshake = ParseTarvoHandshake(record.Payload());
    if (!handshake) {
        return;
    }
    if (known != nullptr) {
        if (known->Hash() != handshake->channel ||
            known->GetPeerState(conn) != LivePeerState::HandshakeSent) {
            return OnTarvoClosed(known, conn);
        }
        known->SetPeerId(conn, handshake->peerId);
        known->SetPeerState(conn, LivePeerState::Handshaken);
        return;
    }

    const RefPtr<CChannel> channel = channels_.FindChannel(handshake->channel);
    if (!channel || channel->HasPeerWithIdAddress(AddressPartOf(handshake->peerId)) ||
        !hub_.AddConnection(conn, channel->Hash()) ||
        !channel->AddPeer(conn, {.transport = record.transport}, handshake->peerId)) {
        return hub_.CloseConnection(conn);
    }
    SendTarvoHandshake(*channel, conn);
    hub_.SendToPeer(conn, MakeBlockMap(channel->Announce()));
    channel->SetPeerState(conn, LivePeerState::Handshaken);
}

void CMsgLiveHandle::OnTarvoClosed(CChannel* known, const ConnKey& conn) {
    if (known != nullptr) {
        known->RemovePeer(conn);
    }
    hub_.CloseConnection(conn);
}

void CMsgLiveHandle::OnBlockMap(CChannel& channel, const DataPoolRecord& record) {
    const std::optional<LiveBitmapAnnounce> window = ParseBlockMap(record.Payload());
    if (!window || Settings().PeerType == kPeerTypeSource) {
        return;
    }
    channel.OnPeerBitmap(record.key, *window);
    while (RequestBlock(channel, record)) {
    }
}

void CMsgLiveHandle::OnBlockRequest(CChannel& channel, const DataPoolRecord& record) {
    const std::optional<PieceNumber> number = ParsePieceNumber(record.Payload());
    if (!number) {
        return;
    }
    // A request for a piece that is not here can send nothing, so it is answered at once and never
    // waits for a turn or moves a pace.
    if (hub_.HasUploadLimit(channel.Hash()) && channel.ReadPiece(*number)) {
        // Made afresh, so that whatever the peer hung on to its request does not wait in the queue.
        hub_.PushUpload(channel.Hash(),
                        {record.key, MakeBlockRequest(*number), record.transport, WIRE_TARVO});
    } else {
        Serve(channel, record.key, *number);
    }
}

// Blocks are read only while no more than the backlog is on its way, so a reader's queue holds that
// and a few answers more. Many connections of one address that each hold a little may together hold
// far past its allowance: then any of them that has something unsent is closed as it asks.
bool CMsgLiveHandle::HasStoppedReading(const ConnKey& conn) {
    constexpr std::int64_t kSlack = 64 << 10;
    const auto unsent = static_cast<std::int64_t>(hub_.UnsentBytes(conn));
    return unsent > kMaxBacklog + kSlack ||
           (unsent > SendBudget::kMostPastBudget && hub_.SendRoom(conn) == 0) ||
           (unsent > 0 && hub_.IsAddressFarPastAllowance(conn));
}

void CMsgLiveHandle::ServeQueuedRequest(const InfoHash& hash, const DataPoolRecord& request) {
    const RefPtr<CChannel> channel = channels_.FindChannel(hash);
    const std::optional<PieceNumber> number = ParsePieceNumber(request.Payload());
    if (channel && number) {
        Serve(*channel, request.key, *number);
    }
}

void CMsgLiveHandle::Serve(CChannel& channel, const ConnKey& conn, PieceNumber number) {
    const std::optional<LivePiece> piece = hub_.IsBacklogged(conn) ? std::nullopt : channel.ReadPiece(number);
    const Bytes frame = piece ? MakeBlock(number, *piece) : MakeBlockMissing(number);
    if (hub_.SendToPeer(conn, frame) && piece) {
        const auto size = static_cast<std::int32_t>(frame.size());
        hub_.CountUploaded(channel.Hash(), conn, size);
        channel.AddUploadBytes(conn, size);
    }
}

void CMsgLiveHandle::OnBlock(CChannel& channel, const DataPoolRecord& record) {
    const std::optional<TarvoBlock> block = ParseBlock(record.Payload());
    if (!block || !channel.RemoveRequest(record.key, block->number, block->piece)) {
        return;
    }
    const auto size = static_cast<std::int32_t>(record.data.size() - kFrameLengthSize);
    hub_.CountDownloaded(channel.Hash(), record.key, size);
    channel.AddDownloadBytes(record.key, size);
    RequestBlock(channel, record);
}

// Asking again at once would go round in circles; the next map or block does it.
void CMsgLiveHandle::OnBlockMissing(CChannel& channel, const DataPoolRecord& record) {
    if (const std::optional<PieceNumber> number = ParsePieceNumber(record.Payload())) {
        channel.RemoveRequest(record.key, *number, std::nullopt);
    }
}

bool CMsgLiveHandle::RequestBlock(CChannel& channel, const DataPoolRecord& from) {
    const std::optional<PieceNumber> number = channel.AddRequest(from.key);
    if (!number) {
        return false;
    }
    const Bytes frame = MakeBlockRequest(*number);
    if (hub_.HasDownloadLimit(channel.Hash())) {
        hub_.PushDownload(channel.Hash(), {from.key, frame, from.transport, WIRE_TARVO});
    } else {
        hub_.SendToPeer(from.key, frame);
    }
    return true;
}

bool CMsgLiveHandle::HasPeerWithIdAddress(const InfoHash& hash, const PeerIdAddress& address) {
    return channels_.HasPeerWithIdAddress(hash, address);
}

bool CMsgLiveHandle::AddOutgoingPeer(const InfoHash& hash, const ConnKey& conn, std::uint8_t natType,
                                     TransportKind transport, const PeerId& id) {
    return channels_.AddPeer(hash, conn, {.outgoing = true, .natType = natType, .transport = transport}, id);
}

void CMsgLiveHandle::RemovePeer(const InfoHash& hash, const ConnKey& conn) {
    channels_.RemovePeer(hash, conn);
}

void CMsgLiveHandle::AddDownloadBytes(const InfoHash& hash, const ConnKey& conn, std::int32_t bytes) {
    channels_.AddDownloadBytes(hash, conn, bytes);
}

void CMsgLiveHandle::AddUploadBytes(const InfoHash& hash, const ConnKey& conn, std::int32_t bytes) {
    channels_.AddUploadBytes(hash, conn, bytes);
}

}  // namespace vantrel
