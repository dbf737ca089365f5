#include "platform/profile.h"

#include <windows.h>

#include "platform/win32/wide.h"

// The profile functions turn a file's bytes into Unicode with the machine's code page. Converting
// values with that same code page keeps their GBK bytes as they are, whatever the machine's is.

namespace vantrel::platform {

std::optional<std::string> ReadProfileValue(std::string_view path, std::string_view section,
                                            std::string_view key) {
    // No value holds a line feed.
    constexpr const wchar_t* kMissing = L"\n?";
    constexpr DWORD kLongestValue = 32767;
    std::wstring value(kLongestValue, L'\0');
    value.resize(GetPrivateProfileStringW(ToWide(section).c_str(), ToWide(key).c_str(), kMissing,
                                          value.data(), kLongestValue, ToWide(path).c_str()));
    return value == kMissing ? std::nullopt : std::optional(FromWide(value, CP_ACP));
}

bool WriteProfileValue(std::string_view path, std::string_view section, std::string_view key,
                       std::string_view value) {
    const std::wstring file = ToWide(path);
    if (!WritePrivateProfileStringW(ToWide(section).c_str(), ToWide(key).c_str(),
                                    ToWide(value, CP_ACP).c_str(), file.c_str())) {
        return false;
    }
    // Other programs read the file too, so nothing may stay in this one's cache.
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, file.c_str());
    return true;
}

}  // namespace vantrel::platform
