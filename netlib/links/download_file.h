// The file of one download: written in any order under a temporary name, and renamed when it is whole.
// Guarded by the downloader's lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/bytes.h"
#include "netlib/links/held_ranges.h"
#include "platform/file.h"

namespace vantrel::netlib {

// Offsets are kept in 31 bits, as hosts have always seen them.
inline constexpr std::uint32_t kMaxDownloadSize = 0x7FFFFFFE;

class DownloadFile {
public:
    enum class Written { NewBytes, NothingNew, Failed };

    explicit DownloadFile(std::string finalPath);

    const std::string& FinalPath() const { return finalPath_; }
    const HeldRanges& Held() const { return held_; }

    // The first write creates the file, or empties what an earlier download left.
    Written Write(std::uint32_t offset, ByteSpan bytes);

    // Cuts the file to `size` and lets it replace any file of the final name.
    void Finish(std::uint32_t size);

    // Whoever had the old file open when the download ended may have closed it by now.
    void RenameIfOverdue();

    bool Exists() const;

    // Reads up to the next gap. Nothing when the byte at `offset` is not held or cannot be read.
    std::optional<std::size_t> Read(std::uint32_t offset, MutableByteSpan buffer);

private:
    enum class Stage { Partial, AwaitingRename, Final };

    const std::string& CurrentPath() const { return stage_ == Stage::Final ? finalPath_ : partialPath_; }
    bool Rename();

    const std::string finalPath_;
    const std::string partialPath_;
    Stage stage_ = Stage::Partial;
    platform::File file_;
    HeldRanges held_;
};

}  // namespace vantrel::netlib
