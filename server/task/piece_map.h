// Which pieces of a task are on disk, and the progress file that remembers them across a restart.
// One thread at a time changes it while any thread reads it; its lock is not held during file access.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "common/piece_layout.h"

namespace vantrel {

// The pieces that a progress file vouches for; none when it was written for another size.
PieceBitfield ParseProgressFile(ByteSpan content, const PieceLayout& layout);

class CPieceMap {
public:
    // `key` names the progress file in the seeds folder.
    explicit CPieceMap(std::string key) : key_(std::move(key)) {}

    // Reads the progress file, which is created when it is missing.
    bool Load(const PieceLayout& layout);
    // Nothing is present, whatever the file held.
    bool Reset(const PieceLayout& layout);
    // The map of a published file, in memory only.
    void CreateFull(const PieceLayout& layout);
    // Back to the state without a layout; the file stays.
    void Forget() { Assign({}, {}); }

    bool Exists() const;
    bool Save();
    bool DeleteFile() const;

    // False when the piece is already present or does not exist.
    bool SetPiece(std::uint32_t index);
    std::uint32_t UnsavedPieces() const { return unsaved_; }

    bool HasPiece(std::uint32_t index) const;
    // The first piece from `index` on that is not present; the piece count when there is none.
    std::uint32_t FirstMissing(std::uint32_t index) const;
    // Whether every piece that the bytes touch is present, and whether any is. They lie inside the task.
    bool HasAllOf(std::uint64_t offset, std::uint64_t length) const;
    bool HasAnyOf(std::uint64_t offset, std::uint64_t length) const;
    PieceBitfield Bitfield() const;

    std::uint64_t DownloadedBytes() const { return downloaded_; }
    bool IsComplete() const { return complete_; }

private:
    std::string Path() const;
    bool AnyPieceIs(bool present, std::uint64_t offset, std::uint64_t length) const;
    void Assign(const PieceLayout& layout, PieceBitfield present);

    const std::string key_;
    mutable std::mutex mutex_;
    PieceLayout layout_;
    PieceBitfield present_;
    std::atomic<std::uint64_t> downloaded_ = 0;
    std::atomic<bool> complete_ = false;
    std::atomic<std::uint32_t> unsaved_ = 0;
};

}  // namespace vantrel
