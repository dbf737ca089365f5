#include "server/admin/task_adder.h"

#include <algorithm>
#include <vector>

#include "common/metainfo.h"
#include "common/path.h"
#include "common/text.h"
#include "platform/file.h"
#include "server/task/data_file.h"
#include "server/task/seed_files.h"
#include "server/util/disk_space.h"
#include "server/util/log.h"
#include "server/util/paths.h"
#include "server/util/settings.h"

namespace vantrel {
namespace {

constexpr std::uint64_t kDownloadSizeLimit = std::uint64_t{1} << 31;

std::optional<std::string> ChooseSaveFolder(std::string_view wanted, std::uint64_t size) {
    if (!wanted.empty() && DriveTable::OfThisMachine().HasEnoughFreeSpace(wanted.front(), size)) {
        return std::string(wanted);
    }
    return SelectDownloadPath(Settings().downPath.Get(), size);
}

}  // namespace

// A share task deletes what lies at its path and at its partial name. A row that names either may belong
// to a task that this run has not made, or whose deletion has not been stored: its file must stay.
bool TaskAdder::IsPathOfStoredRow(std::string_view path) {
    const std::string final = ComparablePath(path);
    const std::string partial = ComparablePath(PartialPathOf(path));
    const std::optional<bool> named = database_.HasRowWithPath([&](std::string_view stored) {
        const std::string comparable = ComparablePath(SplitAtFirst(stored, '|').before);
        return comparable == final || comparable == partial;
    });
    return named != false || IsFileOfUnmadeRow(path) || IsDataOfUnmadeDownload(final, partial);
}

// Short names, links and junctions lead to a file in ways that no text shows. The share task's load
// looks at the files of the tasks that this run has made; a row without a task has only its path, so
// what lies there is compared with what lies at the path and at its partial name.
bool TaskAdder::IsFileOfUnmadeRow(std::string_view path) {
    struct PresentFile {
        std::uint64_t size = 0;
        platform::FileIdentity identity;
    };
    std::vector<PresentFile> present;
    for (const std::string& candidate : {std::string(path), PartialPathOf(path)}) {
        const auto size = platform::FileSize(candidate);
        const auto identity = platform::GetFileIdentity(candidate);
        if (size && identity) {
            present.push_back({*size, *identity});
        }
    }
    if (present.empty()) {
        return false;
    }
    // Only files of the same size are opened, which keeps this quick on a large server.
    const auto isPresent = [&](const std::string& named) {
        const auto size = platform::FileSize(named);
        return size && std::ranges::any_of(present, [&](const PresentFile& file) {
                   return file.size == *size && platform::GetFileIdentity(named) == file.identity;
               });
    };
    for (const TaskKind kind : {TASK_KIND_SHARE, TASK_KIND_UPLOAD}) {
        const std::optional<std::vector<TaskDbRecord>> rows = database_.RowsOfKind(kind);
        if (!rows) {
            return true;
        }
        for (const TaskDbRecord& row : *rows) {
            const std::string stored(SplitAtFirst(row.path, '|').before);
            if (!tasks_.HasTask(row.hash) && (isPresent(stored) || isPresent(PartialPathOf(stored)))) {
                return true;
            }
        }
    }
    return false;
}

// A download's row names its metafile and its save folder; the names of its data files are in the metafile
// that it stored. A task of this run knows its own files, which the share task's load looks at, so only
// the rows without one are read, and only those whose save folder holds the path.
bool TaskAdder::IsDataOfUnmadeDownload(const std::string& final, const std::string& partial) {
    const std::optional<std::vector<TaskDbRecord>> downloads = database_.RowsOfKind(TASK_KIND_DOWNLOAD);
    if (!downloads) {
        return true;
    }
    const auto named = [&](const std::string& dataPath) {
        const std::string comparable = ComparablePath(dataPath);
        const std::string comparablePartial = ComparablePath(PartialPathOf(dataPath));
        return comparable == final || comparable == partial || comparablePartial == final ||
               comparablePartial == partial;
    };
    for (const TaskDbRecord& row : *downloads) {
        const std::string folder = WithTrailingBackslash(FolderOf(row.path));
        if (tasks_.HasTask(row.hash) || !final.starts_with(ComparablePath(folder) + '\\')) {
            continue;
        }
        // Without its metafile the task cannot come back, and names no file.
        const auto metainfo = CMetaInfo::LoadFile(StoredMetafilePath(MetafileKeyOf(FileNameOf(row.path))));
        for (std::size_t index = 0; metainfo && index < metainfo->GetFileCount(); ++index) {
            if (named(folder + metainfo->GetFilePath(index))) {
                return true;
            }
        }
    }
    return false;
}

bool TaskAdder::AddTaskByHash(const InfoHash& hash, std::string_view path) {
    if (database_.HasRow(hash) != false || IsPathOfStoredRow(path)) {
        return false;
    }
    return StartDownload(hash, tasks_.AddShareTask(hash, path), TASK_KIND_SHARE);
}

AddedTorrent TaskAdder::AddTaskFromTorrent(std::string_view metafilePath, std::string_view saveFolder) {
    const auto metainfo = CMetaInfo::LoadFile(metafilePath);
    if (!metainfo || metainfo->GetTotalLength() >= kDownloadSizeLimit) {
        return {AddTorrentResult::BadMetafile};
    }
    const InfoHash hash = metainfo->ComputeInfoHash();
    if (tasks_.HasTask(hash)) {
        return {AddTorrentResult::AlreadyExists};
    }
    // A row without a task is one that the start's load has yet to reach: that task would come back in
    // its own folder at the next start. It will be made in a moment, from the files that it has.
    const std::optional<bool> hasRow = database_.HasRow(hash);
    if (hasRow != false) {
        return {hasRow ? AddTorrentResult::AlreadyExists : AddTorrentResult::NotCreated};
    }
    const auto folder = ChooseSaveFolder(saveFolder, metainfo->GetTotalLength());
    if (!folder) {
        return {AddTorrentResult::DiskFull};
    }
    // The key names the stored metafile, and the folder of a metafile's several files.
    const std::string& key = metainfo->GetKey();
    if (!IsSafeFileName(key) || tasks_.IsMetafileKeyInUse(key)) {
        return {AddTorrentResult::NotCreated};
    }
    // A metafile that lay there unused is written over, and gets its bytes back when the add is refused;
    // one that cannot be read back is not written over.
    const std::string stored = StoredMetafilePath(key);
    const bool existed = platform::PathExists(stored);
    const std::optional<Bytes> before = existed ? platform::ReadWholeFile(stored) : std::nullopt;
    if ((existed && !before) || !platform::WriteWholeFile(stored, metainfo->Raw())) {
        return {AddTorrentResult::NotCreated};
    }

    const AddedTask added = tasks_.AddDownloadTask(FileNameOf(metafilePath), WithTrailingBackslash(*folder));
    if (!StartDownload(added.hash, added.result, TASK_KIND_DOWNLOAD)) {
        if (before) {
            platform::WriteWholeFile(stored, *before);
        } else {
            platform::RemoveFile(stored);
        }
        const bool exists = added.result == LoadResult::Duplicate;
        return {exists ? AddTorrentResult::AlreadyExists : AddTorrentResult::NotCreated};
    }
    return {AddTorrentResult::Added, added.hash};
}

std::optional<InfoHash> TaskAdder::AddUploadTaskByPath(const std::string& pathAndAd) {
    const AddedTask added = tasks_.AddUploadTask(pathAndAd);
    if (added.result != LoadResult::Loaded) {
        return std::nullopt;
    }
    hub_.AnnounceTask(added.hash);
    return added.hash;
}

bool TaskAdder::OpenDatabase() {
    return database_.IsOpen() || database_.Open(ProgramDir() + std::string(kTaskDbFileName));
}

bool TaskAdder::LoadTasksFromDb() {
    if (!OpenDatabase()) {
        LogMessage(LOG_ERROR, "Open DataBase Failed!\n");
        return false;
    }
    std::vector<TaskDbRecord> records;
    if (database_.LoadAllTasks(records) != 0) {
        return false;
    }
    const CDbTaskConfig::Batch batch(database_);
    for (const TaskDbRecord& record : records) {
        // The console may have added this one since the admin port opened; it is made already.
        if (tasks_.HasTask(record.hash)) {
            continue;
        }
        // Rows are deleted by hash, so the failure of a duplicate must not cost the live task its row.
        if (!Reload(record) && !tasks_.HasTask(record.hash)) {
            database_.DeleteTask(record.hash);
        }
    }
    return true;
}

bool TaskAdder::Reload(const TaskDbRecord& record) {
    switch (record.type) {
        case TASK_KIND_SHARE:
            return ReloadShareTask(record);
        case TASK_KIND_DOWNLOAD:
            return ReloadDownloadTask(record);
        case TASK_KIND_UPLOAD:
            return ReloadUploadTask(record);
        default:
            return true;  // the row stays as it is
    }
}

// A postponed task keeps its row for the next start.
bool TaskAdder::ReloadShareTask(const TaskDbRecord& record) {
    const LoadResult result = tasks_.AddShareTask(record.hash, record.path, &record);
    return result == LoadResult::Postponed || StartDownload(record.hash, result, record.type);
}

bool TaskAdder::ReloadDownloadTask(const TaskDbRecord& record) {
    const AddedTask added = tasks_.AddDownloadTask(FileNameOf(record.path), FolderOf(record.path), &record);
    return added.result == LoadResult::Postponed || StartDownload(added.hash, added.result, record.type);
}

bool TaskAdder::ReloadUploadTask(const TaskDbRecord& record) {
    const AddedTask added = tasks_.AddUploadTask(record.path, &record);
    if (added.result != LoadResult::Loaded) {
        return added.result == LoadResult::Postponed;
    }
    hub_.AnnounceTask(added.hash);
    return true;
}

bool TaskAdder::StartDownload(const InfoHash& hash, LoadResult result, TaskKind kind) {
    if (result == LoadResult::Complete) {
        hub_.AnnounceTask(hash);
        return true;
    }
    if (result != LoadResult::Loaded) {
        return false;
    }
    if (kind == TASK_KIND_DOWNLOAD) {
        for (const std::string& url : tasks_.GetTaskTrackers(hash)) {
            hub_.AddTrackerUrl(hash, url);
        }
    }
    hub_.AddMasterSource(hash);
    return true;
}

}  // namespace vantrel
