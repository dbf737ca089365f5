// The head of an HTTP request or reply: its first line and its header lines. The results point into
// the text that was passed.
#pragma once

#include <optional>
#include <string_view>

namespace vantrel {

// The length of the head, blank line included; nothing while that line has not arrived.
std::optional<std::size_t> HttpHeadLength(std::string_view received);

// The trimmed value of the first header of that name, which matches without regard to case.
// Only whole lines before the blank one count.
std::optional<std::string_view> FindHttpHeader(std::string_view head, std::string_view name);

// The code in a reply's first line, "HTTP/1.1 206 Partial Content".
std::optional<int> ParseHttpStatus(std::string_view head);

}  // namespace vantrel
