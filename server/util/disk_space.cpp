/*
 * Settles which drive a path is to use, taking its first character as the drive letter. One
 * function weighs free space and may turn to another drive; the other tries letters until the path
 * exists.
 */
#include "server/util/disk_space.h"

#include "common/path.h"
#include "common/text.h"
#include "platform/drive.h"
#include "platform/file.h"

namespace vantrel {

std::optional<std::string> SelectDownloadPath(const std::string& downPath, std::uint64_t size) {
    const char letter = ToUpper(downPath.empty() ? '\0' : downPath.front());
    const auto space = platform::GetDriveSpace(letter);
    if (space && HasRoom(space->freeBytes, size, letter == platform::SystemDrive())) {
        return downPath;
    }
    // A drive that is there but does not answer may only be busy: nothing is sent elsewhere for that.
    if (!space && platform::DriveExists(letter)) {
        return std::nullopt;
    }
    // Reached when the preferred drive lacks room or does not exist.
    const auto other = DriveTable::OfThisMachine().FindDriveWithSpace(letter, size);
    if (!other) {
        return std::nullopt;
    }
    platform::MakeFolder(MediaFolderOn(*other));
    return MediaFolderOn(*other);
}

std::optional<std::string> FindPathOnFixedDrives(std::string_view path) {
    // The test for empty also protects front() below.
    if (path.empty() || path.size() >= kMaxPath) {
        return std::nullopt;
    }
    std::string candidate(path);
    for (const char letter : platform::FixedDrives()) {
        // Only the letter changes: D:\\a is tried as C:\\a, so the path must begin with a drive
        // letter.
        candidate.front() = letter;
        if (platform::PathExists(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace vantrel
