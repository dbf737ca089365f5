/*
 * Converts reliable-UDP datagrams to structs and back without keeping state; the parser skips the
 * length field unchecked, so callers test it with HasTudpLength.
 */
#include "server/net/tudp_datagram.h"

#include "common/wire.h"

namespace vantrel {

bool HasTudpLength(ByteSpan datagram) {
    WireReader in(datagram);
    return in.U32() == datagram.size() && in.Ok();
}

std::optional<TudpDatagram> ParseTudpDatagram(ByteSpan datagram) {
    WireReader in(datagram);
    // Braced initialisers run left to right, so these reads follow the wire order.
    in.Skip(sizeof(std::uint32_t));
    // Peers write these two fields little-endian, unlike the length before them.
    const TudpDatagram parsed{.sequence = in.U32Le(),
                              .acknowledgement = in.U32Le(),
                              .type = static_cast<TudpType>(in.U8()),
                              .payload = in.TakeRest()};
    return in.Ok() ? std::optional(parsed) : std::nullopt;
}

Bytes EncodeTudpDatagram(const TudpDatagram& datagram) {
    // The length counts the whole head, itself included: a payload of 1024 bytes gives 1037.
    const std::size_t size = kTudpHeadSize + datagram.payload.size();
    return ByteBuffer(size)
        .AppendU32(static_cast<std::uint32_t>(size))
        .AppendU32Le(datagram.sequence)
        .AppendU32Le(datagram.acknowledgement)
        .AppendU8(datagram.type)
        .Append(datagram.payload)
        .Release();
}

}  // namespace vantrel
