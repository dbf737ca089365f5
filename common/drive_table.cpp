#include "common/drive_table.h"

#include <algorithm>

#include "common/text.h"
#include "platform/drive.h"

namespace vantrel {
namespace {

constexpr std::uint64_t kMargin = std::uint64_t{512} << 20;
constexpr std::uint64_t kSystemDriveMargin = std::uint64_t{2} << 30;

}  // namespace

bool HasRoom(std::uint64_t freeBytes, std::uint64_t size, bool isSystemDrive) {
    return freeBytes > size && freeBytes - size > (isSystemDrive ? kSystemDriveMargin : kMargin);
}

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
    std::optional<Drive> largest;
    for (const Drive& drive : drives_) {
        // A drive that is quite full still counts: a cache node makes room on it.
        if (drive.letter != systemDrive_ && (!largest || drive.freeBytes > largest->freeBytes)) {
            largest = drive;
        }
    }
    return largest.value_or(Drive{'C', 0});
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

}  // namespace vantrel
