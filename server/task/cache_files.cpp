#include "server/task/cache_files.h"

#include "common/path.h"
#include "common/text.h"
#include "server/task/task_mgr.h"
#include "server/util/cache_library.h"
#include "server/util/settings.h"

namespace vantrel {
namespace {

constexpr std::string_view kCacheSuffix = ".cach";
// What GetLargestFixedDrive answers when the system drive is the only one.
constexpr char kNoOtherDrive = 'C';

// The cache library also knows the provider's own files, and those are not ours to delete.
bool Evict(CTaskMgr& tasks, const InfoHash& hash) {
    const std::optional<std::string> path = tasks.GetTaskFullPath(hash);
    if (!path || ParseCacheFileName(FileNameOf(*path)) != hash) {
        return false;
    }
    tasks.DeleteTask(hash);
    DeleteIfPresent(*path);
    return true;
}

}  // namespace

std::string CacheFilePath(char drive, const InfoHash& hash) {
    const std::string hex = HashToHex(hash);
    return (MediaFolderOn(drive) + hex[0] + '\\' + hex[1] + '\\' + hex).append(kCacheSuffix);
}

std::optional<InfoHash> ParseCacheFileName(std::string_view name) {
    if (!EndsWithNoCase(name, kCacheSuffix)) {
        return std::nullopt;
    }
    return HexToHash(name.substr(0, name.size() - kCacheSuffix.size()));
}

CacheRoom MakeRoomInCache(CTaskMgr& tasks, const std::function<DriveTable()>& measure) {
    using Status = CacheRoom::Status;
    DriveTable::Drive drive = measure().GetLargestFixedDrive();
    if (drive.letter == kNoOtherDrive) {
        return {Status::NoDrive};
    }
    const auto reserve = static_cast<std::uint64_t>(std::max(Settings().minReservedDisk_G.load(), 0)) << 30;
    while (drive.freeBytes < reserve) {
        if (!Settings().autoCheckDelUnHot) {
            return {Status::BelowReserve, drive.letter};
        }
        const std::optional<InfoHash> candidate = GetCacheLibrary().TakeLeastPopular();
        if (!candidate) {
            return {Status::NothingToEvict, drive.letter};
        }
        if (Evict(tasks, *candidate)) {
            drive = measure().GetLargestFixedDrive();
            if (drive.letter == kNoOtherDrive) {
                return {Status::NoDriveAfterEviction};
            }
        }
    }
    return {Status::Ready, drive.letter};
}

}  // namespace vantrel
