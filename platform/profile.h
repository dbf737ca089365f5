// Values in INI files, as the Windows profile functions treat them: names match without regard to
// case, and blanks and one pair of quotes around a value are not part of it. Use CIniFile.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::platform {

// Nothing when the file, the section or the key is missing.
std::optional<std::string> ReadProfileValue(std::string_view path, std::string_view section,
                                            std::string_view key);
// Reads the file anew and leaves everything else in it as it is.
bool WriteProfileValue(std::string_view path, std::string_view section, std::string_view key,
                       std::string_view value);

}  // namespace vantrel::platform
