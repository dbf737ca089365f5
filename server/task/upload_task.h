// A complete local file that the server publishes. Nothing here ever changes or deletes that file.
// Threads and locks are those of CTask.
#pragma once

#include "server/task/task.h"

namespace vantrel {

class CUpLoadTask final : public CTask {
public:
    // `adUrl` goes into the metafile, if one has to be made.
    CUpLoadTask(TaskContext& context, std::string_view path, std::string_view adUrl,
                const TaskDbRecord* stored);

    LoadResult Load(bool reload) override;
    using CTask::WriteData;
    bool WriteData(std::uint32_t /*index*/, MutableByteSpan /*data*/, IDriveSlot& /*slot*/) override {
        return false;
    }

private:
    bool DeleteFiles() override;

    // Whether the stored metafile is still that of the file and of the row.
    bool Describes(const CMetaInfo& metainfo, std::uint64_t fileSize) const;
    void PublishAgain(const std::string& adUrl);
    std::optional<CMetaInfo> FindOrMakeMetafile(std::uint64_t fileSize);

    const std::string adUrl_;
};

}  // namespace vantrel
