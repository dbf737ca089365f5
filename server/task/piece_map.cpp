/*
 * Keeps a bitmap of finished pieces together with the byte count and completion flag derived from
 * it, and stores the first two on disk. Load, Reset and CreateFull all end in Assign, which
 * replaces the whole state under the lock and recomputes the count. After that SetPiece adds one
 * piece at a time, and Save writes what has gathered. The range queries share one scan,
 * AnyPieceIs.
 */
#include "server/task/piece_map.h"

#include "common/wire.h"
#include "platform/file.h"
#include "server/task/data_file.h"
#include "server/task/seed_files.h"
#include "server/util/log.h"

namespace vantrel {
namespace {

using platform::File;

// The size in front of the bitmap and the downloaded count behind it.
constexpr std::size_t kFrameSize = 2 * sizeof(std::uint64_t);

}  // namespace

// The stored count is not believed: one that disagrees with the bitmap would complete the task with
// pieces missing, or never.
PieceBitfield ParseProgressFile(ByteSpan content, const PieceLayout& layout) {
    PieceBitfield present = PieceBitfield::Empty(layout.PieceCount());
    WireReader in(content);
    if (in.U64Le() != layout.totalLength) {
        return present;
    }
    const PieceBitfield stored(ToBytes(in.Take(std::min(in.Remaining(), present.Length()))));
    if (in.U64Le() > layout.totalLength) {
        LogMessage(LOG_TRACE, "%s", Gbk("-----下载的文件大小超过了实际大小----------\n").c_str());
    }
    // Bits are copied one by one, so set bits behind the last piece stay out of the map, which
    // keeps its full length even when the stored bitmap is shorter.
    for (std::uint32_t index = 0; index < layout.PieceCount(); ++index) {
        if (stored.Has(index)) {
            present.Set(index);
        }
    }
    return present;
}

bool CPieceMap::Load(const PieceLayout& layout) {
    Bytes content(PieceBitfield::LengthFor(layout.PieceCount()) + kFrameSize);
    const File file = File::Open(Path(), File::Mode::Update);
    const std::optional<std::size_t> read = file ? file.ReadAt(0, content) : std::nullopt;
    // A file that cannot be opened or read leaves no content, so the map still gets its layout,
    // with nothing present, and the caller learns of it from the result.
    content.resize(read.value_or(0));
    Assign(layout, ParseProgressFile(content, layout));
    return read.has_value();
}

bool CPieceMap::Reset(const PieceLayout& layout) {
    Assign(layout, PieceBitfield::Empty(layout.PieceCount()));
    return static_cast<bool>(File::Open(Path(), File::Mode::Rewrite));
}

void CPieceMap::CreateFull(const PieceLayout& layout) {
    Assign(layout, PieceBitfield::Full(layout.PieceCount()));
}

bool CPieceMap::Exists() const {
    return platform::PathExists(Path());
}

// Written in place: bits are only ever added, so whatever part of a save arrives is true.
bool CPieceMap::Save() {
    ByteBuffer image;
    {
        // Size, bitmap and count are copied under one lock so that they agree with each other in
        // the file.
        const std::lock_guard lock(mutex_);
        image.AppendU64Le(layout_.totalLength).Append(present_.View()).AppendU64Le(downloaded_);
        unsaved_ = 0;
    }
    const File file = File::Open(Path(), File::Mode::Update);
    if (!file || !file.WriteAt(0, image.View())) {
        LogMessage(LOG_HLEV, "WriteMemFile Fail %d!!!\n", 0);
        return false;
    }
    return true;
}

bool CPieceMap::DeleteFile() const {
    return DeleteIfPresent(Path());
}

bool CPieceMap::SetPiece(std::uint32_t index) {
    const std::lock_guard lock(mutex_);
    // Refusing a duplicate keeps its size from being added twice; completion is an exact match of
    // the sums. With pieces of 4, 4 and 2 bytes, the count must reach exactly 10.
    if (index >= layout_.PieceCount() || present_.Has(index)) {
        return false;
    }
    present_.Set(index);
    ++unsaved_;
    complete_ = (downloaded_ += layout_.SizeOf(index)) == layout_.totalLength;
    return true;
}

bool CPieceMap::HasPiece(std::uint32_t index) const {
    const std::lock_guard lock(mutex_);
    return present_.Has(index);
}

std::uint32_t CPieceMap::FirstMissing(std::uint32_t index) const {
    const std::lock_guard lock(mutex_);
    while (present_.Has(index)) {
        ++index;
    }
    return std::min(index, layout_.PieceCount());
}

bool CPieceMap::HasAllOf(std::uint64_t offset, std::uint64_t length) const {
    return IsComplete() || !AnyPieceIs(false, offset, length);
}

bool CPieceMap::HasAnyOf(std::uint64_t offset, std::uint64_t length) const {
    return length > 0 && AnyPieceIs(true, offset, length);
}

PieceBitfield CPieceMap::Bitfield() const {
    const std::lock_guard lock(mutex_);
    return present_;
}

std::string CPieceMap::Path() const {
    return ProgressFilePath(key_);
}

// With pieces of 4 bytes, offset 6 and length 4 touch bytes 6 to 9, so pieces 1 and 2 are looked
// at and `end` is 3.
bool CPieceMap::AnyPieceIs(bool present, std::uint64_t offset, std::uint64_t length) const {
    const std::lock_guard lock(mutex_);
    const std::uint32_t end = layout_.PiecesCovering(offset + length);
    for (std::uint32_t index = layout_.PieceAt(offset); index < end; ++index) {
        if (present_.Has(index) == present) {
            return true;
        }
    }
    return false;
}

void CPieceMap::Assign(const PieceLayout& layout, PieceBitfield present) {
    std::uint64_t downloaded = 0;
    for (std::uint32_t index = 0, count = layout.PieceCount(); index < count; ++index) {
        downloaded += present.Has(index) ? layout.SizeOf(index) : 0;
    }
    const std::lock_guard lock(mutex_);
    layout_ = layout;
    present_ = std::move(present);
    downloaded_ = downloaded;
    // Without the test for zero, a map that has no layout would count as complete, with 0 of 0
    // bytes.
    complete_ = downloaded != 0 && downloaded == layout.totalLength;
    unsaved_ = 0;
}

}  // namespace vantrel
