#include "server/admin/recv_buffer.h"

#include <array>
#include <utility>

#include "common/admin_protocol.h"

namespace vantrel {

void RecvBuffer::Append(ByteSpan bytes) {
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(std::exchange(taken_, 0)));
    AppendBytes(bytes_, bytes);
}

std::optional<ByteSpan> RecvBuffer::NextFrame() {
    const ByteSpan rest = ByteSpan(bytes_).subspan(taken_);
    WireReader in(rest);
    const std::uint32_t total = in.U32();
    if (!in.Ok()) {
        return std::nullopt;
    }
    broken_ = total < AdminFrameHeader::kSize || total > kMaxAdminRequestSize;
    if (broken_ || total > rest.size()) {
        return std::nullopt;
    }
    taken_ += total;
    return rest.first(total);
}

bool RecvMessage(const platform::Socket& socket, RecvBuffer& buffer) {
    std::array<std::byte, 4096> chunk;
    const platform::Transfer transfer = socket.Receive(chunk);
    if (transfer.Ok()) {
        buffer.Append(std::span(chunk).first(transfer.count));
    }
    return !transfer.Ended();
}

}  // namespace vantrel
