// The life of tasks: adding, admitting, switching, upkeep and removal.
#include "server/task/task_mgr.h"

#include <algorithm>
#include <unordered_map>

#include "common/metainfo.h"
#include "common/path.h"
#include "platform/file.h"
#include "server/net/io_manager.h"
#include "server/task/download_task.h"
#include "server/task/piece_map.h"
#include "server/task/seed_files.h"
#include "server/task/upload_task.h"
#include "server/util/cache_library.h"
#include "server/util/log.h"
#include "server/util/paths.h"
#include "server/util/settings.h"

namespace vantrel {
namespace {

constexpr std::time_t kSecondsForFirstData = 1800;
constexpr std::time_t kSecondsPerHour = 3600;

void LogDuplicate(const CTask& existing, std::string_view path) {
    LogToFile(ProgramDir() + "shareFile.log", "file have exist: old: %s, new: %s",
              existing.GetFullPath().c_str(), std::string(path).c_str());
}

bool IsUnfinishedDownload(const CTask& task) {
    return task.IsDownload() && !task.IsComplete();
}

// A cache download has half an hour to get its first data, and maxChannelReservedHour to finish.
bool HasStalled(const CTask& task) {
    const std::time_t age = platform::WallTime() - task.StartTime();
    return age > kSecondsForFirstData && (task.PieceMap().DownloadedBytes() == 0 ||
                                          age > Settings().maxChannelReservedHour * kSecondsPerHour);
}

// Whether a download has enough to be of use to other peers.
bool HasProgressToReport(const CTask& task) {
    constexpr std::uint64_t kEnoughOfUnknownTotal = 10'240'000;
    const std::uint64_t total = task.GetTotalLength();
    const std::uint64_t done = task.PieceMap().DownloadedBytes();
    if (task.Kind() == TASK_KIND_SHARE) {
        return total == 0 ? done > kEnoughOfUnknownTotal : done * 5 > total;
    }
    return task.Kind() == TASK_KIND_DOWNLOAD && done * 2 > total;
}

// Whether the two paths name one entry, whether or not it exists: the same names, as the file system
// compares them, below folders that are one folder under any spelling (a link, a junction, a second
// drive letter). A folder is looked at only when the names below it agree.
bool NameOneEntry(std::string_view path, std::string_view other) {
    for (;;) {
        const std::size_t cut = path.rfind('\\');
        const std::size_t otherCut = other.rfind('\\');
        if (cut == std::string_view::npos || otherCut == std::string_view::npos ||
            ComparablePath(path.substr(cut + 1)) != ComparablePath(other.substr(otherCut + 1))) {
            return false;
        }
        path = path.substr(0, cut);
        other = other.substr(0, otherCut);
        const auto folder = platform::GetFileIdentity(std::string(path) + '\\');
        if (folder && folder == platform::GetFileIdentity(std::string(other) + '\\')) {
            return true;
        }
    }
}

// What LoadAndAdmit answers once it has registered the task.
bool IsRegistered(LoadResult result) {
    return result == LoadResult::Loaded || result == LoadResult::Complete;
}

std::optional<InfoHash> HashOf(const TaskDbRecord* stored) {
    return stored != nullptr ? std::optional(stored->hash) : std::nullopt;
}

template <typename Predicate>
std::size_t CountIf(const TaskList& tasks, Predicate matches) {
    return std::ranges::count_if(tasks, [&](const RefPtr<CTask>& task) { return matches(*task); });
}

}  // namespace

CTaskMgr::CTaskMgr(CDbTaskConfig& database, IIoInterface& disk, CHash2ID& ids)
    : database_(database), disk_(disk), ids_(ids) {}

LoadResult CTaskMgr::AddShareTask(const InfoHash& hash, std::string_view path, const TaskDbRecord* stored,
                                  const ShareOptions& options) {
    const std::lock_guard lock(addMutex_);
    StoredRowKey key(*this, HashOf(stored));
    if (const RefPtr<CTask> existing = FindTask(hash)) {
        LogDuplicate(*existing, path);
        return LoadResult::Duplicate;
    }
    const RefPtr<CTask> task = MakeRef<CDownLoadTask>(Context(), hash, path, stored);
    // Its metainfo would come, and never be stored.
    if (stored == nullptr && !CanStoreMetafile(*task)) {
        return LoadResult::Failed;
    }
    task->pinned = options.pinned;
    task->description.Set(options.description);
    const LoadResult result = LoadAndAdmit(task, stored != nullptr);
    if (IsRegistered(result)) {
        key.GiveUp();
    }
    return result;
}

AddedTask CTaskMgr::AddDownloadTask(std::string_view metafileName, std::string_view saveFolder,
                                    const TaskDbRecord* stored) {
    const std::lock_guard lock(addMutex_);
    StoredRowKey key(*this, HashOf(stored));
    const RefPtr<CTask> task = MakeRef<CDownLoadTask>(Context(), metafileName, saveFolder, stored);
    const LoadResult result = LoadAndAdmit(task, stored != nullptr);
    if (IsRegistered(result)) {
        key.GiveUp();
    }
    return {result, result == LoadResult::Failed ? InfoHash{} : task->Hash()};
}

AddedTask CTaskMgr::AddUploadTask(std::string_view pathAndAd, const TaskDbRecord* stored) {
    const TextHalves halves = SplitAtFirst(pathAndAd, '|');
    // Hashing can take minutes, so a new publish takes the lock only afterwards. A reload does not hash,
    // and holds it throughout, for no add may take the key that its row holds meanwhile.
    std::unique_lock lock(addMutex_, std::defer_lock);
    if (stored != nullptr) {
        lock.lock();
    }
    // A reload finds its own metafile under the key, and a publish anew makes one there for the row
    // that it replaces.
    StoredRowKey key(*this, stored != nullptr ? HashOf(stored) : ReplacedRowOf(halves.before));
    const RefPtr<CTask> task = MakeRef<CUpLoadTask>(Context(), halves.before, halves.after, stored);
    if (IsClaimedByShare(*task)) {
        return {};
    }
    if (const LoadResult loaded = task->Load(stored != nullptr); loaded != LoadResult::Loaded) {
        return {loaded == LoadResult::Postponed ? loaded : LoadResult::Failed};
    }
    if (!lock.owns_lock()) {
        lock.lock();
    }
    if (const RefPtr<CTask> existing = FindTask(task->Hash())) {
        LogDuplicate(*existing, halves.before);
        return {};
    }
    if (IsClaimedByShare(*task)) {
        return {};
    }
    if (stored == nullptr && StorePublishedRow(*task, pathAndAd) != 0) {
        return {};
    }
    Register(task);
    key.GiveUp();
    return {LoadResult::Loaded, task->Hash()};
}

// The limits of the settings hold for this run only, unless the provider saves some.
int CTaskMgr::StorePublishedRow(const CTask& upload, std::string_view pathAndAd) {
    const TaskDbRecord record{.path = std::string(pathAndAd),
                              .hash = upload.Hash(),
                              .ctime = upload.Record().ctime,
                              .type = TASK_KIND_UPLOAD};
    const std::string path = ComparablePath(upload.GetFullPath());
    std::optional<ReplacedRow> replaced;
    {
        const std::lock_guard lock(replacedRowsMutex_);
        if (const auto found = replacedRows_.find(path); found != replacedRows_.end()) {
            replaced = found->second;
        }
    }
    if (!replaced) {
        return database_.AddTask(record);
    }
    if (const int code = database_.ReplaceTask(replaced->hash, record); code != 0) {
        LogMessage(LOG_ERROR, "%s keeps its old row until the next start!\n", upload.GetFullPath().c_str());
        if (replaced->hadNoMetafile && !IsMetafileKeyInUse(upload.GetKey())) {
            DeleteIfPresent(StoredMetafilePath(upload.GetKey()));
        }
        return code;
    }
    {
        const std::lock_guard lock(replacedRowsMutex_);
        replacedRows_.erase(path);
    }
    // The new task is not registered yet, so a task that holds the key is another one.
    if (replaced->progressGoes && !IsMetafileKeyInUse(upload.GetKey())) {
        DeleteIfPresent(ProgressFilePath(upload.GetKey()));
    }
    return 0;
}

bool CTaskMgr::IsMetafileKeyInUse(std::string_view key) const {
    if (!index_.WithKey(key).empty()) {
        return true;
    }
    const std::string comparable = ComparablePath(key);
    const std::lock_guard lock(heldKeysMutex_);
    return heldKeyNames_.contains(comparable);
}

void CTaskMgr::HoldKeysOfStoredRows(const std::vector<TaskDbRecord>& rows) {
    const std::lock_guard lock(heldKeysMutex_);
    HoldKeys(rows);
    storedRowsRead_ = true;
}

void CTaskMgr::HoldKeysOfRowsReadSoFar(const std::vector<TaskDbRecord>& rows) {
    const std::lock_guard lock(heldKeysMutex_);
    HoldKeys(rows);
}

bool CTaskMgr::HoldsKeysOfStoredRows() const {
    const std::lock_guard lock(heldKeysMutex_);
    return storedRowsRead_;
}

void CTaskMgr::HoldKeysOfRowsUnlessHeld(const std::vector<TaskDbRecord>& rows) {
    const std::lock_guard lock(heldKeysMutex_);
    if (!storedRowsRead_) {
        HoldKeys(rows);
        storedRowsRead_ = true;
    }
}

// The key that the row's task will have: a download's is named by its metafile, any other's by its path.
void CTaskMgr::HoldKeys(const std::vector<TaskDbRecord>& rows) {
    for (const TaskDbRecord& row : rows) {
        if (row.type != TASK_KIND_SHARE && row.type != TASK_KIND_DOWNLOAD && row.type != TASK_KIND_UPLOAD) {
            continue;  // the load leaves it as it is, and makes no task of it
        }
        const std::string_view path = SplitAtFirst(row.path, '|').before;
        std::string key = ComparablePath(row.type == TASK_KIND_DOWNLOAD ? MetafileKeyOf(FileNameOf(path))
                                                                        : KeyOfDataPath(path));
        if (heldKeys_.try_emplace(row.hash, key).second) {
            heldKeyNames_.insert(std::move(key));
        }
    }
}

void CTaskMgr::ForgetThatStoredRowsWereRead() {
    const std::lock_guard lock(heldKeysMutex_);
    storedRowsRead_ = false;
}

void CTaskMgr::ReleaseKeyOfStoredRow(const InfoHash& hash) {
    const std::lock_guard lock(heldKeysMutex_);
    if (const auto held = heldKeys_.find(hash); held != heldKeys_.end()) {
        heldKeyNames_.erase(heldKeyNames_.find(held->second));
        heldKeys_.erase(held);
    }
}

CTaskMgr::StoredRowKey::StoredRowKey(CTaskMgr& tasks, const std::optional<InfoHash>& hash)
    : tasks_(tasks), hash_(hash.value_or(InfoHash{})) {
    if (!hash) {
        return;
    }
    const std::lock_guard lock(tasks_.heldKeysMutex_);
    if (const auto held = tasks_.heldKeys_.find(hash_); held != tasks_.heldKeys_.end()) {
        key_ = held->second;
        tasks_.heldKeyNames_.erase(tasks_.heldKeyNames_.find(held->second));
        tasks_.heldKeys_.erase(held);
    }
}

// A row that its reload deleted gives the key up when the load deletes it for good.
CTaskMgr::StoredRowKey::~StoredRowKey() {
    if (!key_) {
        return;
    }
    const std::lock_guard lock(tasks_.heldKeysMutex_);
    if (tasks_.heldKeys_.try_emplace(hash_, *key_).second) {
        tasks_.heldKeyNames_.insert(std::move(*key_));
    }
}

std::optional<InfoHash> CTaskMgr::ReplacedRowOf(std::string_view path) {
    const std::lock_guard lock(replacedRowsMutex_);
    const auto found = replacedRows_.find(ComparablePath(path));
    return found != replacedRows_.end() ? std::optional(found->second.hash) : std::nullopt;
}

// A share task that met another file's metafile under its key at the next start would delete the file.
bool CTaskMgr::IsClaimedByShare(const CTask& upload) const {
    for (const RefPtr<CTask>& holder : index_.WithKey(upload.GetKey())) {
        if (holder->Record().type == TASK_KIND_SHARE) {
            LogDuplicate(*holder, upload.GetFullPath());
            return true;
        }
    }
    return false;
}

LoadResult CTaskMgr::LoadAndAdmit(const RefPtr<CTask>& task, bool reload) {
    const LoadResult result = task->Load(reload);
    if (!IsRegistered(result)) {
        return result;
    }
    const bool tookSlot = Admit(*task, reload);
    if (!reload && database_.AddTask(task->Record()) != 0) {
        if (tookSlot) {
            --runningDownloads_;
        }
        return LoadResult::Failed;
    }
    Register(task);
    return result;
}

// The row is stored before this, so that a task that anyone has seen listed outlasts a kill. A new
// row commits by itself: no thread that adds a task is inside a batch, whose later commit could fail.
void CTaskMgr::Register(const RefPtr<CTask>& task) {
    ids_.Add(task->Hash());
    GetCacheLibrary().RecordHit(task->Hash());
    index_.Insert(task);
}

bool CTaskMgr::Admit(CTask& task, bool reload) {
    // A paused download from a metafile does keep its slot.
    const bool resting =
        task.State() == TASK_STATE_RUNNING ? task.IsComplete() : task.Kind() == TASK_KIND_SHARE;
    if (reload && resting) {
        return false;
    }
    if (runningDownloads_ >= Settings().maxDownTaskSameTime) {
        task.SetPaused();
        return false;
    }
    ++runningDownloads_;
    return true;
}

// The metafile and the progress file are named by the key.
bool CTaskMgr::CanStoreMetafile(const CTask& task) {
    return platform::FitsInOneName(task.GetKey() + std::string(kMetafileSuffix));
}

bool CTaskMgr::SetTaskState(const InfoHash& hash, TaskStateOp operation) {
    const RefPtr<CTask> task = FindTask(hash);
    if (!task) {
        return false;
    }
    switch (operation) {
        case TaskStateOp::Start:
            task->SetRunning();
            return true;
        case TaskStateOp::Pause:
            task->SetPaused();
            return true;
        case TaskStateOp::Delete:
            Stop(task);
            return true;
        case TaskStateOp::PlayOnly:
            PauseAllBut(task);
            task->SetRunning();
            return true;
    }
    return false;
}

void CTaskMgr::RunAllTasks() {
    const CDbTaskConfig::Batch batch(database_);
    for (const RefPtr<CTask>& task : index_.InHashOrder()) {
        task->SetRunning();
    }
}

void CTaskMgr::PauseAllTasks() {
    PauseAllBut(nullptr);
}

void CTaskMgr::SaveAllProgress() {
    for (const RefPtr<CTask>& task : index_.InHashOrder()) {
        task->SaveProgress();
    }
}

void CTaskMgr::PauseAllBut(const RefPtr<CTask>& spared) {
    const CDbTaskConfig::Batch batch(database_);
    for (const RefPtr<CTask>& task : index_.InHashOrder()) {
        if (task != spared && !task->pinned) {
            task->SetPaused();
        }
    }
}

bool CTaskMgr::DeleteTask(const InfoHash& hash, bool withData) {
    const RefPtr<CTask> task = FindTask(hash);
    if (!task) {
        return false;
    }
    const bool deleted = Stop(task, withData);
    TellHub([&](ITaskHub& hub) { hub.CloseTask(hash); });
    return deleted;
}

// The task stays registered until its files are gone, so that no new one can start on them.
bool CTaskMgr::Stop(const RefPtr<CTask>& task, bool withData) {
    const bool deleted = task->SetStopped(withData);
    index_.Remove(task);
    return deleted;
}

void CTaskMgr::RemoveTaskFromIndex(const InfoHash& hash) {
    if (const RefPtr<CTask> task = FindTask(hash)) {
        index_.Remove(task);
    }
}

void CTaskMgr::PeriodicUpkeep() {
    database_.CommitHeldStep();
    WakeTasksWaitingForDrive();
    const bool cacheRole = GetCacheLibrary().IsLoaded();
    const int slots = Settings().maxDownTaskSameTime;
    int running = 0;
    int waiting = 0;
    for (const RefPtr<CTask>& task : index_.InFolderOrder()) {
        for (const ConnKey& conn : task->ExpireRequests()) {
            TellHub([&](ITaskHub& hub) { hub.RequestMoreBlocks(conn); });
        }
        if (!IsUnfinishedDownload(*task)) {
            continue;
        }
        if (task->State() == TASK_STATE_RUNNING) {
            if (cacheRole && HasStalled(*task)) {
                DeleteTask(task->Hash());
                --runningDownloads_;
            } else {
                ++running;
            }
        } else if (cacheRole && task->State() == TASK_STATE_PAUSED) {
            if (runningDownloads_ >= slots) {
                ++waiting;
            } else {
                ResumeWaiting(*task);
                ++running;
            }
        }
    }
    runningDownloads_ = running;
    if (cacheRole) {
        State().cacheTaskCount = running >= slots ? 1 : waiting;
    }
}

void CTaskMgr::ResumeWaiting(CTask& task) {
    task.SetRunning();
    ++runningDownloads_;
    TellHub([&](ITaskHub& hub) {
        hub.AddMasterSource(task.Hash());
        hub.ResumeTask(task.Hash());
    });
}

void CTaskMgr::ReportProgressToTracker() {
    for (const RefPtr<CTask>& task : index_.InHashOrder()) {
        if (HasProgressToReport(*task) && !task->progressReported.exchange(true)) {
            const bool complete = task->PieceMap().DownloadedBytes() >= task->GetTotalLength();
            TellHub([&](ITaskHub& hub) { hub.ReportProgress(task->Hash(), complete); });
        }
    }
}

void CTaskMgr::AnnounceServableTasks() {
    for (const RefPtr<CTask>& task : index_.InHashOrder()) {
        if (task->IsComplete()) {
            AnnounceTask(task->Hash());
        }
    }
}

void CTaskMgr::AnnounceTask(const InfoHash& hash) {
    TellHub([&](ITaskHub& hub) { hub.AnnounceTask(hash); });
}

void CTaskMgr::QueueForPublishing(const std::string& path) {
    if (const PublishQueue queue = publishQueue_.Get()) {
        queue(path);
    }
}

void CTaskMgr::QueueForPublishing(const std::string& path, const ReplacedRow& replaced) {
    {
        const std::lock_guard lock(replacedRowsMutex_);
        replacedRows_[ComparablePath(SplitAtFirst(path, '|').before)] = replaced;
    }
    LogMessage(LOG_INFO, "%s is published anew, and keeps its row until then\n", path.c_str());
    QueueForPublishing(path);
}

RefPtr<CTask> CTaskMgr::FindTaskByPath(std::string_view path) const {
    const TaskList tasks = index_.AtPath(path);
    return tasks.empty() ? nullptr : tasks.front();
}

// Only files of the same length are opened, and only folders above names that agree, or this would take
// seconds on a large server.
bool CTaskMgr::LeadsToDataFile(const std::string& path) const {
    const auto size = platform::FileSize(path);
    const auto identity = size ? platform::GetFileIdentity(path) : std::nullopt;
    for (const RefPtr<CTask>& task : index_.InHashOrder()) {
        for (std::size_t index = 0; identity && index < task->FileCount(); ++index) {
            const FileStatusRecord file = task->FileStatus(index);
            if (file.length == size && platform::GetFileIdentity(file.path) == identity) {
                return true;
            }
        }
        // A task that has written nothing yet has no file to compare with, only its names.
        for (const std::string& data : task->DataPaths()) {
            if (NameOneEntry(path, data) || NameOneEntry(path, PartialPathOf(data))) {
                return true;
            }
        }
    }
    // A task's folder that became a link to nothing leads where no folder is yet. A path whose folder is
    // not there either may be that place, so no other file of that task's file's name goes there.
    if (platform::IsFolder(FolderOf(path))) {
        return false;
    }
    const std::string name = ComparablePath(FileNameOf(path));
    for (const RefPtr<CTask>& task : index_.WithDataFileNamed(FileNameOf(path))) {
        for (const std::string& data : task->DataPaths()) {
            if (ComparablePath(FileNameOf(data)) == name && platform::CrossesLinkToNothing(data)) {
                return true;
            }
        }
    }
    return false;
}

std::optional<std::string> CTaskMgr::DataFileNamedBy(const std::string& path) const {
    for (const RefPtr<CTask>& task : index_.WithDataFileNamed(FileNameOf(path))) {
        for (const std::string& data : task->DataPaths()) {
            if (NameOneEntry(path, data)) {
                return data;
            }
        }
    }
    return std::nullopt;
}

// Two names are of one entry when they agree below some folder that both reach (NameOneEntry), so each
// name is filed under every folder above it, by that folder's identity and the text below it. Each
// folder is looked at once, and only the folders where two rows meet are asked for their final path,
// which keeps this quick on a large server.
std::set<InfoHash> CTaskMgr::RowsOfOneFile(const std::vector<TaskDbRecord>& rows) {
    struct Naming {
        std::size_t row;
        std::string folder;
        std::string path;
    };
    std::map<std::string, std::optional<platform::FileIdentity>> folders;
    std::map<std::pair<platform::FileIdentity, std::string>, std::vector<Naming>> named;
    const auto file = [&](const std::string& path, std::size_t row) {
        for (std::size_t cut = path.rfind('\\'); cut != std::string::npos && cut > 0;
             cut = path.rfind('\\', cut - 1)) {
            std::string folder = path.substr(0, cut + 1);
            const auto [found, isNew] = folders.try_emplace(ComparablePath(folder));
            if (isNew) {
                found->second = platform::GetFileIdentity(folder);
            }
            if (found->second) {
                std::vector<Naming>& here = named[{*found->second, ComparablePath(path.substr(cut + 1))}];
                if (here.empty() || here.back().row != row) {
                    here.push_back({row, std::move(folder), path});
                }
            }
        }
    };
    // Two names of one entry end in one file name, so only the names that two rows end in are filed, and
    // a server whose rows name files of their own asks the file system nothing. A partial name may be
    // another row's file name.
    std::vector<std::pair<std::size_t, std::string>> paths;
    std::vector<std::optional<PieceLayout>> layouts(rows.size());
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const TaskDbRecord& record = rows[row];
        const auto name = [&](const std::string& path) {
            paths.emplace_back(row, path);
            paths.emplace_back(row, PartialPathOf(path));
        };
        if (record.type == TASK_KIND_SHARE) {
            name(std::string(SplitAtFirst(record.path, '|').before));
        } else if (record.type == TASK_KIND_DOWNLOAD) {
            const std::string folder = WithTrailingBackslash(FolderOf(record.path));
            const auto metainfo =
                CMetaInfo::LoadFile(StoredMetafilePath(MetafileKeyOf(FileNameOf(record.path))));
            for (std::size_t index = 0; metainfo && index < metainfo->GetFileCount(); ++index) {
                name(folder + metainfo->GetFilePath(index));
            }
            if (metainfo) {
                layouts[row] = metainfo->Layout();
            }
        }
    }
    // Of each file name, the first row that ends in it and whether another row does too.
    std::unordered_map<std::string, std::pair<std::size_t, bool>> rowsOfName;
    for (const auto& [row, path] : paths) {
        const auto [found, isNew] = rowsOfName.try_emplace(ComparablePath(FileNameOf(path)), row, false);
        found->second.second = found->second.second || found->second.first != row;
    }
    for (const auto& [row, path] : paths) {
        if (rowsOfName.at(ComparablePath(FileNameOf(path))).second) {
            file(path, row);
        }
    }
    // A row whose pieces lie in the file keeps it, for any other would start that file afresh; of rows
    // that each have pieces there, none is made. Where no row has any, the row that spells the folder as
    // the system knows it keeps the file, and where none does, the load keeps the first row's task, and
    // the later rows wait as IsFileOfLoadedTask finds them.
    std::map<std::size_t, bool> recordsPieces;
    const auto hasPieces = [&](std::size_t row) {
        const auto [found, isNew] = recordsPieces.try_emplace(row);
        if (isNew) {
            found->second = RecordsPieces(rows[row], layouts[row]);
        }
        return found->second;
    };
    std::map<std::string, bool> isFinal;
    std::set<InfoHash> waiting;
    for (const auto& [name, namings] : named) {
        if (namings.size() < 2) {
            continue;
        }
        const auto withPieces =
            std::ranges::count_if(namings, [&](const Naming& naming) { return hasPieces(naming.row); });
        if (withPieces > 1) {
            for (const Naming& naming : namings) {
                if (waiting.insert(rows[naming.row].hash).second) {
                    LogMessage(
                        LOG_ERROR,
                        "%s is another name of a file in which another row has pieces too: its row waits "
                        "as it is!\n",
                        naming.path.c_str());
                }
            }
            continue;
        }
        const auto kept =
            withPieces == 1
                ? std::ranges::find_if(namings, [&](const Naming& naming) { return hasPieces(naming.row); })
                : std::ranges::find_if(namings, [&](const Naming& naming) {
                      const auto [found, isNew] = isFinal.try_emplace(ComparablePath(naming.folder));
                      if (isNew) {
                          found->second = platform::IsFinalPath(naming.folder);
                      }
                      return found->second;
                  });
        for (const Naming& naming : namings) {
            const TaskDbRecord& record = rows[naming.row];
            if (kept != namings.end() && naming.row != kept->row && waiting.insert(record.hash).second) {
                LogMessage(LOG_ERROR,
                           withPieces == 1
                               ? "%s is another name of %s, whose row has pieces in it: its row waits "
                                 "as it is!\n"
                               : "%s is another name of %s, which another row names without a link: "
                                 "its row waits as it is!\n",
                           naming.path.c_str(), kept->path.c_str());
            }
        }
    }
    return waiting;
}

// What the row's progress file vouches for, and for a share task a whole file at its final name.
bool CTaskMgr::RecordsPieces(const TaskDbRecord& row, std::optional<PieceLayout> layout) {
    const std::string path(SplitAtFirst(row.path, '|').before);
    const bool isShare = row.type == TASK_KIND_SHARE;
    if (isShare && platform::PathExists(path)) {
        return true;
    }
    const std::string key = isShare ? KeyOfDataPath(path) : MetafileKeyOf(FileNameOf(path));
    if (isShare) {
        if (const auto metainfo = CMetaInfo::LoadFile(StoredMetafilePath(key))) {
            layout = metainfo->Layout();
        }
    }
    if (!layout) {
        return false;
    }
    const std::optional<Bytes> progress = platform::ReadWholeFile(ProgressFilePath(key));
    if (!progress) {
        return false;
    }
    const PieceBitfield present = ParseProgressFile(*progress, *layout);
    return std::ranges::any_of(present.View(), [](std::byte bits) { return bits != std::byte{0}; });
}

std::size_t CTaskMgr::CountRegisteredTasks() const {
    return CountIf(index_.InHashOrder(), [](const CTask& task) { return task.registered.load(); });
}

std::size_t CTaskMgr::CountRunningTasks() const {
    return CountIf(index_.InHashOrder(),
                   [](const CTask& task) { return task.State() == TASK_STATE_RUNNING; });
}

std::size_t CTaskMgr::CountActiveDownloads() const {
    return CountIf(index_.InHashOrder(), [](const CTask& task) {
        return task.State() == TASK_STATE_RUNNING && IsUnfinishedDownload(task);
    });
}

CTaskMgr& GetTaskMgr() {
    static CTaskMgr manager(GetDbTaskConfig(), GetIomgr(), GetHash2ID());
    return manager;
}

}  // namespace vantrel
