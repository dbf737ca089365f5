#include "platform/address.h"

#include <charconv>

namespace vantrel::platform {

std::optional<Ipv4Address> Ipv4Address::Parse(std::string_view text) {
    const char* position = text.data();
    const char* const end = position + text.size();
    std::uint32_t value = 0;
    for (int index = 0; index < 4; ++index) {
        if (index > 0 && (position == end || *position++ != '.')) {
            return std::nullopt;
        }
        std::uint8_t octet = 0;
        const auto [next, error] = std::from_chars(position, end, octet);
        if (error != std::errc()) {
            return std::nullopt;
        }
        value = value << 8 | octet;
        position = next;
    }
    return position == end ? std::optional(Ipv4Address(value)) : std::nullopt;
}

std::string Ipv4Address::ToString() const {
    std::string text = std::to_string(value_ >> 24);
    for (const int shift : {16, 8, 0}) {
        text += '.';
        text += std::to_string(value_ >> shift & 0xFF);
    }
    return text;
}

std::string Endpoint::ToString() const {
    return address.ToString() + ':' + std::to_string(port);
}

}  // namespace vantrel::platform
