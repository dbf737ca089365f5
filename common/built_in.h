// The names of the outside servers and sites, fixed when the product is built.
#pragma once

#include <array>
#include <string_view>

#include "platform/address.h"

namespace vantrel::built_in {

// A metafile that announces this host is one of ours and has its info-hash computed by our rule.
// Stored files and links depend on that, so it never changes, and does not follow [MASTER] masterIP.
inline constexpr std::string_view kMasterHost = "tracker.vantrel.invalid";
inline constexpr std::string_view kMasterUrl = "http://tracker.vantrel.invalid/";

inline constexpr std::string_view kStunHost = "stun.vantrel.invalid";
inline constexpr std::string_view kLinkServerHost = "link.vantrel.invalid";
inline constexpr std::string_view kLinkRefererUrl = "http://www.vantrel.invalid/";
inline constexpr std::string_view kCoordinatorHost = "cache.vantrel.invalid";
inline constexpr Ipv4Address kCoordinatorFallback = platform::kLoopback;
inline constexpr std::string_view kHomeDomain = "vantrel.invalid";
inline constexpr std::string_view kMakerAddress = "http://www.vantrel.invalid/";

// Where refused players are sent. They are recognised by substring, so none may contain another.
inline constexpr std::array<std::string_view, 4> kErrorAddresses{
    "http://www.vantrel.invalid/error1.htm",
    "http://www.vantrel.invalid/error2.htm",
    "http://www.vantrel.invalid/error3.htm",
    "http://www.vantrel.invalid/error4.htm",
};

}  // namespace vantrel::built_in
