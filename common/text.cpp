#include "common/text.h"

#include <algorithm>
#include <cstdio>

#include "platform/clock.h"

namespace vantrel {
namespace {

using platform::GbkCharLength;

constexpr std::string_view kBlanks = " \t\r\n";

// Applies `map` to the single-byte characters.
template <typename Map>
std::string MapChars(std::string_view text, Map map) {
    std::string mapped(text);
    for (std::size_t at = 0; at < text.size(); at += GbkCharLength(text, at)) {
        if (GbkCharLength(text, at) == 1) {
            mapped[at] = map(text[at]);
        }
    }
    return mapped;
}

}  // namespace

std::size_t FindChar(std::string_view text, char wanted, std::size_t from) {
    return FindAnyOf(text, {&wanted, 1}, from);
}

std::size_t FindLastChar(std::string_view text, char wanted) {
    std::size_t last = kNotFound;
    for (std::size_t at = 0; at < text.size(); at += GbkCharLength(text, at)) {
        if (text[at] == wanted) {
            last = at;
        }
    }
    return last;
}

std::size_t FindAnyOf(std::string_view text, std::string_view wanted, std::size_t from) {
    for (std::size_t at = from; at < text.size(); at += GbkCharLength(text, at)) {
        if (std::ranges::find(wanted, text[at]) != wanted.end()) {
            return at;
        }
    }
    return kNotFound;
}

std::size_t FindText(std::string_view text, std::string_view wanted, std::size_t from) {
    for (std::size_t at = from; at <= text.size(); at += GbkCharLength(text, at)) {
        if (text.substr(at).starts_with(wanted)) {
            return at;
        }
    }
    return kNotFound;
}

bool EndsWithChar(std::string_view text, char wanted) {
    return text.ends_with(wanted) && FindLastChar(text, wanted) == text.size() - 1;
}

std::string_view CutTo(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) {
        return text;
    }
    std::size_t end = 0;
    while (end + GbkCharLength(text, end) <= maxBytes) {
        end += GbkCharLength(text, end);
    }
    return text.substr(0, end);
}

std::string_view Trim(std::string_view text) {
    text.remove_prefix(std::min(text.find_first_not_of(kBlanks), text.size()));
    return text.substr(0, text.find_last_not_of(kBlanks) + 1);
}

TextHalves SplitAtFirst(std::string_view text, char separator) {
    const std::size_t at = FindChar(text, separator);
    return at == kNotFound ? TextHalves{text, {}, false}
                           : TextHalves{text.substr(0, at), text.substr(at + 1), true};
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> fields;
    for (TextHalves halves{{}, text, true}; halves.found;) {
        halves = SplitAtFirst(halves.after, separator);
        fields.push_back(halves.before);
    }
    return fields;
}

std::string_view SplitLine(std::string_view& rest) {
    const TextHalves halves = SplitAtFirst(rest, '\n');
    rest = halves.after;
    return halves.before;
}

std::string ReplaceChars(std::string_view text, std::string_view characters, char replacement) {
    return MapChars(text, [&](char c) { return characters.find(c) != kNotFound ? replacement : c; });
}

std::string ToUpper(std::string_view text) {
    return MapChars(text, [](char c) { return ToUpper(c); });
}

std::string ToLower(std::string_view text) {
    return MapChars(text, [](char c) { return ToLower(c); });
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ToLower(a) == ToLower(b);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return EqualsNoCase(CutTo(text, prefix.size()), prefix);
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) {
        return false;
    }
    return EqualsNoCase(text.substr(CutTo(text, text.size() - suffix.size()).size()), suffix);
}

std::int64_t LeadingNumber(std::string_view text) {
    text = Trim(text);
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    std::int64_t value = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc::result_out_of_range) {
        return text.starts_with('-') ? INT64_MIN : INT64_MAX;
    }
    return value;
}

std::string ToHex(ByteSpan bytes) {
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    std::string text;
    text.reserve(2 * bytes.size());
    for (const std::byte byte : bytes) {
        text += kDigits[std::to_integer<std::size_t>(byte) >> 4];
        text += kDigits[std::to_integer<std::size_t>(byte) & 15];
    }
    return text;
}

std::optional<Bytes> FromHex(std::string_view text) {
    Bytes bytes;
    bytes.reserve(text.size() / 2);
    for (; !text.empty(); text.remove_prefix(2)) {
        const auto value = text.size() >= 2 ? ParseNumber<std::uint8_t>(text.substr(0, 2), 16) : std::nullopt;
        if (!value) {
            return std::nullopt;
        }
        bytes.push_back(std::byte{*value});
    }
    return bytes;
}

std::string Format(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::string text = FormatList(format, arguments);
    va_end(arguments);
    return text;
}

std::string FormatList(const char* format, std::va_list arguments) {
    std::va_list measuring;
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    std::string text(std::max(length, 0), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    return text;
}

std::string FormatTimeStamp(std::time_t time) {
    const platform::LocalTime local = platform::ToLocalTime(time);
    return Format("%04d-%02d-%02d %02d:%02d:%02d", local.year, local.month, local.day, local.hour,
                  local.minute, local.second);
}

}  // namespace vantrel
