#include "server/task/download_task.h"

#include <algorithm>

#include "common/path.h"
#include "common/scrambler.h"
#include "platform/process.h"
#include "server/task/seed_files.h"
#include "server/util/cache_library.h"
#include "server/util/log.h"
#include "server/util/paths.h"

namespace vantrel {
namespace {

// A kill loses at most one piece fewer than this.
constexpr std::uint32_t kPiecesBetweenSaves = 20;

// Removes the folders of `path` that are empty, from the inside out, but none of `root` itself.
void RemoveEmptyFolders(std::string_view path, std::string_view root) {
    for (std::string_view folder = FolderOf(path); folder.size() > root.size(); folder = FolderOf(folder)) {
        folder.remove_suffix(1);
        platform::RemoveEmptyFolder(folder);
    }
}

}  // namespace

CDownLoadTask::CDownLoadTask(TaskContext& context, const InfoHash& hash, std::string_view path,
                             const TaskDbRecord* stored)
    : CTask(context, TASK_KIND_SHARE, Place::OfDataFile(path), stored), isShare_(true) {
    hash_ = hash;
}

CDownLoadTask::CDownLoadTask(TaskContext& context, std::string_view metafileName, std::string_view saveFolder,
                             const TaskDbRecord* stored)
    : CTask(context, TASK_KIND_DOWNLOAD,
            {WithTrailingBackslash(saveFolder), MetafileKeyOf(metafileName), MetafileKeyOf(metafileName)},
            stored),
      isShare_(false) {
    record_.path = std::string(directory_).append(metafileName);
}

std::vector<std::string> CDownLoadTask::DataPaths() const {
    if (isShare_) {
        return CTask::DataPaths();
    }
    std::vector<std::string> paths;
    for (std::size_t index = 0; index < FileCount(); ++index) {
        paths.push_back(files_.At(index).GetFinalPath());
    }
    return paths;
}

std::string CDownLoadTask::DataPath(const CMetaInfo& metainfo, std::size_t index) const {
    return isShare_ ? GetFullPath() : directory_ + metainfo.GetFilePath(index);
}

DataFiles CDownLoadTask::CreateDataFiles(const CMetaInfo& metainfo) const {
    DataFiles files;
    // What lies at a partial name now is the last run's; what comes there later is somebody else's.
    const auto adoptLeftover = [](CZelkFile& file) {
        if (!platform::IsMissing(PartialPathOf(file.GetFinalPath()))) {
            file.AdoptLeftover();
        }
    };
    const auto append = [&](const std::string& path, std::uint64_t length) {
        const bool finished = pieceMap_.IsComplete() && platform::PathExists(path) &&
                              !platform::PathExists(PartialPathOf(path));
        auto file = std::make_unique<CZelkFile>(path, length, finished);
        adoptLeftover(*file);
        if (pieceMap_.HasAnyOf(files.StartOf(files.Count()), length)) {
            file->ExpectContent();
        }
        files.Append(std::move(file));
    };
    if (!isShare_) {
        for (std::size_t index = 0; index < metainfo.GetFileCount(); ++index) {
            append(DataPath(metainfo, index), metainfo.GetFileLength(index));
        }
    } else if (HidesHead()) {
        auto file = std::make_unique<CTmpZelkFile>(GetFullPath(), metainfo.GetTotalLength(),
                                                   metainfo.Layout().pieceLength);
        adoptLeftover(*file);
        files.Append(std::move(file));
    } else {
        append(GetFullPath(), metainfo.GetTotalLength());
    }
    return files;
}

bool CDownLoadTask::EnsureMetainfo() {
    if (HasMetainfo()) {
        return true;
    }
    const std::lock_guard lock(writeMutex_);
    if (HasMetainfo() || State() == TASK_STATE_STOPPED) {
        return HasMetainfo();
    }
    std::optional<CMetaInfo> stored = LoadStoredMetafile();
    return stored && ContentCheck(*stored) && StartFromNothing(std::move(*stored));
}

bool CDownLoadTask::SetMetainfo(ByteSpan raw) {
    std::optional<CMetaInfo> offered = CMetaInfo::Parse(raw, key_);
    if (!offered || !ContentCheck(*offered)) {
        return false;
    }
    const std::lock_guard lock(writeMutex_);
    if (HasMetainfo() || State() == TASK_STATE_STOPPED) {
        return HasMetainfo();
    }
    if (platform::WriteWholeFile(StoredMetafilePath(key_), raw) && StartFromNothing(std::move(*offered))) {
        return true;
    }
    LogMessage(LOG_ERROR, "Create Task Files Failed!!!File: %s\n", GetFullPath().c_str());
    DeleteSeedFiles();
    return false;
}

bool CDownLoadTask::StartFromNothing(CMetaInfo metainfo) {
    const bool hasMap = pieceMap_.Reset(metainfo.Layout());
    DataFiles files = CreateDataFiles(metainfo);
    if (!hasMap || !files.At(0).Open()) {
        pieceMap_.Forget();
        return false;
    }
    Adopt(std::move(metainfo), std::move(files));
    return true;
}

bool CDownLoadTask::WriteData(std::uint32_t index, MutableByteSpan data, IDriveSlot& slot) {
    if (index >= Layout().PieceCount() || data.size() != layout_.SizeOf(index)) {
        return false;
    }
    std::unique_lock lock(writeMutex_);
    const bool wasComplete = pieceMap_.IsComplete();
    const bool written =
        State() != TASK_STATE_STOPPED && (pieceMap_.HasPiece(index) || WritePiece(index, data));
    ErasePiece(index);
    // The stop saves the progress once its drain is over; until then a kill keeps what the drain wrote.
    if (written && slot.Stopping() && pieceMap_.UnsavedPieces() > 0) {
        pieceMap_.Save();
    }
    if (wasComplete || !pieceMap_.IsComplete()) {
        return written;
    }
    // A start deletes a file under its final name that neither its row nor its progress file vouches for.
    if (pieceMap_.Save()) {
        std::vector<FinalNameCheck> checks = files_.Seal();
        // A file of the same size under a final name is read whole, and so is ours. No lock is held
        // meanwhile: the drive serves its peers and players, and this task may be deleted.
        if (std::ranges::any_of(checks, &FinalNameCheck::NeedsComparison)) {
            lock.unlock();
            slot.Release();
            for (FinalNameCheck& check : checks) {
                check.CompareWithFinal([&] { return slot.Stopping(); });
            }
            slot.Retake();
            lock.lock();
        }
        // What a stop interrupted, the next start finishes.
        if (State() == TASK_STATE_STOPPED || std::ranges::any_of(checks, &FinalNameCheck::abandoned)) {
            return true;
        }
        Complete(checks);
    }
    lock.unlock();

    context_.AnnounceTask(hash_);
    if (isShare_ && Kind() == TASK_KIND_UPLOAD && GetCacheLibrary().IsLoaded()) {
        StartFennick();
    }
    return true;
}

bool CDownLoadTask::WritePiece(std::uint32_t index, MutableByteSpan data) {
    if (cacheHash_) {
        ScrambleCacheChunks(data, *cacheHash_);
    }
    if (!files_.Write(layout_.OffsetOf(index), data)) {
        return false;
    }
    pieceMap_.SetPiece(index);
    downloadedBytes_ += data.size();
    if (pieceMap_.UnsavedPieces() >= kPiecesBetweenSaves) {
        pieceMap_.Save();
    }
    ComputeAvailableEnd(ReadPosition());
    return true;
}

void CDownLoadTask::Complete(const std::vector<FinalNameCheck>& checks) {
    if (!files_.Finish(checks)) {
        return;
    }
    // Only a whole file at the row's path can come back as a published one. A download's row names
    // its metafile, and a file without its head is no copy.
    if (isShare_ && !files_.KeepsHeadInMemory()) {
        const std::lock_guard lock(recordMutex_);
        record_.type = TASK_KIND_UPLOAD;
        context_.Database().SetTaskUploadType(hash_);
    }
    kind_ = TASK_KIND_UPLOAD;
}

void CDownLoadTask::StartFennick() const {
    const std::string name = Metainfo()->GetName();
    if (!Contains(name, ".zmv")) {
        return;
    }
    const std::string program = ProgramDir() + "bin\\" + platform::ProgramFileName("Fennick");
    if (!platform::StartProgram(program, {GetFullPath(), std::to_string(layout_.pieceLength),
                                          std::to_string(static_cast<std::int32_t>(layout_.totalLength))})) {
        LogMessage(LOG_FAIL, "%s Create process failed : %d\n", name.c_str(), platform::LastErrorCode());
    }
}

bool CDownLoadTask::DeleteFiles() {
    const bool seedFilesGone = DeleteSeedFiles();
    const bool dataGone = files_.Delete();
    if (!isShare_) {
        for (const std::string& path : DataPaths()) {
            RemoveEmptyFolders(path, directory_);
        }
    }
    return seedFilesGone && dataGone;
}

}  // namespace vantrel
