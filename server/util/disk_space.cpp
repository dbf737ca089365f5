#include "server/util/disk_space.h"

#include <algorithm>

#include "common/path.h"
#include "common/text.h"
#include "platform/drive.h"
#include "platform/file.h"

namespace vantrel {
namespace {

constexpr std::uint64_t kMargin = std::uint64_t{512} << 20;
constexpr std::uint64_t kSystemDriveMargin = std::uint64_t{2} << 30;

bool HasRoom(std::uint64_t freeBytes, std::uint64_t size, bool isSystemDrive) {
    return freeBytes > size && freeBytes - size > (isSystemDrive ? kSystemDriveMargin : kMargin);
}

}  // namespace

DriveTable::DriveTable(std::vector<Drive> drives, char systemDrive)
    : drives_(std::move(drives)), systemDrive_(systemDrive) {}

DriveTable DriveTable::OfThisMachine() {
    std::vector<Drive> drives;
    for (const char letter : platform::FixedDrives()) {
        drives.push_back(
            {letter, platform::GetDriveSpace(letter).value_or(platform::DriveSpace()).freeBytes});
    }
    return {std::move(drives), platform::SystemDrive()};
}

bool DriveTable::HasEnoughFreeSpace(char letter, std::uint64_t size) const {
    const auto drive = std::ranges::find(drives_, ToUpper(letter), &Drive::letter);
    return drive != drives_.end() && HasRoom(drive->freeBytes, size, drive->letter == systemDrive_);
}

DriveTable::Drive DriveTable::GetLargestFixedDrive() const {
    Drive largest{'C', 0};
    for (const Drive& drive : drives_) {
        if (drive.letter != systemDrive_ && drive.freeBytes > largest.freeBytes) {
            largest = drive;
        }
    }
    return largest;
}

std::optional<char> DriveTable::FindDriveWithSpace(char preferred, std::uint64_t size) const {
    std::string candidates;
    for (const bool after : {true, false}) {
        for (const Drive& drive : drives_) {
            const bool inTurn = after ? drive.letter > ToUpper(preferred) : drive.letter < ToUpper(preferred);
            if (inTurn && drive.letter != systemDrive_) {
                candidates += drive.letter;
            }
        }
    }
    for (const char letter : candidates + systemDrive_) {
        if (HasEnoughFreeSpace(letter, size)) {
            return letter;
        }
    }
    return std::nullopt;
}

std::string MediaFolderOn(char letter) {
    return letter + std::string(":\\zelkMedia\\");
}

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
    const auto other = DriveTable::OfThisMachine().FindDriveWithSpace(letter, size);
    if (!other) {
        return std::nullopt;
    }
    platform::MakeFolder(MediaFolderOn(*other));
    return MediaFolderOn(*other);
}

std::optional<std::string> FindPathOnFixedDrives(std::string_view path) {
    if (path.empty() || path.size() >= kMaxPath) {
        return std::nullopt;
    }
    std::string candidate(path);
    for (const char letter : platform::FixedDrives()) {
        candidate.front() = letter;
        if (platform::PathExists(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace vantrel
