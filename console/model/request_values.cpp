/*
 * Turns stored paths, limits and export choices into the form that requests to the server take.
 * Nothing is kept between calls, but RequestPath consults both the disk and the list, so its
 * answer can change with either. MakeExportRequest passes its folder through RequestPath as well.
 */
#include "console/model/request_values.h"

#include <algorithm>

#include "common/path.h"
#include "platform/file.h"

namespace vantrel::console {
namespace {

constexpr std::uint8_t kMatchPath = 1;
constexpr std::uint8_t kMatchTime = 2;
constexpr std::uint8_t kMatchKeyword = 4;

}  // namespace

std::string RequestPath(const DirList& dirs, const std::string& path) {
    if (path.empty()) {
        return path;
    }
    const auto target = platform::GetFileInfo(path);
    // Listed children settle it first, then the disk, then the list's memory, and the dot in the
    // name only last.
    const bool isFolder =
        dirs.HasChildren(path) ||
        (target ? target->isFolder : dirs.WasFolder(path).value_or(!HoldsDot(FileNameOf(path))));
    return isFolder ? WithTrailingBackslash(path) : path;
}

std::uint8_t BandwidthByte(std::uint32_t kilobytesPerSecond) {
    // 400 KB/s gives 100. 1024 KB/s gives 256, which a bare cast would wrap to 0, so it is capped
    // at 255 first.
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(kilobytesPerSecond / 4, 255));
}

ExportRequest MakeExportRequest(const DirList& dirs, const ExportSettingsRecord& choices) {
    ExportRequest request;
    if (choices.condition == ExportCondition::ByFolder) {
        // The assignment replaces the whole request and puts both forms back to their defaults, so
        // it has to stay ahead of the two choices below.
        request = {.text = RequestPath(dirs, choices.folder), .condition = kMatchPath};
    } else if (choices.condition == ExportCondition::ByTime) {
        request = {.condition = kMatchTime};
    } else if (choices.condition == ExportCondition::ByKeyword) {
        request = {.text = choices.keyword, .condition = kMatchKeyword};
    }

    if (choices.scheme == ExportScheme::Http) {
        request.linkForm = netlib::LinkForm::Http;
    } else if (choices.scheme == ExportScheme::Rezo) {
        request.linkForm = netlib::LinkForm::Rezo;
    }

    if (choices.nameForm == ExportNameForm::FolderAndName) {
        request.nameForm = netlib::NameForm::WithoutDrive;
    } else if (choices.nameForm == ExportNameForm::FullPath) {
        request.nameForm = netlib::NameForm::FullPath;
    }
    return request;
}

}  // namespace vantrel::console
