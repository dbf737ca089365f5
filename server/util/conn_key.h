// What names a connection and a peer above the socket layer.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/address.h"

namespace vantrel {

// Not a socket handle: ids are never reused, so a late event cannot hit a newer connection.
enum class ConnId : std::uint32_t { None = 0 };

// Counts up from 65,536. Any thread may call it.
ConnId NewConnId();

struct ConnKey {
    Endpoint remote;
    // For a reliable-UDP connection, the id of the UDP socket that carries it.
    ConnId id = ConnId::None;

    auto operator<=>(const ConnKey&) const = default;
};

enum TransportKind : std::uint8_t {
    TRANSPORT_TCP = 1,
    TRANSPORT_UDP = 2,   // a UDP socket tied to one peer
    TRANSPORT_TUDP = 3,  // reliable UDP
};

// The 20 bytes by which a peer introduces itself.
struct PeerId {
    std::array<std::byte, 20> bytes{};

    auto operator<=>(const PeerId&) const = default;
};

}  // namespace vantrel

template <>
struct std::hash<vantrel::ConnKey> {
    std::size_t operator()(const vantrel::ConnKey& key) const noexcept {
        return std::size_t{key.remote.address.Value()} << 32 ^ std::size_t{key.remote.port} << 16 ^
               static_cast<std::size_t>(key.id);
    }
};
