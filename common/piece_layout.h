// How a task's content divides into pieces, and the bitfield that has one bit for each of them.
// Plain values: each belongs to one thread at a time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

#include "common/bytes.h"

namespace vantrel {

// The unit in which pieces are asked for.
inline constexpr std::uint32_t kBlockSize = 16384;

constexpr std::uint32_t DivideRoundingUp(std::uint64_t value, std::uint32_t divisor) {
    return static_cast<std::uint32_t>((value + divisor - 1) / divisor);
}

// Bytes of a task, named as peers name them. They may run on into the next piece.
struct BlockRange {
    std::uint32_t index = 0;
    std::uint32_t begin = 0;
    std::uint32_t length = 0;

    bool operator==(const BlockRange&) const = default;
};

// Blocks of one length that follow each other within a piece.
struct BlockRun {
    BlockRange first;
    std::uint32_t count = 1;

    std::uint32_t Length() const { return count * first.length; }
    BlockRange At(std::uint32_t position) const {
        return {first.index, first.begin + position * first.length, first.length};
    }
};

// All zero while a task has no metainfo.
struct PieceLayout {
    std::uint64_t totalLength = 0;
    std::uint32_t pieceLength = 0;

    // The number of pieces that the first `length` bytes touch.
    std::uint32_t PiecesCovering(std::uint64_t length) const {
        return pieceLength == 0 ? 0 : DivideRoundingUp(length, pieceLength);
    }
    std::uint32_t PieceCount() const { return PiecesCovering(totalLength); }

    std::uint64_t OffsetOf(std::uint32_t index, std::uint32_t begin = 0) const {
        return std::uint64_t{index} * pieceLength + begin;
    }
    // Only the last piece can be short. `index` is below the count.
    std::uint32_t SizeOf(std::uint32_t index) const {
        return static_cast<std::uint32_t>(
            std::min<std::uint64_t>(pieceLength, totalLength - OffsetOf(index)));
    }

    // These two need a piece length.
    std::uint32_t PieceAt(std::uint64_t offset) const {
        return static_cast<std::uint32_t>(offset / pieceLength);
    }
    BlockRange RangeAt(std::uint64_t offset, std::uint32_t length) const {
        return {PieceAt(offset), static_cast<std::uint32_t>(offset % pieceLength), length};
    }

    // Whether the bytes are at least one and lie wholly inside the content.
    bool Holds(std::uint64_t offset, std::uint64_t length) const {
        return length > 0 && offset < totalLength && length <= totalLength - offset;
    }

    bool operator==(const PieceLayout&) const = default;
};

// Piece 0 is the highest bit of the first byte. A bit beyond the bytes is clear and cannot be set.
class PieceBitfield {
public:
    PieceBitfield() = default;
    explicit PieceBitfield(Bytes bytes) : bytes_(std::move(bytes)) {}

    static std::size_t LengthFor(std::uint32_t pieceCount) { return DivideRoundingUp(pieceCount, 8); }
    static PieceBitfield Empty(std::uint32_t pieceCount) {
        return PieceBitfield(Bytes(LengthFor(pieceCount)));
    }
    static PieceBitfield Full(std::uint32_t pieceCount) {
        Bytes bytes(LengthFor(pieceCount), std::byte{0xFF});
        if (pieceCount % 8 != 0) {
            bytes.back() <<= 8 - pieceCount % 8;
        }
        return PieceBitfield(std::move(bytes));
    }

    bool Has(std::uint32_t index) const {
        return index / 8 < bytes_.size() && (bytes_[index / 8] & Mask(index)) != std::byte{0};
    }
    void Set(std::uint32_t index) {
        if (index / 8 < bytes_.size()) {
            bytes_[index / 8] |= Mask(index);
        }
    }
    void Clear(std::uint32_t index) {
        if (index / 8 < bytes_.size()) {
            bytes_[index / 8] &= ~Mask(index);
        }
    }

    ByteSpan View() const { return bytes_; }
    std::size_t Length() const { return bytes_.size(); }

private:
    static std::byte Mask(std::uint32_t index) { return std::byte{0x80} >> index % 8; }

    Bytes bytes_;
};

}  // namespace vantrel
