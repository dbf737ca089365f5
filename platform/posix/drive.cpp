#include "platform/drive.h"

#include <sys/statvfs.h>

#include "platform/file.h"

namespace vantrel::platform {

std::string FixedDrives() {
    std::string letters;
    for (char letter = 'C'; letter <= 'Y'; ++letter) {
        if (DriveExists(letter)) {
            letters += letter;
        }
    }
    return letters;
}

char SystemDrive() {
    return 'C';
}

bool DriveExists(char letter) {
    return IsFolder(std::string{letter, ':', '\\'});
}

std::optional<DriveSpace> GetDriveSpace(char letter) {
    struct statvfs status {};
    if (statvfs(NativePath(std::string{letter, ':', '\\'}).c_str(), &status) != 0) {
        return std::nullopt;
    }
    const std::uint64_t free = status.f_bavail * status.f_frsize;
    return DriveSpace{
        .totalBytes = status.f_blocks * status.f_frsize, .freeBytes = free, .availableBytes = free};
}

}  // namespace vantrel::platform
