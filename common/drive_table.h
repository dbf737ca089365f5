// Which drive has room for downloads. The server and the admin library choose alike. Any thread may
// call these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// Whether `size` more bytes leave 512 MB free, or 2 GB on the system drive.
bool HasRoom(std::uint64_t freeBytes, std::uint64_t size, bool isSystemDrive);

// The fixed drives as they were at one moment, and the decisions that follow from them.
class DriveTable {
public:
    struct Drive {
        char letter = 0;
        std::uint64_t freeBytes = 0;
    };

    // `drives` is in letter order.
    DriveTable(std::vector<Drive> drives, char systemDrive);
    static DriveTable OfThisMachine();

    bool HasEnoughFreeSpace(char letter, std::uint64_t size) const;

    // The fixed drive with the most room, the system drive apart; 'C' with 0 bytes when there is none.
    Drive GetLargestFixedDrive() const;

    // A fixed drive with room: those after `preferred` first, then those before it, the system drive last.
    std::optional<char> FindDriveWithSpace(char preferred, std::uint64_t size) const;

private:
    std::vector<Drive> drives_;
    char systemDrive_;
};

// "X:\zelkMedia\"
std::string MediaFolderOn(char letter);

}  // namespace vantrel
