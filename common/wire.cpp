#include "common/wire.h"

#include "common/text.h"

namespace vantrel {

ByteBuffer& ByteBuffer::Append(ByteSpan bytes) {
    AppendBytes(bytes_, bytes);
    return *this;
}

ByteBuffer& ByteBuffer::AppendZeros(std::size_t count) {
    bytes_.resize(bytes_.size() + count);
    return *this;
}

ByteBuffer& ByteBuffer::AppendFixedText(std::string_view text, std::size_t size) {
    const std::string_view kept = CutTo(text, size);
    return AppendText(kept).AppendZeros(size - kept.size());
}

void ByteBuffer::SetU32(std::size_t offset, std::uint32_t value) {
    for (std::size_t index = 0; index < sizeof(value); ++index) {
        bytes_.at(offset + index) = static_cast<std::byte>(value >> (24 - 8 * index));
    }
}

ByteBuffer& ByteBuffer::BigEndian(std::uint64_t value, std::size_t size) {
    while (size-- > 0) {
        bytes_.push_back(static_cast<std::byte>(value >> 8 * size));
    }
    return *this;
}

ByteBuffer& ByteBuffer::LittleEndian(std::uint64_t value, std::size_t size) {
    for (; size > 0; --size, value >>= 8) {
        bytes_.push_back(static_cast<std::byte>(value));
    }
    return *this;
}

}  // namespace vantrel
