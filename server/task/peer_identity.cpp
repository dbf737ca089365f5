#include "server/task/peer_identity.h"

#include <algorithm>

#include "common/text.h"

namespace vantrel {
namespace {

constexpr std::string_view kProductTag = "ZELK";
constexpr std::size_t kVersionDigits = 4;
constexpr std::size_t kAddressOffset = 8;

// Clients that take large blocks put the value 6, not the digit, into their version.
constexpr std::size_t kLargeBlocksOffset = 6;
constexpr std::byte kLargeBlocksMark{6};

}  // namespace

PeerIdAddress AddressPartOf(const PeerId& id) {
    PeerIdAddress address;
    std::copy_n(id.bytes.begin() + kAddressOffset, address.size(), address.begin());
    return address;
}

void PeerIdentity::SetPeerId(const PeerId& newId) {
    id = newId;
    const std::string_view text = AsText(id.bytes);
    version = ParseNumber<std::uint32_t>(text.substr(kProductTag.size(), kVersionDigits)).value_or(0);
    if (text.starts_with(kProductTag)) {
        kind = PEER_KIND_OWN;
    }
    if (kind == PEER_KIND_OWN) {
        largeBlocks = id.bytes[kLargeBlocksOffset] == kLargeBlocksMark;
    }
}

}  // namespace vantrel
