// The datagram of the reliable UDP transport; docs/formats/reliable-udp.md describes it.
#pragma once

#include <cstdint>
#include <optional>

#include "common/bytes.h"

namespace vantrel {

enum TudpType : std::uint8_t {
    TUDP_CONNECT = 1,
    TUDP_ACK = 2,
    TUDP_CONNECT_REPLY = 3,
    TUDP_DATA = 4,
    TUDP_RESET = 128,
};

inline constexpr std::size_t kTudpHeadSize = 13;
inline constexpr std::size_t kTudpMaxPayload = 1024;
// Both streams begin here once the opening exchange is over.
inline constexpr std::uint32_t kTudpFirstOffset = 1;

struct TudpDatagram {
    std::uint32_t sequence = 0;
    std::uint32_t acknowledgement = 0;
    TudpType type{};
    ByteSpan payload;

    bool IsOpeningRequest() const { return type == TUDP_CONNECT && sequence == 0 && acknowledgement == 0; }
};

// Whether the length field agrees with the size. What fails this is not meant for the transport.
bool HasTudpLength(ByteSpan datagram);
// Nothing when the head is cut short. The payload points into `datagram`, and may be too long.
std::optional<TudpDatagram> ParseTudpDatagram(ByteSpan datagram);
Bytes EncodeTudpDatagram(const TudpDatagram& datagram);

// How far `offset` lies ahead of `reference`, in a stream whose offsets wrap every 4 GiB.
constexpr std::int32_t StreamDistance(std::uint32_t offset, std::uint32_t reference) {
    return static_cast<std::int32_t>(offset - reference);
}

}  // namespace vantrel
