// URLs and their escapes. Any thread may call these; none of them looks a name up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// Everything but ASCII letters and digits becomes %XX.
std::string UrlEncode(std::string_view bytes);
// An incomplete or non-hexadecimal escape is copied as it stands.
std::string UrlDecode(std::string_view text);
// As UrlDecode, but escapes that spell a UTF-8 character give that character in GBK.
std::string UrlDecodeToAnsi(std::string_view text);

// The last element of the URL, without its query and fit to be a file name; empty when it cannot be one.
std::string GetUrlFileName(std::string_view url, char replacement = ' ');
// Whether exactly 40 characters lie between the second '/' and the third.
bool IsHashUrlPath(std::string_view path);

struct HostAndPort {
    std::string host;
    std::uint16_t port = 80;
};
// "host" or "host:port". Nothing for an empty host or a port that is no 16-bit number.
std::optional<HostAndPort> ParseHostAndPort(std::string_view text, std::uint16_t defaultPort = 80);

}  // namespace vantrel
