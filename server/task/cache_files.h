// Where a cache node keeps its files, and how it makes room for another. Any thread may call these,
// with no lock of the hub held.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/info_hash.h"
#include "server/util/disk_space.h"

namespace vantrel {

class CTaskMgr;

// "X:\zelkMedia\A\B\AB...40 digits.cach"
std::string CacheFilePath(char drive, const InfoHash& hash);
// The hash in a name of 40 hexadecimal digits and ".cach"; nothing for any other name.
std::optional<InfoHash> ParseCacheFileName(std::string_view name);

struct CacheRoom {
    enum class Status {
        Ready,                 // the drive has its reserve free
        BelowReserve,          // it has not, and autoCheckDelUnHot forbids eviction
        NothingToEvict,        // it has not, and the cache library names no further file
        NoDrive,               // the system drive is the only fixed one
        NoDriveAfterEviction,  // the same, found after a file was evicted
    };

    Status status = Status::NoDrive;
    char drive = 0;
};

// Chooses the drive for a new cache file, evicting the least popular ones while it is short of
// minReservedDisk_G. Only cache files are evicted, never a file that the provider published.
CacheRoom MakeRoomInCache(CTaskMgr& tasks,
                          const std::function<DriveTable()>& measure = DriveTable::OfThisMachine);

}  // namespace vantrel
