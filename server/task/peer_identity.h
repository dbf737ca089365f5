// What a peer's id tells about it. The peers of tasks and of live channels follow the same rule.
// Plain values: each belongs to one thread at a time.
#pragma once

#include <array>
#include <cstdint>

#include "server/util/conn_key.h"

namespace vantrel {

enum PeerKind : std::uint8_t { PEER_KIND_OWN = 1, PEER_KIND_OTHER = 2 };

// Bytes 8 to 17 of an id, in which our own clients carry their addresses.
using PeerIdAddress = std::array<std::byte, 10>;
PeerIdAddress AddressPartOf(const PeerId& id);

inline bool PeerIdAddressEquals(const PeerId& id, const PeerIdAddress& address) {
    return AddressPartOf(id) == address;
}

struct PeerIdentity {
    // Twenty '0' characters until SetPeerId.
    PeerIdentity() { id.bytes.fill(std::byte{'0'}); }

    // A peer that is known to be one of ours stays so, whatever the id says.
    void SetPeerId(const PeerId& newId);

    PeerId id;
    PeerKind kind = PEER_KIND_OTHER;
    std::uint32_t version = 0;
    // It answers requests for four blocks at once.
    bool largeBlocks = false;
};

}  // namespace vantrel
