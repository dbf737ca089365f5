#include "netlib/admin_exchange.h"

#include <algorithm>
#include <optional>

namespace vantrel::netlib {
namespace {

// Room for the links of a million files; more can only be a stream that has lost its framing.
constexpr std::size_t kMaxReplySize = 256 << 20;
constexpr std::size_t kReceiveStep = 64 << 10;

// Memory is taken as the bytes arrive, not as they are announced.
std::optional<Bytes> ReceiveExactly(const platform::Socket& socket, std::size_t size) {
    Bytes bytes;
    while (bytes.size() < size) {
        const std::size_t had = bytes.size();
        bytes.resize(std::min(size, had + kReceiveStep));
        const auto part = socket.ReceiveWithin(MutableByteSpan(bytes).subspan(had), kAdminTimeout);
        if (!part.Ok()) {
            return std::nullopt;
        }
        bytes.resize(had + part.count);
    }
    return bytes;
}

}  // namespace

AdminReply ExchangeAdminFrames(const platform::Socket& socket, AdminCmdCode command, ByteSpan payload,
                               const ReplyFaults& faults) {
    const Bytes request = MakeAdminFrame(command, payload);
    if (request.size() > kMaxAdminRequestSize) {
        return {NET_ERR_BAD_ARGUMENT};
    }
    if (!socket || !socket.SendAllWithin(request, kAdminTimeout)) {
        return {NET_ERR_SEND};
    }
    const auto headBytes = ReceiveExactly(socket, AdminFrameHeader::kSize);
    if (!headBytes) {
        return {faults.noHead};
    }
    WireReader in(*headBytes);
    const auto head = AdminFrameHeader::Read(in);
    if (head.totalLength < AdminFrameHeader::kSize || head.totalLength > kMaxReplySize) {
        return {NET_ERR_FAILED};
    }
    // A mislabelled reply is read to its end too, so that the next starts on a frame.
    auto reply = ReceiveExactly(socket, head.totalLength - AdminFrameHeader::kSize);
    if (head.command != command) {
        return {faults.otherCommand};
    }
    return reply ? AdminReply{NET_OK, std::move(*reply)} : AdminReply{faults.cutPayload};
}

}  // namespace vantrel::netlib
