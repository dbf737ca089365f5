#include "common/path.h"

#include <algorithm>
#include <array>

#include "common/text.h"

namespace vantrel {
namespace {

constexpr std::string_view kIllegalChars = "?/\\|:*<>\"";

// Windows finds these in every folder, whatever extension follows.
bool IsDeviceName(std::string_view name) {
    const std::string stem = ToUpper(Trim(SplitAtFirst(name, '.').before));
    constexpr std::array<std::string_view, 6> kDevices{"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    const bool isPort = stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
                        stem[3] >= '1' && stem[3] <= '9';
    return isPort || std::ranges::find(kDevices, stem) != kDevices.end();
}

// The double-byte characters of GBK that have two cases.
struct CapitalLetters {
    unsigned char lead, firstTrail, lastTrail, firstSmallTrail;
};
constexpr std::array<CapitalLetters, 4> kCapitalLetters{{
    {0xA2, 0xF1, 0xFA, 0xA1},  // Roman numerals
    {0xA3, 0xC1, 0xDA, 0xE1},  // wide Latin
    {0xA6, 0xA1, 0xB8, 0xC1},  // Greek
    {0xA7, 0xA1, 0xC1, 0xD1},  // Cyrillic
}};

std::string FoldCase(std::string_view text) {
    std::string folded = ToLower(text);
    for (std::size_t at = 0; at + 1 < text.size(); at += platform::GbkCharLength(text, at)) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const auto trail = static_cast<unsigned char>(text[at + 1]);
        for (const CapitalLetters& row : kCapitalLetters) {
            if (lead == row.lead && trail >= row.firstTrail && trail <= row.lastTrail) {
                folded[at + 1] = static_cast<char>(trail - row.firstTrail + row.firstSmallTrail);
            }
        }
    }
    return folded;
}

}  // namespace

std::string_view FolderOf(std::string_view path) {
    const std::size_t last = FindLastChar(path, '\\');
    return path.substr(0, last == kNotFound ? 0 : last + 1);
}

std::string_view FileNameOf(std::string_view path) {
    return path.substr(FolderOf(path).size());
}

std::string_view ExtensionOf(std::string_view path) {
    const std::string_view name = FileNameOf(path);
    return name.substr(std::min(FindLastChar(name, '.'), name.size()));
}

std::string WithTrailingBackslash(std::string_view folder) {
    return std::string(folder).append(EndsWithChar(folder, '\\') ? "" : "\\");
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    return WithTrailingBackslash(folder).append(name.substr(name.starts_with('\\') ? 1 : 0));
}

std::string ReplaceIllegalPathChars(std::string_view name, char replacement) {
    return ReplaceChars(name, kIllegalChars, replacement);
}

bool IsSafeFileName(std::string_view name) {
    return name.find_first_not_of(". ") != kNotFound && FindAnyOf(name, kIllegalChars) == kNotFound &&
           std::ranges::none_of(name, [](unsigned char c) { return c < ' '; }) && !IsDeviceName(name);
}

bool IsStraightPath(std::string_view path) {
    // Windows trims the dots and blanks that end an element, so an element of them with two dots is
    // taken for a climb, whatever else it holds.
    const auto climbs = [](std::string_view element) {
        return element.find_first_not_of(". ") == kNotFound && element.find('.') != element.rfind('.');
    };
    return FindChar(path, '/') == kNotFound && std::ranges::none_of(Split(path, '\\'), climbs);
}

std::string ComparablePath(std::string_view path) {
    const std::string folded = ReplaceChars(FoldCase(path), "/", '\\');
    std::vector<std::string_view> names;
    for (const std::string_view element : Split(folded, '\\')) {
        const std::string_view name = element.substr(0, element.find_last_not_of(". ") + 1);
        if (element == ".." && names.size() > 1) {
            names.pop_back();
        } else if (!name.empty()) {
            names.push_back(name);
        }
    }
    std::string comparable;
    for (const std::string_view name : names) {
        comparable.append(comparable.empty() ? "" : "\\").append(name);
    }
    return comparable;
}

}  // namespace vantrel
