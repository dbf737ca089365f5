#include "cache/cache_msg.h"

#include "common/wire.h"

namespace vantrel::cache {
namespace {

constexpr std::size_t kHeaderSize = 28;
constexpr std::size_t kLongestReply = 32;

std::size_t ResultOffset(CacheMsgType type) {
    switch (type) {
        case CACHE_MSG_REGISTER:
            return 14;
        case CACHE_MSG_STATUS:
            return 8;
        default:
            return 28;
    }
}

}  // namespace

Bytes CacheMsgRecord::ToDatagram(const NodeId& node) const {
    ByteBuffer out;
    out.AppendU16(kHeaderSize + body.size()).AppendU16(type).AppendU32(sequence).Append(node);
    return out.Append(body).Release();
}

Bytes RegisterBody(Endpoint local) {
    return ByteBuffer().AppendAddress(local.address).AppendU16(local.port).AppendZeros(2).Release();
}

Bytes StatusBody(const NodeStatus& status) {
    ByteBuffer out;
    out.AppendU32(status.diskState).AppendU16(status.totalFreeGB).AppendU8(status.hostIsDownloading ? 1 : 0);
    return out.AppendZeros(1).Release();
}

CoordinatorReply ParseCoordinatorReply(ByteSpan datagram) {
    std::array<std::byte, kLongestReply> padded{};
    std::ranges::copy(datagram.first(std::min(datagram.size(), padded.size())), padded.begin());

    WireReader in(padded);
    in.Skip(2);  // the length
    CoordinatorReply reply{.type = CacheMsgType{in.U16()}, .sequence = in.U32()};
    reply.result = std::to_integer<std::uint8_t>(padded[ResultOffset(reply.type)]);
    return reply;
}

}  // namespace vantrel::cache
