#include "common/url.h"

#include "common/info_hash.h"
#include "common/path.h"
#include "common/text.h"

namespace vantrel {
namespace {

constexpr std::size_t kEscapeLength = 3;

std::optional<std::uint8_t> EscapeAtStart(std::string_view text) {
    if (text.size() < kEscapeLength || text.front() != '%') {
        return std::nullopt;
    }
    return ParseNumber<std::uint8_t>(text.substr(1, 2), 16);
}

// Takes one escape or one plain byte off the front.
char TakeDecoded(std::string_view& text) {
    const auto escaped = EscapeAtStart(text);
    const char byte = escaped ? static_cast<char>(*escaped) : text.front();
    text.remove_prefix(escaped ? kEscapeLength : 1);
    return byte;
}

// The UTF-8 character of two or three bytes that the escapes at the start spell; empty when they spell none.
std::string EscapedUtf8AtStart(std::string_view text) {
    const std::uint8_t lead = EscapeAtStart(text).value_or(0);
    if (lead < 0xC0) {
        return {};
    }
    std::string character(1, TakeDecoded(text));
    for (int following = lead < 0xE0 ? 1 : 2; following > 0; --following) {
        if ((EscapeAtStart(text).value_or(0) & 0xC0) != 0x80) {
            return {};
        }
        character += TakeDecoded(text);
    }
    return character;
}

}  // namespace

std::string UrlEncode(std::string_view bytes) {
    std::string encoded;
    for (const char c : bytes) {
        if ((c >= '0' && c <= '9') || (ToLower(c) >= 'a' && ToLower(c) <= 'z')) {
            encoded += c;
        } else {
            encoded += '%' + ToHex(AsBytes({&c, 1}));
        }
    }
    return encoded;
}

std::string UrlDecode(std::string_view text) {
    std::string decoded;
    while (!text.empty()) {
        decoded += TakeDecoded(text);
    }
    return decoded;
}

std::string UrlDecodeToAnsi(std::string_view text) {
    std::string decoded;
    while (!text.empty()) {
        const std::string character = EscapedUtf8AtStart(text);
        if (character.empty()) {
            decoded += TakeDecoded(text);
        } else {
            decoded += platform::Utf8ToGbk(character);
            text.remove_prefix(character.size() * kEscapeLength);
        }
    }
    return decoded;
}

std::string GetUrlFileName(std::string_view url, char replacement) {
    const std::string_view last = url.substr(url.rfind('/') + 1);
    std::string name = ReplaceIllegalPathChars(last.substr(0, last.rfind('?')), replacement);
    return IsSafeFileName(name) ? name : std::string();
}

bool IsHashUrlPath(std::string_view path) {
    const auto elements = Split(path, '/');
    return elements.size() >= 4 && elements[2].size() == InfoHash::kHexSize;
}

std::optional<HostAndPort> ParseHostAndPort(std::string_view text, std::uint16_t defaultPort) {
    const std::size_t colon = text.rfind(':');
    const std::string_view host = text.substr(0, colon);
    const auto port = colon == kNotFound ? defaultPort : ParseNumber<std::uint16_t>(text.substr(colon + 1));
    if (host.empty() || !port) {
        return std::nullopt;
    }
    return HostAndPort{std::string(host), *port};
}

}  // namespace vantrel
