// The readers of what arrives on the player port; docs/formats/player-http.md describes the requests.
// They hold no state, and their results point into the text that was passed.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/info_hash.h"

namespace vantrel {

inline constexpr std::size_t kMaxPlayerRequestSize = 4095;

// Whether the text is the start of a request whose head has not ended yet.
bool IsPlayerRequestUnfinished(std::string_view received);

// What stands between "GET " and " HTTP/1."; empty when that is missing or too long.
std::string_view RequestTarget(std::string_view request);

// A request for "/size/hash/name".
struct PlayerRequest {
    std::string_view target;
    std::int64_t size = 0;
    // Nothing when the 40 characters are not hexadecimal.
    std::optional<InfoHash> hash;

    bool isSigned = false;
    bool mentionsProduct = false;
    bool wantsMetafile = false;
    std::string_view keycode;

    // From the start of the value to the end of the request.
    std::optional<std::string_view> userAgent;
    std::optional<std::string_view> refererHost;
    std::optional<std::int64_t> rangeStart;
};

// Nothing when the target or its query is malformed.
std::optional<PlayerRequest> ParsePlayerRequest(std::string_view request);

// A browser's request for a media file of another site, sent here by the proxy script.
struct MediaRequest {
    std::string_view url;
    std::uint32_t offset = 0;
    InfoHash key;
    // The browser insists on the site's own answer.
    bool bypassesTasks = false;
};

// Nothing when the target's path has no media extension.
std::optional<MediaRequest> ParseMediaRequest(std::string_view request);

}  // namespace vantrel
