// The paths that are published: their form, and the walk that collects them from a folder tree.
// Any thread may call these.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

bool HasDriveLetter(std::string_view text);
// Tasks are kept under paths whose drive letter is in upper case.
std::string WithUpperDrive(std::string_view path);

// How the share queue and the task database hold a file: its path, and '|' and the ad text when there is one.
std::string WithAdText(std::string_view path, std::string_view adText);

// The ordinary files in `folder` and below it, each with the ad text. Sub-folders whose names start with
// a dot, or that cannot be read, are left out. Nothing when `folder` itself cannot be read.
std::optional<std::vector<std::string>> ScanShareFolder(std::string_view folder, std::string_view adText);

}  // namespace vantrel
