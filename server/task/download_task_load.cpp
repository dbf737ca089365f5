// What a download makes of the files that an earlier run left: go on, start again, or give up.
// docs/tasks.md has the decisions as tables.
#include <algorithm>
#include <array>
#include <functional>
#include <unordered_set>

#include "common/path.h"
#include "platform/file.h"
#include "server/task/download_task.h"
#include "server/task/seed_files.h"
#include "server/util/log.h"
#include "server/util/settings.h"

namespace vantrel {
namespace {

// A share task deletes what it finds at its path, so that path must not be a second spelling of
// another task's file: no "..", no slash, nothing that Windows trims, and not a partial name.
bool IsPlainFilePath(std::string_view path) {
    constexpr std::size_t kRootLength = 3;
    if (path.size() <= kRootLength || path.substr(1, 2) != ":\\" ||
        EndsWithNoCase(path, kPartialFileSuffix)) {
        return false;
    }
    return std::ranges::all_of(Split(path.substr(kRootLength), '\\'), [](std::string_view element) {
        return IsSafeFileName(element) && !element.ends_with('.') && !element.ends_with(' ');
    });
}

// There, but not to be read now: another program holds it without sharing, it may not be read, or the
// drive fails. Such a file is neither gone nor damaged, and is read again at the next start.
bool IsThereButUnreadable(const std::string& path) {
    if (!platform::PathExists(path)) {
        return false;
    }
    const platform::File file = platform::File::Open(path, platform::File::Mode::Read);
    std::array<std::byte, 1> probe{};
    return !file || !file.ReadAt(0, probe);
}

}  // namespace

LoadResult CDownLoadTask::Load(bool reload) {
    return isShare_ ? LoadShare(reload) : LoadDownload(reload);
}

LoadResult CDownLoadTask::LoadShare(bool reload) {
    const std::string path = GetFullPath();
    if (!IsPlainFilePath(path) || context_.IsDataFile(path) || context_.IsMetafileKeyInUse(key_) ||
        platform::IsFolder(path)) {
        return LoadResult::Failed;
    }
    // Short names, junctions and substituted drives lead to a file in ways that no text shows.
    if (!reload && !IsNewAndOwnPath(path)) {
        return LoadResult::Failed;
    }
    if (reload && (IsFileOfLoadedTask(path) || HasUnreadableSeedFile())) {
        return LoadResult::Postponed;
    }
    // With both names there at a reload, the final one is somebody else's: ours was never renamed.
    const bool hasPartial = platform::PathExists(PartialPathOf(path));
    if (platform::PathExists(path) && !(reload && hasPartial)) {
        return LoadFinishedShare(reload);
    }
    return hasPartial ? LoadInterruptedShare(reload) : LoadShareWithoutData(reload);
}

LoadResult CDownLoadTask::LoadFinishedShare(bool reload) {
    const std::string path = GetFullPath();
    // The row and the progress file stay until the publish's row takes the row's place, so that a
    // kill before then leaves them for the next start, which decides the same again.
    const auto publishInstead = [&] {
        if (reload) {
            context_.QueueForPublishing(path,
                                        {.hash = record_.hash,
                                         .progressGoes = true,
                                         .hadNoMetafile = !platform::PathExists(StoredMetafilePath(key_))});
            return LoadResult::Postponed;
        }
        pieceMap_.DeleteFile();
        context_.QueueForPublishing(path);
        return LoadResult::Failed;
    };
    if (reload && !platform::PathExists(StoredMetafilePath(key_))) {
        return publishInstead();
    }
    std::optional<CMetaInfo> metainfo = LoadStoredMetafile();
    if (!metainfo) {
        return reload ? KeepsWhatItHas(path) : StartOver(path);
    }
    if (platform::FileSize(path) != metainfo->GetTotalLength()) {
        return Discard(path, reload);
    }
    // A publish instead that was cut off after writing its metafile leaves one of another hash that
    // describes the whole file; it is published again.
    if (!ContentCheck(*metainfo)) {
        return reload ? publishInstead() : StartOver(path);
    }
    if (HidesHead()) {
        return Discard(path, reload);
    }
    // A whole file is ahead of a progress file that is not there, as of one that records less.
    if (reload && !pieceMap_.Exists()) {
        return publishInstead();
    }
    // One that is there and does not open for writing is held by another program, or may not be written.
    if (!pieceMap_.Exists() || !pieceMap_.Load(metainfo->Layout())) {
        return reload ? KeepsWhatItHas(path) : StartOver(path);
    }
    return pieceMap_.IsComplete() ? Resume(std::move(*metainfo)) : publishInstead();
}

LoadResult CDownLoadTask::LoadInterruptedShare(bool reload) {
    const std::string partial = PartialPathOf(GetFullPath());
    std::optional<CMetaInfo> metainfo = LoadStoredMetafile();
    // Without its seed files nothing tells which pieces the partial file holds, and it may hold many.
    if (!metainfo || !ContentCheck(*metainfo)) {
        return reload ? KeepsWhatItHas(partial) : StartOver(partial);
    }
    if (HidesHead()) {
        LogMessage(LOG_ERROR, "%s Bcheckkey and Delete Task!\n", name_.c_str());
        return Discard(partial, reload);
    }
    if (!pieceMap_.Exists() || !pieceMap_.Load(metainfo->Layout())) {
        return reload ? KeepsWhatItHas(partial) : StartOver(partial);
    }
    if (!IsWorthResuming(metainfo->Layout())) {
        return Discard(partial, reload);
    }
    return Resume(std::move(*metainfo));
}

LoadResult CDownLoadTask::LoadShareWithoutData(bool reload) {
    if (!platform::PathExists(StoredMetafilePath(key_))) {
        pieceMap_.DeleteFile();
        return LoadResult::Loaded;
    }
    std::optional<CMetaInfo> metainfo = LoadStoredMetafile();
    if (!metainfo || !ContentCheck(*metainfo) || !pieceMap_.Load(metainfo->Layout())) {
        if (metainfo || reload) {
            return GiveUp(reload, [this] { DeleteSeedFiles(); });
        }
        DeleteSeedFiles();
        return LoadResult::Loaded;
    }
    // Progress without data: somebody has deleted the download.
    if (reload && pieceMap_.DownloadedBytes() > 0) {
        return GiveUp(reload, [this] { DeleteSeedFiles(); });
    }
    return Resume(std::move(*metainfo));
}

LoadResult CDownLoadTask::LoadDownload(bool reload) {
    if (directory_.size() < 2 || !IsSafeFileName(key_)) {
        return LoadResult::Failed;
    }
    if (reload && HasUnreadableSeedFile()) {
        return LoadResult::Postponed;
    }
    std::optional<CMetaInfo> metainfo = LoadStoredMetafile();
    // A metafile that is gone leaves nothing to go on; a damaged one may still name a partial with pieces.
    if (!metainfo && reload && platform::PathExists(StoredMetafilePath(key_))) {
        return KeepsWhatItHas(StoredMetafilePath(key_));
    }
    // Our own metafiles are fetched by their hash.
    if (!metainfo || metainfo->AnnouncesMasterHost()) {
        return LoadResult::Failed;
    }
    hash_ = metainfo->ComputeInfoHash();
    if (context_.HasTask(hash_)) {
        return LoadResult::Duplicate;
    }
    if (!OwnsItsPaths(*metainfo, reload)) {
        return LoadResult::Failed;
    }
    for (std::size_t index = 0; reload && index < metainfo->GetFileCount(); ++index) {
        if (IsFileOfLoadedTask(DataPath(*metainfo, index))) {
            return LoadResult::Postponed;
        }
    }
    pieceMap_.Load(metainfo->Layout());
    const bool givesUp = reload && !IsWorthResuming(metainfo->Layout());
    const LoadResult result = Resume(std::move(*metainfo));
    return givesUp ? GiveUp(reload, [this] { DeleteFiles(); }) : result;
}

LoadResult CDownLoadTask::GiveUp(bool reload, const std::function<void()>& deleteFiles) {
    if (!ForgetStoredRow(reload)) {
        LogMessage(LOG_ERROR, "%s keeps its files and its row until the next start!\n", name_.c_str());
        return LoadResult::Postponed;
    }
    deleteFiles();
    return LoadResult::Failed;
}

LoadResult CDownLoadTask::Discard(const std::string& dataPath, bool reload) {
    return GiveUp(reload, [&] { DeleteData(dataPath); });
}

bool CDownLoadTask::HasUnreadableSeedFile() const {
    for (const std::string& path : {StoredMetafilePath(key_), ProgressFilePath(key_)}) {
        if (IsThereButUnreadable(path)) {
            LogMessage(LOG_ERROR, "%s cannot be read now: its row waits as it is until the next start!\n",
                       path.c_str());
            return true;
        }
    }
    return false;
}

// The stored seed files are gone or damaged and do not tell what the data holds: the row and every file
// stay as they are, for somebody to look at.
LoadResult CDownLoadTask::KeepsWhatItHas(const std::string& dataPath) const {
    LogMessage(LOG_ERROR, "%s keeps %s: its seed files are gone or damaged, and its row waits as it is!\n",
               name_.c_str(), dataPath.c_str());
    return LoadResult::Postponed;
}

// The row stays and names a task that begins again from nothing.
LoadResult CDownLoadTask::StartOver(const std::string& dataPath) {
    DeleteData(dataPath);
    return LoadResult::Loaded;
}

void CDownLoadTask::DeleteData(const std::string& dataPath) {
    pieceMap_.Forget();
    DeleteIfPresent(dataPath);
    DeleteSeedFiles();
}

// Goes on from the piece map that was loaded, as far as the data files bear it out.
LoadResult CDownLoadTask::Resume(CMetaInfo metainfo) {
    if (!HasDataOfPieceMap(metainfo)) {
        pieceMap_.Reset(metainfo.Layout());
    }
    DataFiles files = CreateDataFiles(metainfo);
    Adopt(std::move(metainfo), std::move(files));
    if (!pieceMap_.IsComplete()) {
        return LoadResult::Loaded;
    }
    // The last run may have ended between the last piece and the renaming.
    const bool finished = files_.Finish();
    if (isShare_) {
        SetRunning();
    } else if (finished) {
        kind_ = TASK_KIND_UPLOAD;
    }
    return LoadResult::Complete;
}

// Two files of one name, in this task or in two, would be written over each other. So would a file and
// another's partial form. A new download's data file, or its partial name, may also be a link or a second
// name of another task's file, which no text shows; at a reload they are this task's own.
bool CDownLoadTask::OwnsItsPaths(const CMetaInfo& metainfo, bool reload) const {
    std::unordered_set<std::string> seen;
    for (std::size_t index = 0; index < metainfo.GetFileCount(); ++index) {
        const std::string path = DataPath(metainfo, index);
        const std::string comparable = ComparablePath(path);
        if (!seen.insert(comparable).second || comparable.ends_with(kPartialFileSuffix) ||
            context_.IsDataFile(path)) {
            return false;
        }
        if (!reload && !IsNewAndOwnPath(path)) {
            return false;
        }
    }
    return true;
}

bool CDownLoadTask::IsNewAndOwnPath(const std::string& path) const {
    return !platform::CrossesLinkToNothing(path) && !context_.LeadsToDataFile(path) &&
           !context_.LeadsToDataFile(PartialPathOf(path));
}

// Two stored rows can name one file through a link or a junction made after their adds. The task
// loaded first keeps the file; the other row stays as it is stored, and its task is not made, so that
// nothing is written through it and nothing of it is deleted.
bool CDownLoadTask::IsFileOfLoadedTask(const std::string& path) const {
    const std::optional<std::string> other = context_.DataFileNamedBy(path);
    if (other) {
        LogMessage(LOG_ERROR, "%s is another name of %s, a loaded task's file: its row waits as it is!\n",
                   path.c_str(), other->c_str());
    }
    return other.has_value();
}

bool CDownLoadTask::HasDataOfPieceMap(const CMetaInfo& metainfo) const {
    const DataFiles files = CreateDataFiles(metainfo);
    for (std::size_t index = 0; index < files.Count(); ++index) {
        const CZelkFile& file = files.At(index);
        if (pieceMap_.HasAnyOf(files.StartOf(index), file.GetLength()) &&
            platform::FileSize(file.GetPath()) != file.GetLength()) {
            return false;
        }
    }
    return true;
}

bool CDownLoadTask::IsWorthResuming(const PieceLayout& layout) const {
    const auto percent = static_cast<std::int64_t>(pieceMap_.DownloadedBytes() * 100 / layout.totalLength);
    return Settings().canDelFile == 0 || percent >= Settings().validDownPg;
}

}  // namespace vantrel
