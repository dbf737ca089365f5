/*
 * Builds and reads the messages of the peer wire. The builders append fields in the order in which
 * the readers take them, so a change on one side needs the same change on the other.
 */
#include "server/msg/peer_frames.h"

namespace vantrel {
namespace {

constexpr std::size_t kProtocolFieldSize = 19;
constexpr std::size_t kReservedFieldSize = 8;

}  // namespace

std::optional<Handshake> ParseHandshake(ByteSpan message) {
    if (message.size() != kHandshakeSize || message[0] != kHandshakeMark) {
        return std::nullopt;
    }
    WireReader in(message.subspan(1));
    const bool ownProtocol = in.FixedText(kProtocolFieldSize).starts_with(kOwnProtocolText);
    in.Skip(kReservedFieldSize);
    // Braces evaluate from left to right, so the hash is read before the id, as they lie after the
    // first 1 + 19 + 8 bytes.
    return Handshake{ownProtocol, in.Hash(), {in.Array<sizeof(PeerId)>()}};
}

Bytes MakeHandshake(const Handshake& handshake) {
    ByteBuffer out(kHandshakeSize);
    out.Append({&kHandshakeMark, 1});
    out.AppendFixedText(handshake.ownProtocol ? kOwnProtocolText : "BitTorrent protocol", kProtocolFieldSize);
    out.AppendFixedText(handshake.ownProtocol ? "" : "ex", kReservedFieldSize);
    return out.AppendHash(handshake.hash).Append(handshake.id.bytes).Release();
}

Bytes MakeFrame(std::uint8_t id, ByteSpan payload) {
    return StartFrame(id, payload.size()).Append(payload).Release();
}

Bytes MakeIndexFrame(std::uint8_t id, std::uint32_t index) {
    return StartFrame(id, sizeof(index)).AppendU32(index).Release();
}

// A rejection carries this whole frame as its payload, so its reader skips a second head before
// ReadPieceRequest.
Bytes MakePieceRequest(const BlockRange& request) {
    ByteBuffer out = StartFrame(PEER_REQUEST, kRequestFrameSize - kFrameHeadSize);
    return out.AppendU32(request.index).AppendU32(request.begin).AppendU32(request.length).Release();
}

Bytes MakePieceHead(const BlockRange& block) {
    // The size covers bytes that are not appended here: a block of 16384 gives 13 - 5 + 16384 =
    // 16392, and the sender must follow with exactly block.length bytes.
    ByteBuffer out = StartFrame(PEER_PIECE, kPieceHeadSize - kFrameHeadSize + block.length);
    return out.AppendU32(block.index).AppendU32(block.begin).Release();
}

BlockRange ReadPieceRequest(ByteSpan payload) {
    WireReader in(payload);
    return {.index = in.U32(), .begin = in.U32(), .length = in.U32()};
}

}  // namespace vantrel
