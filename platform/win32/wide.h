// GBK to and from the wide strings that the Windows API takes. For Windows-only code.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::platform {

inline constexpr unsigned kGbkCodePage = 936;

std::wstring ToWide(std::string_view text, unsigned codePage = kGbkCodePage);
std::string FromWide(std::wstring_view text, unsigned codePage = kGbkCodePage);

}  // namespace vantrel::platform
