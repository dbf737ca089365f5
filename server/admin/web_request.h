// The readers of what a browser sends to the administration port. They hold no state, and their
// results point into the text that was passed.
#pragma once

#include <optional>
#include <string_view>

namespace vantrel {

inline constexpr std::size_t kMaxWebRequestSize = 8192;

// Whether the head and the body that it declares have arrived.
bool IsWebRequestComplete(std::string_view received);

struct WebRequest {
    enum class Kind { Logout, File, Login };

    Kind kind = Kind::File;
    // The session hash that the browser presents, or empty.
    std::string_view cookie;

    // File: a path that cannot leave the web folder, without its leading '/'.
    std::string_view path;
    std::optional<std::string_view> query;

    // Login: as they were posted, escapes included.
    std::string_view user;
    std::string_view password;
};

// Nothing for a request that gets no answer.
std::optional<WebRequest> ParseWebRequest(std::string_view text);

// The value of `key` up to the next '&', still escaped.
std::optional<std::string_view> QueryValue(std::string_view query, std::string_view key);
// For the keys that come last: everything after "key=".
std::optional<std::string_view> QueryRest(std::string_view query, std::string_view key);

}  // namespace vantrel
