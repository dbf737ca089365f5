// Operations on GBK texts. All of them step by character, so the second byte of a Chinese character
// is never taken for a separator or a letter. Any thread may call them.
#pragma once

#include <charconv>
#include <concepts>
#include <cstdarg>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "platform/code_page.h"

// Lets the compiler check a printf format against its arguments.
#ifdef __MINGW32__
#define VANTREL_PRINTF(formatIndex, firstArgument) \
    __attribute__((format(gnu_printf, formatIndex, firstArgument)))
#else
#define VANTREL_PRINTF(formatIndex, firstArgument) __attribute__((format(printf, formatIndex, firstArgument)))
#endif

namespace vantrel {

inline constexpr std::size_t kNotFound = std::string_view::npos;

// A Chinese text of the sources, which are UTF-8, as GBK.
inline std::string Gbk(std::string_view literal) {
    return platform::Utf8ToGbk(literal);
}

// Positions of whole characters, or kNotFound. `from` must be the start of a character.
std::size_t FindChar(std::string_view text, char wanted, std::size_t from = 0);
std::size_t FindLastChar(std::string_view text, char wanted);
std::size_t FindAnyOf(std::string_view text, std::string_view wanted, std::size_t from = 0);
std::size_t FindText(std::string_view text, std::string_view wanted, std::size_t from = 0);

inline bool Contains(std::string_view text, std::string_view wanted) {
    return FindText(text, wanted) != kNotFound;
}
bool EndsWithChar(std::string_view text, char wanted);

// The longest start of the text that has at most `maxBytes` and ends between characters.
std::string_view CutTo(std::string_view text, std::size_t maxBytes);
// Without blanks, tabs and line ends on either side.
std::string_view Trim(std::string_view text);

// The two sides of the first separator; without one, `before` is the whole text.
struct TextHalves {
    std::string_view before;
    std::string_view after;
    bool found = false;
};
TextHalves SplitAtFirst(std::string_view text, char separator);
// Every field, the empty ones too.
std::vector<std::string_view> Split(std::string_view text, char separator);
// Takes the next line, without its "\n", off the front of `rest`.
std::string_view SplitLine(std::string_view& rest);

// Each character that is one of `characters` becomes `replacement`.
std::string ReplaceChars(std::string_view text, std::string_view characters, char replacement);

// Only the ASCII letters have a case.
constexpr char ToUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr char ToLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string ToUpper(std::string_view text);
std::string ToLower(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
bool EndsWithNoCase(std::string_view text, std::string_view suffix);

// The whole text must be the number, and the number must fit.
template <std::integral T>
std::optional<T> ParseNumber(std::string_view text, int base = 10) {
    T value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, base);
    return error == std::errc() && stop == end ? std::optional(value) : std::nullopt;
}
// The decimal number that the text starts with, after blanks and a sign; 0 when there is none.
// One that does not fit gives the nearest that does.
std::int64_t LeadingNumber(std::string_view text);

// Two upper-case digits a byte; the reader takes either case.
std::string ToHex(ByteSpan bytes);
std::optional<Bytes> FromHex(std::string_view text);

std::string Format(const char* format, ...) VANTREL_PRINTF(1, 2);
std::string FormatList(const char* format, std::va_list arguments) VANTREL_PRINTF(1, 0);
// "2024-03-09 17:05:00", in local time.
std::string FormatTimeStamp(std::time_t time);

}  // namespace vantrel
