// A task's record, state and metainfo.
#include "server/task/task.h"

#include "common/path.h"
#include "server/task/cache_files.h"
#include "server/task/seed_files.h"
#include "server/util/cache_library.h"
#include "server/util/settings.h"

namespace vantrel {
namespace {

TaskDbRecord NewRecord(TaskKind kind, std::string path) {
    return {.path = std::move(path),
            .ctime = static_cast<std::int32_t>(platform::WallTime()),
            .uplimit = Settings().upLimit,
            .nplimit = Settings().npLimit,
            .srclimit = Settings().srcLimit,
            .type = kind};
}

TaskFlags Changed(TaskFlags flags, TaskFlags bit, FlagChange change) {
    switch (change) {
        case FlagChange::Set:
            return flags | bit;
        case FlagChange::Clear:
            return flags & ~bit;
        default:
            return flags;
    }
}

}  // namespace

CTask::Place CTask::Place::OfDataFile(std::string_view path) {
    return {std::string(FolderOf(path)), std::string(FileNameOf(path)), KeyOfDataPath(path)};
}

CTask::CTask(TaskContext& context, TaskKind kind, Place place, const TaskDbRecord* stored)
    : context_(context),
      directory_(std::move(place.directory)),
      name_(std::move(place.name)),
      key_(std::move(place.key)),
      kind_(kind),
      pieceMap_(key_),
      record_(stored != nullptr ? *stored : NewRecord(kind, GetFullPath())),
      startTime_(platform::WallTime()) {
    if (record_.state != TASK_STATE_RUNNING) {
        state_ = TASK_STATE_PAUSED;
    }
    if (kind != TASK_KIND_DOWNLOAD && GetCacheLibrary().IsLoaded()) {
        cacheHash_ = ParseCacheFileName(name_);
    }
}

TaskDbRecord CTask::Record() const {
    const std::lock_guard lock(recordMutex_);
    return RecordLocked();
}

TaskDbRecord CTask::RecordLocked() const {
    TaskDbRecord record = record_;
    record.hash = hash_;
    record.state = state_;
    return record;
}

TaskFlags CTask::Flags() const {
    const std::lock_guard lock(recordMutex_);
    return record_.isverify;
}

std::uint8_t CTask::UpLimit() const {
    const std::lock_guard lock(recordMutex_);
    return record_.uplimit;
}

void CTask::SetRunning() {
    SaveState(TASK_STATE_RUNNING);
}

void CTask::SetPaused() {
    SaveState(TASK_STATE_PAUSED);
}

void CTask::SaveProgress() {
    const std::lock_guard lock(writeMutex_);
    if (State() != TASK_STATE_STOPPED && pieceMap_.UnsavedPieces() > 0) {
        pieceMap_.Save();
    }
}

// The files go now and not with the last reference, by when their names may be another task's. A row
// that could not be deleted makes the task again at the next start, so its files stay for it, and the
// cache library is told of the deletion only once it has happened: a file that another program holds
// open stays, and the library would otherwise count it as gone.
bool CTask::SetStopped(bool withData) {
    const std::string dataPath = withData ? GetFullPath() : std::string();
    bool gone = false;
    {
        const std::lock_guard lock(writeMutex_);
        if (SaveState(TASK_STATE_STOPPED) != StateChange::Saved) {
            return false;
        }
        gone = DeleteFiles();
        if (withData) {
            gone = DeleteIfPresent(dataPath) && gone;
        }
    }
    if (gone) {
        GetCacheLibrary().RecordDeleted(hash_);
    }
    return true;
}

CTask::StateChange CTask::SaveState(TaskState state) {
    const std::lock_guard lock(recordMutex_);
    if (state_ == state || state_ == TASK_STATE_STOPPED) {
        return StateChange::None;
    }
    // The time comes first: the upkeep drops a running download that it finds with its old one.
    if (state == TASK_STATE_RUNNING) {
        startTime_ = platform::WallTime();
    }
    // The files go after the row, so its deletion must not wait for the end of a batch. A stopped task
    // is out of this run even when its row stays for the next start.
    if (state == TASK_STATE_STOPPED) {
        state_ = state;
        return context_.Database().DeleteTaskNow(hash_) == 0 ? StateChange::Saved : StateChange::NotSaved;
    }
    // What is listed is what the next start makes again, so a state that could not be stored is not taken.
    if (context_.Database().SetTaskState(hash_, state) != 0) {
        return StateChange::NotSaved;
    }
    state_ = state;
    return StateChange::Saved;
}

// The limits in memory stay those of the row when the row cannot take the new ones.
bool CTask::SaveLimits(const TaskLimits& limits) {
    const std::lock_guard lock(recordMutex_);
    if (state_ == TASK_STATE_STOPPED) {
        return false;
    }
    TaskDbRecord changed = RecordLocked();
    changed.uplimit = limits.upLimit;
    changed.nplimit = limits.npLimit;
    changed.srclimit = limits.srcLimit;
    changed.isverify = Changed(changed.isverify, TASK_FLAG_ANTI_LEECH, limits.antiLeech);
    changed.isverify = Changed(changed.isverify, TASK_FLAG_ANTI_DOWNLOAD, limits.antiDownload);
    if (context_.Database().UpdateTaskLimits(changed) != 0) {
        return false;
    }
    record_.uplimit = changed.uplimit;
    record_.nplimit = changed.nplimit;
    record_.srclimit = changed.srclimit;
    record_.isverify = changed.isverify;
    return true;
}

void CTask::SetFlags(TaskFlags mask, TaskFlags values) {
    mask &= TASK_FLAG_ANTI_LEECH | TASK_FLAG_ANTI_DOWNLOAD;
    const std::lock_guard lock(recordMutex_);
    record_.isverify = (record_.isverify & ~mask) | (values & mask);
}

bool CTask::SetMetainfo(ByteSpan /*raw*/) {
    return false;
}

bool CTask::RewriteAdUrl(std::string_view adUrl) {
    const std::lock_guard lock(writeMutex_);
    const auto current = Metainfo();
    if (!current || State() == TASK_STATE_STOPPED) {
        return false;
    }
    std::optional<CMetaInfo> rewritten = current->WithAdUrl(adUrl);
    if (!rewritten || !platform::WriteWholeFile(StoredMetafilePath(key_), rewritten->Raw())) {
        return false;
    }
    metainfo_.Set(std::make_shared<const CMetaInfo>(std::move(*rewritten)));
    return true;
}

std::string CTask::GetAdUrl() const {
    const auto metainfo = Metainfo();
    return metainfo ? metainfo->GetAdUrl() : std::string();
}

std::uint32_t CTask::GetCreationDate() const {
    const auto metainfo = Metainfo();
    return metainfo ? metainfo->GetCreationDate() : 0;
}

std::uint64_t CTask::GetFileLength(std::size_t index) const {
    const auto metainfo = Metainfo();
    return metainfo ? metainfo->GetFileLength(index) : GetTotalLength();
}

std::optional<CMetaInfo> CTask::LoadStoredMetafile() const {
    return CMetaInfo::LoadFile(StoredMetafilePath(key_));
}

bool CTask::ForgetStoredRow(bool reload) {
    return !reload || context_.Database().DeleteTaskNow(record_.hash) == 0;
}

bool CTask::DeleteSeedFiles() {
    const bool metafileGone = DeleteIfPresent(StoredMetafilePath(key_));
    return pieceMap_.DeleteFile() && metafileGone;
}

void CTask::Adopt(CMetaInfo metainfo, DataFiles files) {
    layout_ = metainfo.Layout();
    files_ = std::move(files);
    requested_ = PieceBitfield::Empty(layout_.PieceCount());
    metainfo_.Set(std::make_shared<const CMetaInfo>(std::move(metainfo)));
    hasContent_ = true;
}

TaskSummary CTask::Summary() const {
    const TaskDbRecord record = Record();
    return {.hash = hash_,
            .totalLength = GetTotalLength(),
            .presentBytes = pieceMap_.DownloadedBytes(),
            .uploadedBytes = static_cast<std::uint32_t>(uploadedBytes_),
            .downloadedBytes = static_cast<std::uint32_t>(downloadedBytes_),
            .uploadRate = peers_.UploadRate(),
            .downloadRate = peers_.DownloadRate(),
            .upLimit = record.uplimit,
            .npLimit = record.nplimit,
            .srcLimit = record.srclimit,
            .state = record.state,
            .peerAllowance = static_cast<std::uint8_t>(peerAllowance),
            .peerCount = static_cast<std::uint8_t>(peers_.Count()),
            .kind = Kind(),
            .registered = registered,
            .fileCount = static_cast<std::uint16_t>(FileCount()),
            .flags = record.isverify};
}

FileStatusRecord CTask::FileStatus(std::size_t index) const {
    const CZelkFile& file = files_.At(index);
    return {.length = static_cast<std::uint32_t>(file.GetLength()),
            .writtenBytes = static_cast<std::uint32_t>(file.WrittenBytes()),
            .index = static_cast<std::uint16_t>(index),
            .path = file.GetPath()};
}

std::optional<HttpSource> CTask::GetHttpSource() const {
    const std::lock_guard lock(recordMutex_);
    return httpSource_;
}

void CTask::SetSourceId(const InfoHash& id) {
    const std::lock_guard lock(recordMutex_);
    httpSource_ = {id, httpSource_ ? httpSource_->url : std::string()};
}

void CTask::SetHttpSourceUrl(std::string url) {
    const std::lock_guard lock(recordMutex_);
    httpSource_ = {httpSource_ ? httpSource_->id : InfoHash{}, std::move(url)};
}

}  // namespace vantrel
