#include "common/ini_file.h"

#include <algorithm>

#include "common/text.h"
#include "platform/profile.h"

namespace vantrel {

bool CIniFile::HasKey(std::string_view section, std::string_view key) const {
    return platform::ReadProfileValue(path_, section, key).has_value();
}

std::string CIniFile::GetString(std::string_view section, std::string_view key, std::size_t maxBytes) const {
    return std::string(CutTo(platform::ReadProfileValue(path_, section, key).value_or(""), maxBytes));
}

std::optional<std::int32_t> CIniFile::FindInt(std::string_view section, std::string_view key) const {
    const std::string text = GetString(section, key);
    if (text.empty()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(LeadingNumber(text), INT32_MIN, INT32_MAX));
}

std::int32_t CIniFile::GetInt(std::string_view section, std::string_view key, std::int32_t fallback) const {
    return FindInt(section, key).value_or(fallback);
}

bool CIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) const {
    return FindAnyOf(value, "\r\n") == kNotFound && platform::WriteProfileValue(path_, section, key, value);
}

bool CIniFile::WriteInt(std::string_view section, std::string_view key, std::int64_t value) const {
    return WriteString(section, key, std::to_string(value));
}

}  // namespace vantrel
