// The messages of the peer wire as bytes (docs/formats/peer-wire.md). Any thread may call these.
#pragma once

#include <optional>

#include "common/piece_layout.h"
#include "server/msg/wire_message.h"

namespace vantrel {

inline constexpr std::size_t kRequestFrameSize = 17;
inline constexpr std::size_t kPieceHeadSize = 13;
// What a peer may ask for at once.
inline constexpr std::uint32_t kLargeBlockSize = 4 * kBlockSize;

struct Handshake {
    // Otherwise it is the BitTorrent variant.
    bool ownProtocol = false;
    InfoHash hash;
    PeerId id;
};

// Any 68 bytes that begin with 19, whatever their text.
std::optional<Handshake> ParseHandshake(ByteSpan message);
Bytes MakeHandshake(const Handshake& handshake);

Bytes MakeFrame(std::uint8_t id, ByteSpan payload = {});
Bytes MakeIndexFrame(std::uint8_t id, std::uint32_t index);
Bytes MakePieceRequest(const BlockRange& request);
// The block's bytes follow it.
Bytes MakePieceHead(const BlockRange& block);

// Of a request's payload, whose size has been checked.
BlockRange ReadPieceRequest(ByteSpan payload);

}  // namespace vantrel
