// The types in which raw bytes are held and passed.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace vantrel {

using Bytes = std::vector<std::byte>;
using ByteSpan = std::span<const std::byte>;
using MutableByteSpan = std::span<std::byte>;

inline ByteSpan AsBytes(std::string_view text) {
    return std::as_bytes(std::span(text));
}

inline std::string_view AsText(ByteSpan bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

inline Bytes ToBytes(ByteSpan bytes) {
    return {bytes.begin(), bytes.end()};
}

inline void AppendBytes(Bytes& to, ByteSpan bytes) {
    to.insert(to.end(), bytes.begin(), bytes.end());
}

}  // namespace vantrel
