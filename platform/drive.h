// The machine's drives, by letter. Results are in upper case; arguments may be in either.
//
// On POSIX each entry "c" to "y" of the folder "drives" beside the executable is a fixed drive, and
// Z: is the host's root, which is not. Any thread may call these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vantrel::platform {

// The letters in order, for example "CDF".
std::string FixedDrives();
char SystemDrive();
bool DriveExists(char letter);

struct DriveSpace {
    std::uint64_t totalBytes = 0;
    std::uint64_t freeBytes = 0;
    // As much of that as this account's quota allows.
    std::uint64_t availableBytes = 0;
};
std::optional<DriveSpace> GetDriveSpace(char letter);

}  // namespace vantrel::platform
