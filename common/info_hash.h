// The 20 bytes that name a task, a metafile or a live channel, and their text form.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

struct InfoHash {
    static constexpr std::size_t kSize = 20;
    static constexpr std::size_t kHexSize = 2 * kSize;

    std::array<std::byte, kSize> bytes{};

    bool IsZero() const { return *this == InfoHash{}; }
    auto operator<=>(const InfoHash&) const = default;
};

// 40 upper-case digits.
std::string HashToHex(const InfoHash& hash);
// Exactly 40 hexadecimal digits of either case; anything else names no hash.
std::optional<InfoHash> HexToHash(std::string_view text);

}  // namespace vantrel

template <>
struct std::hash<vantrel::InfoHash> {
    std::size_t operator()(const vantrel::InfoHash& value) const noexcept {
        return std::hash<std::string_view>()(
            {reinterpret_cast<const char*>(value.bytes.data()), value.bytes.size()});
    }
};
