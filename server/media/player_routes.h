// Decides how a player's request is answered: with the file's bytes, its metafile, a redirect to the
// player on the client's own machine, or a refusal. Any thread may call it; it reads the settings.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "server/admin/access_rules.h"
#include "server/media/player_request.h"

namespace vantrel {

inline constexpr std::string_view kPlayerNotFound = "HTTP/1.1 404 Not Found\r\n\r\n";

// What the decision needs of the task that the request names.
struct PlayerTask {
    bool antiLeech = false;
    bool antiDownload = false;
    std::string adUrl;
    // Empty while the task has none.
    std::function<Bytes()> readMetafile;
};

struct PlayerContext {
    Ipv4Address client;
    std::optional<PlayerTask> task;
    DomainRules& domainRules;
    // The tracker has asked for redirects without an advertisement.
    bool withoutAds = false;
};

struct PlayerAnswer {
    std::string reply;
    // The file's bytes follow from here. Without it the connection closes after the reply.
    std::optional<std::uint64_t> streamFrom;
};

PlayerAnswer HandlePlayerRequest(const PlayerRequest& request, const PlayerContext& context);

// The whole reply for the proxy script, the empty script or the cross-domain policy.
std::optional<std::string> FindFixedDocument(std::string_view target);

}  // namespace vantrel
