#include "server/media/tarvo_frames.h"

#include "common/wire.h"
#include "server/msg/peer_frames.h"

namespace vantrel {
namespace {

// The protocol's name and the zeros behind it.
constexpr std::size_t kProtocolField = 19;
constexpr std::size_t kHandshakeTail = 8;

std::uint32_t OnWire(std::int32_t number) {
    return static_cast<std::uint32_t>(number);
}

}  // namespace

std::optional<TarvoHandshake> ParseTarvoHandshake(ByteSpan payload) {
    WireReader in(payload);
    in.Skip(kProtocolField);
    const TarvoHandshake handshake{.channel = in.Hash(), .peerId = {in.Array<sizeof(PeerId)>()}};
    in.Skip(kHandshakeTail);
    return in.Ok() ? std::optional(handshake) : std::nullopt;
}

std::optional<LiveBitmapAnnounce> ParseBlockMap(ByteSpan payload) {
    WireReader in(payload);
    LiveBitmapAnnounce window{.start = in.I32(), .newest = in.I32()};
    in.Skip(sizeof(PieceNumber));  // the window's end, which follows from its start
    window.generation = in.I32();
    window.map.bytes = in.Array<sizeof(LiveBitmap)>();
    return in.Ok() && IsUsableWindowStart(window.start) ? std::optional(window) : std::nullopt;
}

std::optional<PieceNumber> ParsePieceNumber(ByteSpan payload) {
    WireReader in(payload);
    const PieceNumber number = in.I32();
    return in.Ok() ? std::optional(number) : std::nullopt;
}

std::optional<TarvoBlock> ParseBlock(ByteSpan payload) {
    WireReader in(payload);
    TarvoBlock block{.number = in.I32()};
    const Sha1Digest digest = in.Array<sizeof(Sha1Digest)>();
    if (!in.Ok()) {
        return std::nullopt;
    }
    const LivePiece piece{digest, in.Array<kLivePieceSize>()};
    if (in.AtEnd() && Sha1(piece.data) == digest) {
        block.piece = piece;
    }
    return block;
}

Bytes MakeTarvoHandshake(const TarvoHandshake& handshake) {
    ByteBuffer payload;
    payload.AppendFixedText(kTarvoProtocolText, kProtocolField)
        .AppendHash(handshake.channel)
        .Append(handshake.peerId.bytes)
        .AppendZeros(kHandshakeTail);
    return MakeFrame(TARVO_HANDSHAKE, payload.View());
}

Bytes MakeBlockMap(const LiveBitmapAnnounce& window) {
    ByteBuffer payload;
    payload.AppendU32(OnWire(window.start))
        .AppendU32(OnWire(window.newest))
        .AppendU32(OnWire(window.start + LIVE_WINDOW_PIECES - 1))
        .AppendU32(OnWire(window.generation))
        .Append(window.map.bytes);
    return MakeFrame(TARVO_BLOCK_MAP, payload.View());
}

Bytes MakeBlockRequest(PieceNumber number) {
    return MakeIndexFrame(TARVO_BLOCK_REQUEST, OnWire(number));
}

Bytes MakeBlock(PieceNumber number, const LivePiece& piece) {
    ByteBuffer payload(sizeof(number) + sizeof(piece));
    payload.AppendU32(OnWire(number)).Append(piece.digest).Append(piece.data);
    return MakeFrame(TARVO_BLOCK, payload.View());
}

Bytes MakeBlockMissing(PieceNumber number) {
    return MakeIndexFrame(TARVO_BLOCK_MISSING, OnWire(number));
}

}  // namespace vantrel
