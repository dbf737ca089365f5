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

}  // namespace vantrel
