#include "platform/profile.h"

#include <strings.h>

#include <algorithm>
#include <mutex>

#include "platform/file.h"

namespace vantrel::platform {
namespace {

constexpr std::string_view kBlanks = " \t\r\n";

std::string_view Trimmed(std::string_view text) {
    text.remove_prefix(std::min(text.find_first_not_of(kBlanks), text.size()));
    return text.substr(0, text.find_last_not_of(kBlanks) + 1);
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Where a key is in the text, or where it would go.
struct Place {
    std::optional<std::string_view> value;
    // The end of the section's last line that is not blank; nothing when there is no such section.
    std::optional<std::size_t> sectionEnd;
};

Place Locate(std::string_view text, std::string_view section, std::string_view key) {
    Place place;
    for (std::size_t start = 0, end = 0; start < text.size(); start = end) {
        end = std::min(text.find('\n', start), text.size() - 1) + 1;
        const std::string_view line = Trimmed(text.substr(start, end - start));
        if (line.starts_with('[')) {
            if (place.sectionEnd) {
                break;
            }
            if (SameName(Trimmed(line.substr(1, line.find(']') - 1)), section)) {
                place.sectionEnd = end;
            }
        } else if (place.sectionEnd && !line.empty()) {
            place.sectionEnd = end;
            const std::size_t equals = line.find('=');
            if (equals != std::string_view::npos && SameName(Trimmed(line.substr(0, equals)), key)) {
                place.value = line.substr(equals + 1);
                break;
            }
        }
    }
    return place;
}

std::optional<std::string> ReadText(std::string_view path) {
    const auto bytes = ReadWholeFile(path);
    if (!bytes) {
        return std::nullopt;
    }
    return std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

}  // namespace

std::optional<std::string> ReadProfileValue(std::string_view path, std::string_view section,
                                            std::string_view key) {
    const std::string text = ReadText(path).value_or("");
    const Place place = Locate(text, section, key);
    if (!place.value) {
        return std::nullopt;
    }
    const std::string_view value = Trimmed(*place.value);
    const bool quoted =
        value.size() >= 2 && value.front() == value.back() && (value[0] == '"' || value[0] == '\'');
    return std::string(quoted ? value.substr(1, value.size() - 2) : value);
}

bool WriteProfileValue(std::string_view path, std::string_view section, std::string_view key,
                       std::string_view value) {
    static std::mutex writers;
    const std::lock_guard lock(writers);

    const auto stored = ReadText(path);
    if (!stored && PathExists(path)) {
        return false;
    }
    std::string text = stored.value_or("");
    if (!text.empty() && !text.ends_with('\n')) {
        text += "\r\n";
    }
    const Place place = Locate(text, section, key);
    const std::string line = std::string(key).append("=").append(value).append("\r\n");
    if (place.value) {
        text.replace(place.value->data() - text.data(), place.value->size(), value);
    } else if (place.sectionEnd) {
        text.insert(*place.sectionEnd, line);
    } else {
        text.append("[").append(section).append("]\r\n").append(line);
    }
    return WriteWholeFile(path, std::as_bytes(std::span(text)), Durability::SurviveKill);
}

}  // namespace vantrel::platform
