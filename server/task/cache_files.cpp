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

bool IsCacheFileOf(std::string_view path, const InfoHash& hash) {
    return ParseCacheFileName(FileNameOf(path)) == hash;
}

// The cache library also knows the provider's own files, and those are not ours to delete.
bool Evict(CTaskMgr& tasks, const InfoHash& hash) {
    const std::optional<std::string> path = tasks.GetTaskFullPath(hash);
    if (!path || !IsCacheFileOf(*path, hash)) {
        return false;
    }
    // A row that could not be deleted makes the task again at the next start, on this file.
    return tasks.DeleteTask(hash, true);
}

std::vector<InfoHash> CacheFileTasks(const CTaskMgr& tasks) {
    std::vector<InfoHash> hashes;
    for (const RefPtr<CTask>& task : tasks.ListTasks()) {
        if (IsCacheFileOf(task->GetFullPath(), task->Hash())) {
            hashes.push_back(task->Hash());
        }
    }
    return hashes;
}

// The files to evict, the first first. A library that can rank is asked once about the cache files
// alone, so that the provider's files keep their places in its table and a handshake costs one walk
// over the tasks. An older library names one file at a time and forgets each one that it names.
std::function<std::optional<InfoHash>()> EvictionOrder(const CTaskMgr& tasks) {
    auto ranked = GetCacheLibrary().RankLeastPopular(CacheFileTasks(tasks));
    if (!ranked) {
        return [] { return GetCacheLibrary().TakeLeastPopular(); };
    }
    return [ranked = std::move(*ranked), next = std::size_t{0}]() mutable {
        return next < ranked.size() ? std::optional(ranked[next++]) : std::nullopt;
    };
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
    if (drive.freeBytes >= reserve) {
        return {Status::Ready, drive.letter};
    }
    if (!Settings().autoCheckDelUnHot) {
        return {Status::BelowReserve, drive.letter};
    }
    const auto nextToEvict = EvictionOrder(tasks);
    while (drive.freeBytes < reserve) {
        const std::optional<InfoHash> candidate = nextToEvict();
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
