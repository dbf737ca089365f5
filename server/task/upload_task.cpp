#include "server/task/upload_task.h"

#include "server/task/seed_files.h"
#include "server/task/torrent_maker.h"
#include "server/util/log.h"

namespace vantrel {

CUpLoadTask::CUpLoadTask(TaskContext& context, std::string_view path, std::string_view adUrl,
                         const TaskDbRecord* stored)
    : CTask(context, TASK_KIND_UPLOAD, Place::OfDataFile(path), stored), adUrl_(adUrl) {}

LoadResult CUpLoadTask::Load(bool reload) {
    const std::string path = GetFullPath();
    const std::optional<std::uint64_t> size = directory_.empty() ? std::nullopt : platform::FileSize(path);
    if (!size) {
        LogMessage(LOG_ERROR, "Upload Task:File Not exist!Delete Task(%s)!!\n", name_.c_str());
        if (!ForgetStoredRow(reload)) {
            LogMessage(LOG_ERROR, "%s keeps its files and its row until the next start!\n", name_.c_str());
            return LoadResult::Postponed;
        }
        // A download to that path keeps its metafile under the same key.
        if (!context_.IsMetafileKeyInUse(key_)) {
            DeleteSeedFiles();
        }
        return LoadResult::Failed;
    }
    std::optional<CMetaInfo> metainfo = reload ? LoadStoredMetafile() : FindOrMakeMetafile(*size);
    // A publish that was cut off while hashing leaves the row without its metafile.
    if (reload && !metainfo) {
        PublishAgain(adUrl_);
        return LoadResult::Postponed;
    }
    if (!metainfo) {
        return LoadResult::Failed;
    }
    if (reload && !Describes(*metainfo, *size)) {
        PublishAgain(metainfo->GetAdUrl());
        return LoadResult::Postponed;
    }

    hash_ = metainfo->ComputeInfoHash();
    state_ = TASK_STATE_RUNNING;
    if (!metainfo->AnnouncesMasterHost()) {
        kind_ = TASK_KIND_UPLOAD_EXTERNAL;
    }
    pieceMap_.CreateFull(metainfo->Layout());
    DataFiles files;
    files.Append(std::make_unique<CZelkFile>(path, *size, true));
    Adopt(std::move(*metainfo), std::move(files));
    return LoadResult::Loaded;
}

bool CUpLoadTask::Describes(const CMetaInfo& metainfo, std::uint64_t fileSize) const {
    return metainfo.GetTotalLength() == fileSize && metainfo.ComputeInfoHash() == record_.hash;
}

// The start does not wait for hashing: a file that its row no longer describes, or whose metafile is
// gone, is published anew, and its row stays until the new one takes its place.
void CUpLoadTask::PublishAgain(const std::string& adUrl) {
    context_.QueueForPublishing(adUrl.empty() ? GetFullPath() : GetFullPath() + '|' + adUrl,
                                {.hash = record_.hash});
}

std::optional<CMetaInfo> CUpLoadTask::FindOrMakeMetafile(std::uint64_t fileSize) {
    const std::string metafilePath = StoredMetafilePath(key_);
    if (std::optional<CMetaInfo> stored = LoadStoredMetafile();
        stored && stored->GetTotalLength() == fileSize) {
        return stored;
    }
    // What lies under a key that a registered task holds is that task's metafile, and stays as it is.
    if (context_.IsMetafileKeyInUse(key_)) {
        LogMessage(LOG_ERROR, "Upload Task:Seed File in use!Refuse Task(%s)!!\n", name_.c_str());
        return std::nullopt;
    }
    DeleteIfPresent(metafilePath);
    if (!MakeTorrentFile({.mediaPath = GetFullPath(), .metafilePath = metafilePath, .adUrl = adUrl_})) {
        return std::nullopt;
    }
    // A file that is still being copied in has grown meanwhile.
    std::optional<CMetaInfo> made = LoadStoredMetafile();
    return made && made->GetTotalLength() == fileSize ? std::move(made) : std::nullopt;
}

// Our own metafile stays, which spares hashing the file when it is published again.
bool CUpLoadTask::DeleteFiles() {
    return Kind() != TASK_KIND_UPLOAD_EXTERNAL || DeleteSeedFiles();
}

}  // namespace vantrel
