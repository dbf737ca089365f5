#include "platform/code_page.h"

#include <iconv.h>

#include <algorithm>

namespace vantrel::platform {
namespace {

// One direction of conversion. Opening one is costly and using one is not thread-safe, so each
// thread keeps its own.
class Converter {
public:
    // `unreadable` gives the length of the character at the start of a text that cannot be converted.
    Converter(const char* to, const char* from, std::size_t (*unreadable)(std::string_view))
        : descriptor_(iconv_open(to, from)), unreadable_(unreadable) {}
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    ~Converter() { iconv_close(descriptor_); }

    template <typename Char>
    std::basic_string<Char> Convert(std::string_view input) const {
        // One byte gives at most three: GBK's 0x80 is the euro sign.
        std::basic_string<Char> output(input.size() * 3 / sizeof(Char) + 1, Char());
        char* in = const_cast<char*>(input.data());
        std::size_t inLeft = input.size();
        char* out = reinterpret_cast<char*>(output.data());
        std::size_t outLeft = output.size() * sizeof(Char);
        while (inLeft > 0 &&
               iconv(descriptor_, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) {
            const std::size_t skipped = std::min(unreadable_({in, inLeft}), inLeft);
            in += skipped;
            inLeft -= skipped;
            *reinterpret_cast<Char*>(out) = '?';
            out += sizeof(Char);
            outLeft -= sizeof(Char);
        }
        output.resize(output.size() - outLeft / sizeof(Char));
        return output;
    }

private:
    iconv_t descriptor_;
    std::size_t (*unreadable_)(std::string_view);
};

std::size_t GbkLength(std::string_view text) {
    return GbkCharLength(text, 0);
}

std::size_t Utf8Length(std::string_view text) {
    std::size_t length = 1;
    while (length < text.size() && (text[length] & 0xC0) == 0x80) {
        ++length;
    }
    return length;
}

bool IsAscii(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return (c & 0x80) == 0; });
}

}  // namespace

std::string GbkToUtf8(std::string_view gbk) {
    if (IsAscii(gbk)) {
        return std::string(gbk);
    }
    thread_local const Converter converter("UTF-8", "GBK", GbkLength);
    return converter.Convert<char>(gbk);
}

std::string Utf8ToGbk(std::string_view utf8) {
    if (IsAscii(utf8)) {
        return std::string(utf8);
    }
    thread_local const Converter converter("GBK", "UTF-8", Utf8Length);
    return converter.Convert<char>(utf8);
}

std::u16string GbkToUtf16(std::string_view gbk) {
    thread_local const Converter converter("UTF-16LE", "GBK", GbkLength);
    return converter.Convert<char16_t>(gbk);
}

std::string Utf16ToGbk(std::u16string_view utf16) {
    thread_local const Converter converter("GBK", "UTF-16LE",
                                           [](std::string_view) { return sizeof(char16_t); });
    return converter.Convert<char>(
        {reinterpret_cast<const char*>(utf16.data()), utf16.size() * sizeof(char16_t)});
}

}  // namespace vantrel::platform
