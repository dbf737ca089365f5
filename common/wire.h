// Reading and writing the fields of messages and stored files. Integers are big-endian unless the
// name ends in Le. Each object belongs to one thread at a time.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <string_view>
#include <utility>

#include "common/bytes.h"
#include "common/info_hash.h"
#include "platform/address.h"

namespace vantrel {

// Cannot read past its input: a field that is not wholly there comes out as zero or empty and fails
// the reader for good, so a parser reads everything and asks once.
class WireReader {
public:
    explicit WireReader(ByteSpan input) : rest_(input) {}

    bool Ok() const { return ok_; }
    // Every field was there, and nothing is left over.
    bool AtEnd() const { return ok_ && rest_.empty(); }
    std::size_t Remaining() const { return rest_.size(); }
    void Fail() {
        ok_ = false;
        rest_ = {};
    }

    ByteSpan Take(std::size_t count) {
        if (count > rest_.size()) {
            Fail();
            return {};
        }
        return std::exchange(rest_, rest_.subspan(count)).first(count);
    }
    ByteSpan PeekRest() const { return rest_; }
    ByteSpan TakeRest() { return Take(rest_.size()); }
    void Skip(std::size_t count) { Take(count); }

    std::uint8_t U8() { return BigEndian<std::uint8_t>(); }
    std::uint16_t U16() { return BigEndian<std::uint16_t>(); }
    std::uint32_t U32() { return BigEndian<std::uint32_t>(); }
    std::uint64_t U64() { return BigEndian<std::uint64_t>(); }
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
    std::uint16_t U16Le() { return LittleEndian<std::uint16_t>(); }
    std::uint32_t U32Le() { return LittleEndian<std::uint32_t>(); }
    std::uint64_t U64Le() { return LittleEndian<std::uint64_t>(); }
    std::int32_t I32Le() { return static_cast<std::int32_t>(U32Le()); }

    Ipv4Address Address() { return Ipv4Address(U32()); }
    InfoHash Hash() { return InfoHash{Array<InfoHash::kSize>()}; }

    template <std::size_t N>
    std::array<std::byte, N> Array() {
        std::array<std::byte, N> result{};
        std::ranges::copy(Take(N), result.begin());
        return result;
    }

    // A text and its terminating NUL, which must be there.
    std::string_view CString() {
        const std::string_view text = AsText(Take(AsText(rest_).find('\0')));
        Skip(1);
        return text;
    }
    // A field of fixed size, up to its first NUL.
    std::string_view FixedText(std::size_t size) {
        const std::string_view text = AsText(Take(size));
        return text.substr(0, text.find('\0'));
    }

private:
    template <std::unsigned_integral T>
    T BigEndian() {
        std::uint64_t value = 0;
        for (const std::byte byte : Take(sizeof(T))) {
            value = value << 8 | std::to_integer<std::uint64_t>(byte);
        }
        return static_cast<T>(value);
    }

    template <std::unsigned_integral T>
    T LittleEndian() {
        std::uint64_t value = 0;
        int shift = 0;
        for (const std::byte byte : Take(sizeof(T))) {
            value |= std::to_integer<std::uint64_t>(byte) << shift;
            shift += 8;
        }
        return static_cast<T>(value);
    }

    ByteSpan rest_;
    bool ok_ = true;
};

// Builds a message or record field by field; the calls chain.
class ByteBuffer {
public:
    ByteBuffer() = default;
    explicit ByteBuffer(std::size_t expectedSize) { bytes_.reserve(expectedSize); }

    ByteBuffer& Append(ByteSpan bytes);
    ByteBuffer& AppendZeros(std::size_t count);

    ByteBuffer& AppendU8(std::uint8_t value) { return BigEndian(value, 1); }
    ByteBuffer& AppendU16(std::uint16_t value) { return BigEndian(value, 2); }
    ByteBuffer& AppendU32(std::uint32_t value) { return BigEndian(value, 4); }
    ByteBuffer& AppendU64(std::uint64_t value) { return BigEndian(value, 8); }
    ByteBuffer& AppendU16Le(std::uint16_t value) { return LittleEndian(value, 2); }
    ByteBuffer& AppendU32Le(std::uint32_t value) { return LittleEndian(value, 4); }
    ByteBuffer& AppendU64Le(std::uint64_t value) { return LittleEndian(value, 8); }

    ByteBuffer& AppendAddress(Ipv4Address address) { return AppendU32(address.Value()); }
    ByteBuffer& AppendHash(const InfoHash& hash) { return Append(hash.bytes); }
    ByteBuffer& AppendText(std::string_view text) { return Append(AsBytes(text)); }
    ByteBuffer& AppendCString(std::string_view text) { return AppendText(text).AppendU8(0); }
    // Exactly `size` bytes: the text, cut between characters when it is longer, then zeros.
    ByteBuffer& AppendFixedText(std::string_view text, std::size_t size);

    // Overwrites a field that was appended earlier, such as a count that is known only at the end.
    void SetU32(std::size_t offset, std::uint32_t value);

    std::size_t Size() const { return bytes_.size(); }
    ByteSpan View() const { return bytes_; }
    // Hands the bytes over and leaves the buffer empty.
    Bytes Release() { return std::exchange(bytes_, {}); }

private:
    ByteBuffer& BigEndian(std::uint64_t value, std::size_t size);
    ByteBuffer& LittleEndian(std::uint64_t value, std::size_t size);

    Bytes bytes_;
};

}  // namespace vantrel
