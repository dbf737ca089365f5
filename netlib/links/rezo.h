// The body of a "rezo://" link: a text made unreadable, not secret. Published links depend on every
// constant of it. docs/formats/links.md describes the steps. Any thread may call these.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::netlib {

// Five GBK characters.
inline constexpr std::string_view kDefaultRezoKey = "\xF6\xFB\xF7\xF8\xF6\xFE\xF7\xFA\xF7\xFD";

// Printable ASCII without '|', '/' or a backslash, whatever the key, which must not be empty. The pass
// count is drawn anew for each call. A text of fewer than 13 bytes gives an empty body.
std::string EncodeRezo(std::string_view text, std::string_view key);

// Nothing when the body holds no pass count. Other damage, or another key, gives a wrong text.
std::optional<std::string> DecodeRezo(std::string_view body, std::string_view key);

}  // namespace vantrel::netlib
