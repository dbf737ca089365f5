#include "platform/drive.h"

#include <windows.h>

#include <array>

namespace vantrel::platform {
namespace {

std::wstring RootOf(char letter) {
    return {static_cast<wchar_t>(letter), L':', L'\\'};
}

}  // namespace

std::string FixedDrives() {
    const DWORD present = GetLogicalDrives();
    std::string letters;
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        if ((present >> (letter - 'A') & 1) != 0 && GetDriveTypeW(RootOf(letter).c_str()) == DRIVE_FIXED) {
            letters += letter;
        }
    }
    return letters;
}

char SystemDrive() {
    std::array<wchar_t, MAX_PATH> folder{L'C'};
    GetSystemDirectoryW(folder.data(), folder.size());
    return static_cast<char>(towupper(folder.front()));
}

bool DriveExists(char letter) {
    return GetDriveTypeW(RootOf(letter).c_str()) > DRIVE_NO_ROOT_DIR;
}

std::optional<DriveSpace> GetDriveSpace(char letter) {
    ULARGE_INTEGER available{};
    ULARGE_INTEGER total{};
    ULARGE_INTEGER free{};
    if (!GetDiskFreeSpaceExW(RootOf(letter).c_str(), &available, &total, &free)) {
        return std::nullopt;
    }
    return DriveSpace{
        .totalBytes = total.QuadPart, .freeBytes = free.QuadPart, .availableBytes = available.QuadPart};
}

}  // namespace vantrel::platform
