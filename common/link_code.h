// How a task's hash and the server's address appear in links. Published links depend on both
// transformations, so they never change.
#pragma once

#include <string>
#include <string_view>

#include "common/info_hash.h"

namespace vantrel {

// The hash as player URLs and export records carry it, and back.
InfoHash ScrambleLinkHash(const InfoHash& hash);
InfoHash UnscrambleLinkHash(const InfoHash& scrambled);

// The 70 characters of a "zelk://" link: the plain hash's 40 digits, then `address` ("host:port")
// in 30. Empty when the address has 30 characters or more, or lacks two dots and a colon.
std::string MakeLinkCode(const InfoHash& hash, std::string_view address);

}  // namespace vantrel
