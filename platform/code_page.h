// Conversions between GBK, in which texts are held and stored, and Unicode. They do not depend on
// the machine's locale. Any thread may call them.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::platform {

// What cannot be converted becomes '?'.
std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);
std::u16string GbkToUtf16(std::string_view gbk);
std::string Utf16ToGbk(std::u16string_view utf16);

// The second byte of a GBK character can look like '\', '|' or a letter, so whatever searches or cuts
// a text steps through it with this: the length, 1 or 2, of the character that starts at `position`.
constexpr std::size_t GbkCharLength(std::string_view text, std::size_t position) {
    if (position + 1 >= text.size()) {
        return 1;
    }
    const auto lead = static_cast<unsigned char>(text[position]);
    const auto trail = static_cast<unsigned char>(text[position + 1]);
    return lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F ? 2 : 1;
}

}  // namespace vantrel::platform
