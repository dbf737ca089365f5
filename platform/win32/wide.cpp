#include "platform/win32/wide.h"

#include <windows.h>

namespace vantrel::platform {

std::wstring ToWide(std::string_view text, unsigned codePage) {
    std::wstring wide(text.size(), L'\0');
    const int size = static_cast<int>(text.size());
    wide.resize(MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), size));
    return wide;
}

std::string FromWide(std::wstring_view text, unsigned codePage) {
    // A look-alike would name another file, and can be a separator.
    const DWORD flags = codePage == kGbkCodePage ? WC_NO_BEST_FIT_CHARS : 0;
    std::string narrow(text.size() * 3, '\0');
    narrow.resize(WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()),
                                      narrow.data(), static_cast<int>(narrow.size()), nullptr, nullptr));
    return narrow;
}

}  // namespace vantrel::platform
