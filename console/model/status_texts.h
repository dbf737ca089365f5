// The texts of the status page. Nothing here holds state.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "netlib/entries.h"
#include "platform/drive.h"

namespace vantrel::console {

struct StatusTextRecord {
    std::string serverId;
    std::string serverState;
    std::string sentSize;
    std::string receivedSize;
    std::string sendSpeed;
    std::string receiveSpeed;
    std::string defaultSpeed;
    std::string connectionLimit;
    std::string sourceLimit;
    std::string filesWaiting;
    std::string filesPublished;
    std::string diskTotal;
    std::string diskUsed;
    std::string diskFree;
};

// While the status bears no id, only the state is written and the other texts stay.
void FormatServerStatus(const netlib::ServerStatus& status, bool connected, StatusTextRecord& texts);

// Writes the three disk texts from the sums over these drives.
void FormatDiskSpace(std::span<const platform::DriveSpace> drives, StatusTextRecord& texts);

std::string FormatRunningTime(std::int64_t seconds);

}  // namespace vantrel::console
