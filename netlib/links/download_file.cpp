#include "netlib/links/download_file.h"

#include <algorithm>
#include <cstdio>

#include "common/path.h"

namespace vantrel::netlib {

using platform::File;

DownloadFile::DownloadFile(std::string finalPath)
    : finalPath_(std::move(finalPath)), partialPath_(finalPath_ + std::string(kPartialFileSuffix)) {}

DownloadFile::Written DownloadFile::Write(std::uint32_t offset, ByteSpan bytes) {
    if (!file_) {
        platform::MakeFolders(FolderOf(partialPath_));
        file_ = File::Open(partialPath_, File::Mode::Rewrite);
    }
    if (!file_ || !file_.WriteAt(offset, bytes)) {
        return Written::Failed;
    }
    const auto end = static_cast<std::uint32_t>(offset + bytes.size());
    return held_.Add(offset, end) ? Written::NewBytes : Written::NothingNew;
}

void DownloadFile::Finish(std::uint32_t size) {
    file_.Resize(size);
    file_.Close();
    stage_ = Stage::AwaitingRename;
    if (!Rename()) {
        std::printf("Error: File %s Rename Failed!\n", partialPath_.c_str());
    }
}

void DownloadFile::RenameIfOverdue() {
    if (stage_ == Stage::AwaitingRename && Rename()) {
        std::printf("change name here\n");
    }
}

bool DownloadFile::Exists() const {
    return platform::PathExists(CurrentPath());
}

std::optional<std::size_t> DownloadFile::Read(std::uint32_t offset, MutableByteSpan buffer) {
    RenameIfOverdue();
    const std::size_t available = held_.EndOfRun(offset) - offset;
    const File file = available > 0 ? File::Open(CurrentPath(), File::Mode::Read) : File();
    return file ? file.ReadAt(offset, buffer.first(std::min(available, buffer.size()))) : std::nullopt;
}

bool DownloadFile::Rename() {
    if (!platform::RenameFile(partialPath_, finalPath_, platform::IfExists::Replace)) {
        return false;
    }
    stage_ = Stage::Final;
    return true;
}

}  // namespace vantrel::netlib
