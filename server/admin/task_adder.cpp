#include "server/admin/task_adder.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <unordered_map>
#include <unordered_set>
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
constexpr auto kPauseBetweenReads = std::chrono::milliseconds(250);

std::optional<std::string> ChooseSaveFolder(std::string_view wanted, std::uint64_t size) {
    if (!wanted.empty() && DriveTable::OfThisMachine().HasEnoughFreeSpace(wanted.front(), size)) {
        return std::string(wanted);
    }
    return SelectDownloadPath(Settings().downPath.Get(), size);
}

}  // namespace

// A share task deletes what lies at its path and at its partial name, and a download writes its data files
// there. A row that names either may belong to a task that this run has not made, or whose deletion has not
// been stored: its file must stay.
bool TaskAdder::IsPathOfStoredRow(const std::vector<std::string>& paths) {
    std::unordered_set<std::string> comparable;
    for (const std::string& path : paths) {
        comparable.insert(ComparablePath(path));
        comparable.insert(ComparablePath(PartialPathOf(path)));
    }
    const std::optional<bool> named = database_.HasRowWithPath([&](std::string_view stored) {
        return comparable.contains(ComparablePath(SplitAtFirst(stored, '|').before));
    });
    return named != false || IsFileOfUnmadeRow(paths) || IsDataOfUnmadeDownload(paths);
}

// Short names, links and junctions lead to a file in ways that no text shows. The loads of share tasks
// and downloads look at the files of the tasks that this run has made; a row without a task has only its
// path, or its metafile's names, so what lies there is compared with what lies at the paths and at their
// partial names.
bool TaskAdder::IsFileOfUnmadeRow(const std::vector<std::string>& paths) {
    // By size: only files of the same size are opened, which keeps this quick on a large server.
    std::multimap<std::uint64_t, platform::FileIdentity> present;
    for (const std::string& path : paths) {
        for (const std::string& candidate : {path, PartialPathOf(path)}) {
            const auto size = platform::FileSize(candidate);
            const auto identity = size ? platform::GetFileIdentity(candidate) : std::nullopt;
            if (identity) {
                present.emplace(*size, *identity);
            }
        }
    }
    if (present.empty()) {
        return false;
    }
    const auto isPresent = [&](const std::string& named) {
        const auto size = platform::FileSize(named);
        if (!size || !present.contains(*size)) {
            return false;
        }
        const auto identity = platform::GetFileIdentity(named);
        const auto [first, last] = present.equal_range(*size);
        return std::any_of(first, last, [&](const auto& file) { return identity == file.second; });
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
    // A download's row names its data files through its stored metafile, which is read only here, when
    // an asked path or its partial name is there.
    const std::optional<std::vector<TaskDbRecord>> downloads = database_.RowsOfKind(TASK_KIND_DOWNLOAD);
    if (!downloads) {
        return true;
    }
    for (const TaskDbRecord& row : *downloads) {
        if (tasks_.HasTask(row.hash)) {
            continue;
        }
        const std::string folder = WithTrailingBackslash(FolderOf(row.path));
        const auto metainfo = CMetaInfo::LoadFile(StoredMetafilePath(MetafileKeyOf(FileNameOf(row.path))));
        for (std::size_t index = 0; metainfo && index < metainfo->GetFileCount(); ++index) {
            const std::string dataPath = folder + metainfo->GetFilePath(index);
            if (isPresent(dataPath) || isPresent(PartialPathOf(dataPath))) {
                return true;
            }
        }
    }
    return false;
}

// A download's row names its metafile and its save folder; the names of its data files are in the metafile
// that it stored. A task of this run knows its own files, which the share task's load looks at, so only
// the rows without one are read. A save folder is reached by its own spelling or through a link or a
// junction, so each folder above an asked path is compared with it as text and as the folder that it
// leads to. Each distinct folder is looked at once, and a metafile is read only for a row whose save
// folder holds an asked path.
bool TaskAdder::IsDataOfUnmadeDownload(const std::vector<std::string>& paths) {
    const std::optional<std::vector<TaskDbRecord>> downloads = database_.RowsOfKind(TASK_KIND_DOWNLOAD);
    if (!downloads) {
        return true;
    }
    std::unordered_map<std::string, std::optional<platform::FileIdentity>> identities;
    const auto identityOf = [&](const std::string& folder, const std::string& comparable) {
        const auto [found, isNew] = identities.try_emplace(comparable);
        if (isNew) {
            found->second = platform::GetFileIdentity(folder);
        }
        return found->second;
    };
    // What lies below each folder above an asked path, by the folder's text and by what it leads to.
    std::unordered_map<std::string, std::vector<std::string>> belowText;
    std::map<platform::FileIdentity, std::vector<std::string>> belowIdentity;
    for (const std::string& path : paths) {
        for (std::size_t end = path.find('\\'); end != std::string::npos; end = path.find('\\', end + 1)) {
            const std::string folder = path.substr(0, end + 1);
            const std::string comparable = ComparablePath(folder);
            std::string below = path.substr(end + 1);
            if (const auto identity = identityOf(folder, comparable)) {
                belowIdentity[*identity].push_back(below);
            }
            belowText[comparable].push_back(std::move(below));
        }
    }
    for (const TaskDbRecord& row : *downloads) {
        if (tasks_.HasTask(row.hash)) {
            continue;
        }
        const std::string folder = WithTrailingBackslash(FolderOf(row.path));
        const std::string comparableFolder = ComparablePath(folder);
        // The asked paths and their partial names, spelt in this row's save folder.
        std::unordered_set<std::string> asked;
        const auto add = [&](const std::vector<std::string>& names) {
            for (const std::string& below : names) {
                asked.insert(ComparablePath(folder + below));
                asked.insert(ComparablePath(PartialPathOf(folder + below)));
            }
        };
        if (const auto found = belowText.find(comparableFolder); found != belowText.end()) {
            add(found->second);
        }
        if (const auto identity = identityOf(folder, comparableFolder)) {
            if (const auto found = belowIdentity.find(*identity); found != belowIdentity.end()) {
                add(found->second);
            }
        }
        if (asked.empty()) {
            continue;
        }
        // Without its metafile the task cannot come back, and names no file.
        const auto metainfo = CMetaInfo::LoadFile(StoredMetafilePath(MetafileKeyOf(FileNameOf(row.path))));
        for (std::size_t index = 0; metainfo && index < metainfo->GetFileCount(); ++index) {
            const std::string dataPath = folder + metainfo->GetFilePath(index);
            if (asked.contains(ComparablePath(dataPath)) ||
                asked.contains(ComparablePath(PartialPathOf(dataPath)))) {
                return true;
            }
        }
    }
    return false;
}

// The rows are read when the database opens and again by the load; while another program holds the file
// both reads fail, and each add tries once more.
bool TaskAdder::StoredRowsHoldTheirKeys(std::string_view asked) {
    if (tasks_.HoldsKeysOfStoredRows()) {
        return true;
    }
    std::vector<TaskDbRecord> records;
    if (database_.IsOpen()) {
        if (database_.LoadAllTasks(records) == 0) {
            tasks_.HoldKeysOfRowsUnlessHeld(records);
            return true;
        }
        tasks_.HoldKeysOfRowsReadSoFar(records);
    }
    LogMessage(LOG_ERROR,
               "The stored tasks cannot be read yet, so no add can tell which files are theirs: %s "
               "is not added!\n",
               std::string(asked).c_str());
    return false;
}

bool TaskAdder::AddTaskByHash(const InfoHash& hash, std::string_view path) {
    if (!StoredRowsHoldTheirKeys(path) || database_.HasRow(hash) != false ||
        IsPathOfStoredRow({std::string(path)})) {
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
    if (!StoredRowsHoldTheirKeys(metafilePath)) {
        return {AddTorrentResult::NotCreated};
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
    // The download writes its data files and their partial names, as a share task does its path.
    std::vector<std::string> dataPaths;
    for (std::size_t index = 0; index < metainfo->GetFileCount(); ++index) {
        dataPaths.push_back(WithTrailingBackslash(*folder) + metainfo->GetFilePath(index));
    }
    if (IsPathOfStoredRow(dataPaths)) {
        return {AddTorrentResult::NotCreated};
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
    if (!StoredRowsHoldTheirKeys(SplitAtFirst(pathAndAd, '|').before)) {
        return std::nullopt;
    }
    const AddedTask added = tasks_.AddUploadTask(pathAndAd);
    if (added.result != LoadResult::Loaded) {
        return std::nullopt;
    }
    hub_.AnnounceTask(added.hash);
    return added.hash;
}

// The console's adds are answered from before the start's load begins, so the stored rows hold their
// keys from the moment the database opens; the load holds them again should that read have failed.
bool TaskAdder::OpenDatabase() {
    if (database_.IsOpen()) {
        return true;
    }
    if (!database_.Open(ProgramDir() + std::string(kTaskDbFileName))) {
        return false;
    }
    tasks_.ForgetThatStoredRowsWereRead();
    if (std::vector<TaskDbRecord> records; database_.LoadAllTasks(records) == 0) {
        tasks_.HoldKeysOfStoredRows(records);
    } else {
        tasks_.HoldKeysOfRowsReadSoFar(records);
    }
    return true;
}

// Another program may hold the file for as long as it likes (a backup, a viewer left open); each try waits
// for the database's busy time, and a stop ends the waiting. Any other failure ends the load at once.
TaskAdder::RowsRead TaskAdder::ReadStoredRows(std::vector<TaskDbRecord>& records,
                                              const std::function<bool()>& stopRequested) {
    for (bool told = false;; told = true) {
        records.clear();
        const int code = database_.LoadAllTasks(records);
        if (code == 0) {
            return RowsRead::Read;
        }
        // A damaged page or a failing drive: the rows before it load, and the rest wait unread.
        if (!CDbTaskConfig::IsHeldByAnother(code)) {
            return RowsRead::Partly;
        }
        if (!told) {
            LogMessage(LOG_ERROR,
                       "Another program holds the task database: the stored tasks load once it "
                       "lets go, and until then every add is refused.\n");
        }
        if (stopRequested && stopRequested()) {
            LogMessage(LOG_INFO, "The stop ends the load: the stored tasks wait for the next start.\n");
            return RowsRead::Stopped;
        }
        // Each try holds the database's lock for its whole busy time; without a pause the next would take
        // it again at once, and an add that waits for it would never be answered. Nothing tells of the
        // file being let go, so this is a pause and not a wait for an event.
        std::this_thread::sleep_for(kPauseBetweenReads);
    }
}

bool TaskAdder::LoadTasksFromDb(const std::function<bool()>& stopRequested) {
    if (!OpenDatabase()) {
        LogMessage(LOG_ERROR, "Open DataBase Failed!\n");
        return false;
    }
    std::vector<TaskDbRecord> records;
    const RowsRead read = ReadStoredRows(records, stopRequested);
    if (read != RowsRead::Read && read != RowsRead::Partly) {
        return read == RowsRead::Stopped;
    }
    if (read == RowsRead::Read) {
        tasks_.HoldKeysOfStoredRows(records);
    } else {
        tasks_.HoldKeysOfRowsReadSoFar(records);
    }
    const std::set<InfoHash> waiting = CTaskMgr::RowsOfOneFile(records);
    const CDbTaskConfig::Batch batch(database_);
    for (std::size_t loaded = 0; loaded < records.size(); ++loaded) {
        // A held database makes each row's deletion wait, which would keep a stop waiting for minutes.
        // The rows not looked at stay as they are, for the next start.
        if (stopRequested && stopRequested()) {
            LogMessage(LOG_INFO, "The stop ends the load: %zu stored tasks wait for the next start.\n",
                       records.size() - loaded);
            break;
        }
        const TaskDbRecord& record = records[loaded];
        // The console may have added this one since the admin port opened; it is made already.
        if (tasks_.HasTask(record.hash)) {
            tasks_.ReleaseKeyOfStoredRow(record.hash);
            continue;
        }
        // A row that names another row's file through a link would write into that file, or delete it.
        if (waiting.contains(record.hash)) {
            continue;
        }
        // Rows are deleted by hash, so the failure of a duplicate must not cost the live task its row.
        if (!Reload(record) && !tasks_.HasTask(record.hash) && database_.DeleteTask(record.hash) == 0) {
            tasks_.ReleaseKeyOfStoredRow(record.hash);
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
