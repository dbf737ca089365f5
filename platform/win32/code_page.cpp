#include "platform/code_page.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace vantrel::platform {

std::string GbkToUtf8(std::string_view gbk) {
    return FromWide(ToWide(gbk), CP_UTF8);
}

std::string Utf8ToGbk(std::string_view utf8) {
    return FromWide(ToWide(utf8, CP_UTF8));
}

std::u16string GbkToUtf16(std::string_view gbk) {
    const std::wstring wide = ToWide(gbk);
    return {wide.begin(), wide.end()};
}

std::string Utf16ToGbk(std::u16string_view utf16) {
    return FromWide(std::wstring(utf16.begin(), utf16.end()));
}

}  // namespace vantrel::platform
