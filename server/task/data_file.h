// The files that hold a task's content. They store bytes as they are given.
//
// One thread at a time writes, renames or deletes (the task's write lock), while any thread reads.
// A file's lock keeps its name steady while a reader opens it; nothing is taken under it.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "platform/file.h"

namespace vantrel {

// What lies under a path, well enough to tell that it was changed or replaced.
struct FileStamp {
    platform::FileIdentity identity;
    std::uint64_t size = 0;
    std::time_t modified = 0;

    bool operator==(const FileStamp&) const = default;
};

// A finished file on its way to its final name. Sealing and finishing run under the task's write
// lock; the comparison between them reads two files whole and needs no lock.
struct FinalNameCheck {
    // The file had its final name already.
    bool done = false;
    // Its bytes are on the disk under the partial name.
    bool sealed = false;
    // The comparison was given up.
    bool abandoned = false;
    std::string partial;
    std::string finalPath;
    std::uint64_t length = 0;
    // What lay under the final name while it was seen to hold the same bytes.
    std::optional<FileStamp> sameAs;

    // Whether there is a file under the final name to compare with.
    bool NeedsComparison() const;
    // Gives up between steps when `giveUp` says so.
    void CompareWithFinal(const std::function<bool()>& giveUp);
};

class CZelkFile {
public:
    // Until it is complete the file carries the partial suffix behind `path`. The disk is not touched.
    CZelkFile(std::string path, std::uint64_t length, bool complete);
    virtual ~CZelkFile() = default;

    virtual std::uint64_t GetLength() const { return length_; }
    virtual bool KeepsHeadInMemory() const { return false; }
    const std::string& GetFinalPath() const { return finalPath_; }
    std::string GetPath() const;
    std::uint64_t WrittenBytes() const { return written_; }

    // Creates the partial file at its full length, with its folders. A write does that too. Another
    // entry at the partial name, one that this file neither made nor was told of, is never opened.
    bool Open();
    // An earlier run left a file at the partial name. It is opened again, when it is a plain file
    // under its one name, instead of being made.
    void AdoptLeftover();
    // The file holds pieces of an earlier run. From now on it is never made anew, with zeros in their place.
    void ExpectContent() { onDisk_ = OnDisk::Content; }
    // These two move all the bytes, which lie inside the file, or fail.
    virtual bool Write(std::uint64_t offset, ByteSpan data);
    virtual bool Read(std::uint64_t offset, MutableByteSpan buffer) const;

    // Gives the file its final name, never at the cost of another file. True when it has it afterwards.
    bool Finish();
    // The same in three steps: this one, the check's comparison, and Finish with the check. A file
    // under the final name that was changed after the comparison counts as another file.
    FinalNameCheck Seal();
    bool Finish(const FinalNameCheck& check);
    // A complete file is never deleted.
    bool Delete();

private:
    // What lies under the current name for this file. It moves only forward: Nothing to Empty when the
    // file is made or a leftover adopted, and either to Content with the first piece or a resume's.
    enum class OnDisk {
        // Nothing of this file's: it is made, and whatever lies at the name is somebody else's.
        Nothing,
        // This file's, without pieces: made in this run, or left by the last.
        Empty,
        // This file's pieces: it must be there at its full length.
        Content,
    };

    std::string CurrentPath() const;
    // How the file at `path` is opened in the present state; nothing when it must not be.
    std::optional<platform::File::Mode> OpenMode(const std::string& path) const;

    const std::string finalPath_;
    const std::uint64_t length_;
    std::atomic<std::uint64_t> written_ = 0;
    platform::File writer_;
    OnDisk onDisk_ = OnDisk::Nothing;
    // A full disk fails every piece again and again, which is logged once.
    bool failing_ = false;

    mutable std::shared_mutex nameMutex_;
    bool complete_;
};

// Keeps the start of the content in memory only, so that the file on disk is no playable copy.
class CTmpZelkFile final : public CZelkFile {
public:
    CTmpZelkFile(std::string path, std::uint64_t contentLength, std::uint64_t headSize);

    std::uint64_t GetLength() const override { return head_.size() + CZelkFile::GetLength(); }
    bool KeepsHeadInMemory() const override { return true; }
    bool Write(std::uint64_t offset, ByteSpan data) override;
    bool Read(std::uint64_t offset, MutableByteSpan buffer) const override;

private:
    // How many of the bytes lie in the head.
    std::size_t HeadPart(std::uint64_t offset, std::size_t length) const;

    mutable std::mutex headMutex_;
    Bytes head_;
};

// A task's files laid end to end. The list is complete before a second thread sees it.
class DataFiles {
public:
    void Append(std::unique_ptr<CZelkFile> file);

    std::size_t Count() const { return files_.size(); }
    CZelkFile& At(std::size_t index) const { return *files_[index]; }
    // Where a file starts in the content; for the count, where the content ends.
    std::uint64_t StartOf(std::size_t index) const { return index == 0 ? 0 : ends_[index - 1]; }
    bool KeepsHeadInMemory() const { return Count() == 1 && At(0).KeepsHeadInMemory(); }
    bool LiesInOnePlainFile(std::uint64_t offset, std::uint64_t length) const;

    // The bytes lie inside the content.
    bool Write(std::uint64_t offset, ByteSpan data) const;
    bool Read(std::uint64_t offset, MutableByteSpan buffer) const;

    // True when every file has its final name.
    bool Finish() const;
    // The same in the three steps of CZelkFile, one check for each file.
    std::vector<FinalNameCheck> Seal() const;
    bool Finish(const std::vector<FinalNameCheck>& checks) const;
    // False when a file that should go stays.
    bool Delete() const;

private:
    std::size_t IndexAt(std::uint64_t offset) const;
    template <typename Span, typename Operation>
    bool ForEachPart(std::uint64_t offset, Span bytes, Operation operation) const;

    std::vector<std::unique_ptr<CZelkFile>> files_;
    std::vector<std::uint64_t> ends_;
};

std::string PartialPathOf(std::string_view finalPath);

// True when the file is gone afterwards; logs when it is not.
bool DeleteIfPresent(const std::string& path);

}  // namespace vantrel
