// The messages of the Tarvo wire; docs/formats/live.md has their bytes. The parsers take a frame's
// payload, give nothing when it is too short, and pass over what follows their fields.
#pragma once

#include <optional>

#include "common/info_hash.h"
#include "server/media/live_window.h"
#include "server/msg/wire_message.h"

namespace vantrel {

struct TarvoHandshake {
    InfoHash channel;
    PeerId peerId;
};

struct TarvoBlock {
    PieceNumber number = 0;
    // Nothing when the data have the wrong length or do not match their digest.
    std::optional<LivePiece> piece;
};

std::optional<TarvoHandshake> ParseTarvoHandshake(ByteSpan payload);
// Also refuses a window start that is not usable.
std::optional<LiveBitmapAnnounce> ParseBlockMap(ByteSpan payload);
// Of a block request or a block-missing answer.
std::optional<PieceNumber> ParsePieceNumber(ByteSpan payload);
std::optional<TarvoBlock> ParseBlock(ByteSpan payload);

// These give whole frames.
Bytes MakeTarvoHandshake(const TarvoHandshake& handshake);
Bytes MakeBlockMap(const LiveBitmapAnnounce& window);
Bytes MakeBlockRequest(PieceNumber number);
Bytes MakeBlock(PieceNumber number, const LivePiece& piece);
Bytes MakeBlockMissing(PieceNumber number);

}  // namespace vantrel
