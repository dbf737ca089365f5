// A whole message of a peer connection on its way from the dispatchers to its handler, and the ids
// that the two wires share. Values only; any thread may use them.
#pragma once

#include <cstdint>

#include "common/wire.h"
#include "server/util/conn_key.h"

namespace vantrel {

enum WireFamily : std::uint8_t { WIRE_PEER = 1, WIRE_TARVO = 2 };

enum PeerMsgId : std::uint8_t {
    PEER_CHOKE = 0,
    PEER_UNCHOKE = 1,
    PEER_INTERESTED = 2,
    PEER_NOT_INTERESTED = 3,
    PEER_HAVE = 4,
    PEER_BITFIELD = 5,
    PEER_REQUEST = 6,
    PEER_PIECE = 7,
    PEER_CANCEL = 8,
    PEER_METAINFO_REQUEST = 9,
    PEER_METAINFO = 10,
    PEER_REQUEST_REJECTED = 11,

    // Notices, which the dispatchers make. The last two occur on both wires and carry one byte: 1 once
    // the peer's handshake has been taken, else 0.
    PEER_TRACKER_PEERS = 20,
    PEER_HTTP_TRACKER_UP = 21,
    PEER_UDP_TRACKER_UP = 22,
    PEER_UDP_TRACKER_CONNECT = 23,
    PEER_CONNECTED = 30,
    PEER_CLOSED = 31,

    // Sent only.
    PEER_EXT_160 = 160,
    PEER_EXT_161 = 161,
};

enum TarvoMsgId : std::uint8_t {
    TARVO_HANDSHAKE = 201,
    TARVO_BLOCK_MAP = 202,
    TARVO_BLOCK_REQUEST = 203,
    TARVO_BLOCK = 204,
    TARVO_BLOCK_MISSING = 205,
};

// A frame is a u32 that counts what follows, an id byte and the payload. A keep-alive ends after the u32.
inline constexpr std::size_t kFrameLengthSize = 4;
inline constexpr std::size_t kFrameHeadSize = 5;
inline constexpr std::size_t kMaxFrameSize = 262144;

inline constexpr std::size_t kHandshakeSize = 68;
inline constexpr std::size_t kTarvoHandshakeSize = 72;
inline constexpr std::byte kHandshakeMark{19};
inline constexpr std::string_view kOwnProtocolText = "ZELK protocol";
inline constexpr std::string_view kTarvoProtocolText = "TARVO protocol";

// The head of a frame, to which the caller appends `payloadSize` bytes.
inline ByteBuffer StartFrame(std::uint8_t id, std::size_t payloadSize = 0) {
    constexpr std::size_t kRoomForFixedFields = 32;
    ByteBuffer frame(kRoomForFixedFields);
    frame.AppendU32(static_cast<std::uint32_t>(payloadSize + 1)).AppendU8(id);
    return frame;
}

struct DataPoolRecord {
    ConnKey key;
    // The whole frame or handshake. The bytes are lent: they last until the handler returns.
    ByteSpan data;
    TransportKind transport = TRANSPORT_TCP;
    WireFamily wire = WIRE_PEER;
    // A dispatcher made it. A peer can send the same bytes, but cannot set this.
    bool notice = false;
    // The connection's next message came with the same read, and is handled right after this one.
    bool moreFollow = false;

    bool HasId() const { return data.size() >= kFrameHeadSize; }
    std::uint8_t Id() const { return std::to_integer<std::uint8_t>(data[kFrameLengthSize]); }
    ByteSpan Payload() const { return data.subspan(kFrameHeadSize); }

    bool IsNotice(PeerMsgId id) const { return notice && Id() == id; }
    // The connection is up, and it is this side's turn to send its handshake.
    bool AsksForHandshake() const { return IsNotice(PEER_CONNECTED) && Payload()[0] == std::byte{0}; }
};

}  // namespace vantrel
