#include "server/task/data_file.h"

#include <algorithm>
#include <functional>

#include "common/path.h"
#include "platform/process.h"
#include "server/util/log.h"

namespace vantrel {
namespace {

using platform::File;

bool ReadExactly(const File& file, std::uint64_t offset, MutableByteSpan buffer) {
    return file && file.ReadAt(offset, buffer) == buffer.size();
}

bool HaveSameContent(const std::string& path, const std::string& otherPath, std::uint64_t length,
                     const std::function<bool()>& giveUp) {
    const File file = File::Open(path, File::Mode::Read);
    const File other = File::Open(otherPath, File::Mode::Read);
    if (!other || other.Size() != length) {
        return false;
    }
    constexpr std::uint64_t kStep = 1 << 20;
    Bytes bytes;
    Bytes otherBytes;
    for (std::uint64_t offset = 0; offset < length; offset += kStep) {
        bytes.resize(std::min(kStep, length - offset));
        otherBytes.resize(bytes.size());
        if (giveUp() || !ReadExactly(file, offset, bytes) || !ReadExactly(other, offset, otherBytes) ||
            bytes != otherBytes) {
            return false;
        }
    }
    return true;
}

std::optional<FileStamp> StampOf(const std::string& path) {
    const std::optional<platform::FileIdentity> identity = platform::GetFileIdentity(path);
    const std::optional<platform::FileInfo> info = platform::GetFileInfo(path);
    if (!identity || !info || info->isFolder) {
        return std::nullopt;
    }
    return FileStamp{.identity = *identity, .size = info->size, .modified = info->modified};
}

}  // namespace

std::string PartialPathOf(std::string_view finalPath) {
    return std::string(finalPath).append(kPartialFileSuffix);
}

bool DeleteIfPresent(const std::string& path) {
    if (!platform::PathExists(path) || platform::RemoveFile(path)) {
        return true;
    }
    LogMessage(LOG_SEVERE, "Delete File Failed!!!File: %s,Error Code:%d\n", path.c_str(),
               platform::LastErrorCode());
    return false;
}

CZelkFile::CZelkFile(std::string path, std::uint64_t length, bool complete)
    : finalPath_(std::move(path)), length_(length), complete_(complete) {}

std::string CZelkFile::GetPath() const {
    const std::shared_lock lock(nameMutex_);
    return CurrentPath();
}

void CZelkFile::AdoptLeftover() {
    if (onDisk_ == OnDisk::Nothing) {
        onDisk_ = OnDisk::Empty;
    }
}

std::optional<File::Mode> CZelkFile::OpenMode(const std::string& path) const {
    // A file under its final name is whole, and only read.
    if (complete_) {
        return onDisk_ != OnDisk::Content || platform::FileSize(path) == length_
                   ? File::Mode::Update
                   : std::optional<File::Mode>();
    }
    switch (onDisk_) {
        case OnDisk::Nothing:
            return File::Mode::Create;
        case OnDisk::Empty:
            // Ours was deleted meanwhile; one made now in its place is somebody else's.
            return platform::IsMissing(path) ? File::Mode::Create : File::Mode::UpdateSoleName;
        case OnDisk::Content:
            return platform::FileSize(path) == length_ ? std::optional(File::Mode::UpdateSoleName)
                                                       : std::nullopt;
    }
    return std::nullopt;
}

bool CZelkFile::Open() {
    if (writer_) {
        return true;
    }
    const std::string path = GetPath();
    const std::optional<File::Mode> mode = OpenMode(path);
    if (!mode) {
        return false;
    }
    platform::MakeFolders(FolderOf(path));
    File file = File::Open(path, *mode);
    if (!file) {
        // A link, or a second name of another file, would have that file written over.
        if (*mode != File::Mode::Update && !platform::IsMissing(path) && !failing_) {
            LogMessage(LOG_ERROR, "Another file lies at %s, which is not written!\n", path.c_str());
        }
        return false;
    }
    // A left-over of another length would otherwise keep its tail.
    if (file.Size() != length_ && !file.Resize(length_)) {
        file.Close();
        if (*mode == File::Mode::Create) {
            platform::RemoveFile(path);
        }
        return false;
    }
    AdoptLeftover();
    writer_ = std::move(file);
    return true;
}

bool CZelkFile::Write(std::uint64_t offset, ByteSpan data) {
    if (!Open() || !writer_.WriteAt(offset, data)) {
        if (!std::exchange(failing_, true)) {
            LogMessage(LOG_ERROR, "Write File Failed!!!File: %s,Error Code:%d\n", GetPath().c_str(),
                       platform::LastErrorCode());
        }
        return false;
    }
    failing_ = false;
    onDisk_ = OnDisk::Content;
    written_ += data.size();
    // A task of thousands of files must not hold them all open.
    if (written_ >= length_) {
        writer_.Close();
    }
    return true;
}

bool CZelkFile::Read(std::uint64_t offset, MutableByteSpan buffer) const {
    std::shared_lock lock(nameMutex_);
    const File file = File::Open(CurrentPath(), File::Mode::Read);
    lock.unlock();
    return ReadExactly(file, offset, buffer);
}

bool FinalNameCheck::NeedsComparison() const {
    return !done && sealed && platform::FileSize(finalPath) == length;
}

void FinalNameCheck::CompareWithFinal(const std::function<bool()>& giveUp) {
    if (!NeedsComparison()) {
        return;
    }
    // A change after this is seen by the stamp; one during the comparison changes it too.
    const std::optional<FileStamp> before = StampOf(finalPath);
    if (before && HaveSameContent(partial, finalPath, length, giveUp)) {
        sameAs = before;
    }
    abandoned = giveUp();
}

bool CZelkFile::Finish() {
    FinalNameCheck check = Seal();
    check.CompareWithFinal([] { return false; });
    return Finish(check);
}

FinalNameCheck CZelkFile::Seal() {
    if (complete_) {
        return {.done = true};
    }
    // Opening makes a file that has no bytes, and so was never written. The final name vouches for
    // the content, so that must be on the disk first.
    const std::string partial = GetPath();
    const bool written = (length_ == 0 || platform::PathExists(partial)) && Open() && writer_.Flush();
    writer_.Close();
    return {.sealed = written, .partial = partial, .finalPath = finalPath_, .length = length_};
}

bool CZelkFile::Finish(const FinalNameCheck& check) {
    if (complete_ || check.done) {
        return complete_;
    }
    // Content that is fetched a second time finds its earlier copy in the way.
    const bool alreadyThere = check.sameAs && StampOf(finalPath_) == check.sameAs;

    const std::unique_lock lock(nameMutex_);
    complete_ = alreadyThere ? DeleteIfPresent(check.partial)
                             : check.sealed &&
                                   platform::RenameFile(check.partial, finalPath_, platform::IfExists::Fail);
    if (!complete_) {
        LogMessage(LOG_ERROR, "Rename File Failed!!!File: %s,Error Code:%d\n", check.partial.c_str(),
                   platform::LastErrorCode());
    }
    return complete_;
}

bool CZelkFile::Delete() {
    writer_.Close();
    return complete_ || DeleteIfPresent(GetPath());
}

std::string CZelkFile::CurrentPath() const {
    return complete_ ? finalPath_ : PartialPathOf(finalPath_);
}

CTmpZelkFile::CTmpZelkFile(std::string path, std::uint64_t contentLength, std::uint64_t headSize)
    : CZelkFile(std::move(path), contentLength - std::min(contentLength, headSize), false),
      head_(std::min(contentLength, headSize)) {}

bool CTmpZelkFile::Write(std::uint64_t offset, ByteSpan data) {
    const std::size_t inHead = HeadPart(offset, data.size());
    if (inHead > 0) {
        const std::lock_guard lock(headMutex_);
        std::ranges::copy(data.first(inHead), head_.data() + offset);
    }
    return inHead == data.size() || CZelkFile::Write(offset + inHead - head_.size(), data.subspan(inHead));
}

bool CTmpZelkFile::Read(std::uint64_t offset, MutableByteSpan buffer) const {
    const std::size_t inHead = HeadPart(offset, buffer.size());
    if (inHead > 0) {
        const std::lock_guard lock(headMutex_);
        std::copy_n(head_.data() + offset, inHead, buffer.data());
    }
    return inHead == buffer.size() || CZelkFile::Read(offset + inHead - head_.size(), buffer.subspan(inHead));
}

std::size_t CTmpZelkFile::HeadPart(std::uint64_t offset, std::size_t length) const {
    return offset < head_.size() ? std::min<std::size_t>(length, head_.size() - offset) : 0;
}

void DataFiles::Append(std::unique_ptr<CZelkFile> file) {
    ends_.push_back(StartOf(Count()) + file->GetLength());
    files_.push_back(std::move(file));
}

bool DataFiles::LiesInOnePlainFile(std::uint64_t offset, std::uint64_t length) const {
    const std::size_t index = IndexAt(offset);
    return index < Count() && offset + length <= ends_[index] && !At(index).KeepsHeadInMemory();
}

template <typename Span, typename Operation>
bool DataFiles::ForEachPart(std::uint64_t offset, Span bytes, Operation operation) const {
    while (!bytes.empty()) {
        const std::size_t index = IndexAt(offset);
        if (index == Count()) {
            return false;
        }
        const std::size_t part = std::min<std::uint64_t>(bytes.size(), ends_[index] - offset);
        if (!operation(At(index), offset - StartOf(index), bytes.first(part))) {
            return false;
        }
        offset += part;
        bytes = bytes.subspan(part);
    }
    return true;
}

bool DataFiles::Write(std::uint64_t offset, ByteSpan data) const {
    return ForEachPart(offset, data, std::mem_fn(&CZelkFile::Write));
}

bool DataFiles::Read(std::uint64_t offset, MutableByteSpan buffer) const {
    return ForEachPart(offset, buffer, std::mem_fn(&CZelkFile::Read));
}

bool DataFiles::Finish() const {
    bool all = true;
    for (const auto& file : files_) {
        all = file->Finish() && all;
    }
    return all;
}

std::vector<FinalNameCheck> DataFiles::Seal() const {
    std::vector<FinalNameCheck> checks;
    for (const auto& file : files_) {
        checks.push_back(file->Seal());
    }
    return checks;
}

bool DataFiles::Finish(const std::vector<FinalNameCheck>& checks) const {
    bool all = true;
    for (std::size_t index = 0; index < Count(); ++index) {
        all = files_[index]->Finish(checks.at(index)) && all;
    }
    return all;
}

bool DataFiles::Delete() const {
    bool gone = true;
    for (const auto& file : files_) {
        gone = file->Delete() && gone;
    }
    return gone;
}

std::size_t DataFiles::IndexAt(std::uint64_t offset) const {
    return std::ranges::upper_bound(ends_, offset) - ends_.begin();
}

}  // namespace vantrel
