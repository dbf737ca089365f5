// A task that fetches its content from peers: a share task, known by its hash and the path of its one
// file, or a download from a metafile. Threads and locks are those of CTask.
#pragma once

#include <functional>

#include "server/task/task.h"

namespace vantrel {

class CDownLoadTask final : public CTask {
public:
    CDownLoadTask(TaskContext& context, const InfoHash& hash, std::string_view path,
                  const TaskDbRecord* stored);
    CDownLoadTask(TaskContext& context, std::string_view metafileName, std::string_view saveFolder,
                  const TaskDbRecord* stored);

    LoadResult Load(bool reload) override;
    std::vector<std::string> DataPaths() const override;
    bool EnsureMetainfo() override;
    bool SetMetainfo(ByteSpan raw) override;
    using CTask::WriteData;
    bool WriteData(std::uint32_t index, MutableByteSpan data, IDriveSlot& slot) override;

private:
    bool DeleteFiles() override;

    bool ContentCheck(const CMetaInfo& metainfo) const { return metainfo.ComputeInfoHash() == hash_; }
    bool HidesHead() const { return (Flags() & TASK_FLAG_ANTI_DOWNLOAD) != 0; }
    std::string DataPath(const CMetaInfo& metainfo, std::size_t index) const;
    // The files that go with the piece map as it is now.
    DataFiles CreateDataFiles(const CMetaInfo& metainfo) const;
    bool StartFromNothing(CMetaInfo metainfo);
    bool WritePiece(std::uint32_t index, MutableByteSpan data);
    void Complete(const std::vector<FinalNameCheck>& checks);
    void StartFennick() const;

    // Loading (download_task_load.cpp).
    LoadResult LoadShare(bool reload);
    LoadResult LoadFinishedShare(bool reload);
    LoadResult LoadInterruptedShare(bool reload);
    LoadResult LoadShareWithoutData(bool reload);
    LoadResult LoadDownload(bool reload);
    // Fails, and deletes what `deleteFiles` deletes only once the row is gone for good.
    LoadResult GiveUp(bool reload, const std::function<void()>& deleteFiles);
    // Gives up, deleting the data file and the seed files.
    LoadResult Discard(const std::string& dataPath, bool reload);
    LoadResult StartOver(const std::string& dataPath);
    // At a reload: a seed file that lies there but cannot be read now makes the row wait, logged.
    bool HasUnreadableSeedFile() const;
    // At a reload: the row waits as it is, and `dataPath` with it.
    LoadResult KeepsWhatItHas(const std::string& dataPath) const;
    void DeleteData(const std::string& dataPath);
    LoadResult Resume(CMetaInfo metainfo);
    bool OwnsItsPaths(const CMetaInfo& metainfo, bool reload) const;
    // A new task's path is refused where its file could be another task's.
    bool IsNewAndOwnPath(const std::string& path) const;
    bool IsFileOfLoadedTask(const std::string& path) const;
    bool HasDataOfPieceMap(const CMetaInfo& metainfo) const;
    bool IsWorthResuming(const PieceLayout& layout) const;

    // What it was added as; its kind changes when it is complete.
    const bool isShare_;
};

}  // namespace vantrel
