// IPv4 addresses and ports as values. They are plain numbers here (127.0.0.1 is 0x7F000001);
// byte order is a matter for whoever puts them on a wire.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::platform {

class Ipv4Address {
public:
    // 0.0.0.0: "any" when binding, "none" elsewhere.
    constexpr Ipv4Address() = default;
    constexpr explicit Ipv4Address(std::uint32_t value) : value_(value) {}
    constexpr Ipv4Address(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
        : value_(std::uint32_t{a} << 24 | std::uint32_t{b} << 16 | std::uint32_t{c} << 8 | d) {}

    // Exactly four decimal numbers up to 255, joined by dots.
    static std::optional<Ipv4Address> Parse(std::string_view text);
    std::string ToString() const;

    constexpr std::uint32_t Value() const { return value_; }
    constexpr bool IsAny() const { return value_ == 0; }
    constexpr bool IsLoopback() const { return IsIn({127, 0, 0, 0}, 8); }
    // `prefixLength` is 1 to 32.
    constexpr bool IsIn(Ipv4Address network, int prefixLength) const {
        return (value_ ^ network.value_) >> (32 - prefixLength) == 0;
    }

    constexpr auto operator<=>(const Ipv4Address&) const = default;

private:
    std::uint32_t value_ = 0;
};

inline constexpr Ipv4Address kLoopback{127, 0, 0, 1};

struct Endpoint {
    Ipv4Address address;
    std::uint16_t port = 0;

    // "address:port"
    std::string ToString() const;
    constexpr auto operator<=>(const Endpoint&) const = default;
};

}  // namespace vantrel::platform

namespace vantrel {
using platform::Endpoint;
using platform::Ipv4Address;
}  // namespace vantrel
