#include "common/info_hash.h"

#include "common/text.h"
#include "common/wire.h"

namespace vantrel {

std::string HashToHex(const InfoHash& hash) {
    return ToHex(hash.bytes);
}

std::optional<InfoHash> HexToHash(std::string_view text) {
    const auto bytes = text.size() == InfoHash::kHexSize ? FromHex(text) : std::nullopt;
    return bytes ? std::optional(WireReader(*bytes).Hash()) : std::nullopt;
}

}  // namespace vantrel
