// Reading a task's content for peers and players.
#include "common/scrambler.h"
#include "server/net/io_manager.h"
#include "server/task/task.h"
#include "server/util/settings.h"

namespace vantrel {

ReadResult CTask::ReadData(std::uint64_t offset, MutableByteSpan buffer, bool countAsUpload) {
    using Status = ReadResult::Status;
    if (!HasMetainfo()) {
        return {Status::Failed};
    }
    if (offset >= layout_.totalLength || buffer.empty()) {
        return {Status::PastEnd};
    }
    buffer = buffer.first(std::min<std::uint64_t>(buffer.size(), layout_.totalLength - offset));
    if (!pieceMap_.HasAllOf(offset, buffer.size())) {
        return {Status::NotPresent};
    }
    if (!ReadPlain(offset, buffer)) {
        return {Status::Failed};
    }
    if (countAsUpload) {
        uploadedBytes_ += buffer.size();
    }
    return {Status::Done, buffer.size()};
}

// The one place where a cache file is descrambled. That works on whole chunks only, and those never
// reach into another piece.
bool CTask::ReadPlain(std::uint64_t offset, MutableByteSpan buffer) const {
    if (!cacheHash_) {
        return files_.Read(offset, buffer);
    }
    const std::uint64_t start = offset - offset % kCacheChunkSize;
    const std::uint64_t end = std::min<std::uint64_t>(
        DivideRoundingUp(offset + buffer.size(), kCacheChunkSize) * kCacheChunkSize, layout_.totalLength);
    Bytes spare(end - start == buffer.size() ? 0 : end - start);
    const MutableByteSpan chunks = spare.empty() ? buffer : spare;
    if (!files_.Read(start, chunks)) {
        return false;
    }
    DescrambleCacheChunks(chunks, *cacheHash_);
    if (!spare.empty()) {
        std::ranges::copy(chunks.subspan(offset - start, buffer.size()), buffer.begin());
    }
    return true;
}

bool CTask::PostUploadRead(const ConnKey& conn, const BlockRun& requests, const RefPtr<CPeer>& peer) {
    const PieceLayout layout = Layout();
    const std::uint64_t offset = layout.OffsetOf(requests.first.index, requests.first.begin);
    const std::uint32_t length = requests.Length();
    if (!layout.Holds(offset, length)) {
        return false;
    }
    uploadPacer_.NoteBlock(requests.first.length);
    IIoInterface& disk = context_.Disk();
    const auto readOf = [&](std::uint32_t size) {
        return IoRequest{.length = size, .offset = offset, .hash = hash_, .conn = conn, .owner = peer};
    };
    IoRequest read = readOf(length);
    read.blockCount = requests.count;
    const bool readsAhead = peer && Settings().isUseMemPoolMode;
    if (readsAhead && peer->ReadAhead().Copy(offset, length, read.data)) {
        uploadedBytes_ += length;
        disk.PushCompleted(std::move(read));
        return true;
    }
    if (!disk.Post(read, directory_.front())) {
        return false;
    }
    // A peer that asks for more at once has asked for the whole window before that is filled.
    constexpr std::uint32_t kMostWorthReadingAhead = ReadAheadBlock::kSize / 4;
    if (readsAhead && length <= kMostWorthReadingAhead &&
        layout.Holds(offset + length, ReadAheadBlock::kSize) && CanReadAhead(offset) &&
        peer->ReadAhead().Follow(offset, length, conn.remote.address)) {
        disk.PostIdle(readOf(ReadAheadBlock::kSize), directory_.front());
    }
    return true;
}

void CTask::FillPeerCache(std::uint64_t offset, CPeer& peer) {
    if (HasMetainfo() && CanReadAhead(offset)) {
        peer.ReadAhead().Fill(offset, [&](MutableByteSpan block) { return ReadPlain(offset, block); });
    }
}

bool CTask::CanReadAhead(std::uint64_t offset) const {
    return files_.LiesInOnePlainFile(offset, ReadAheadBlock::kSize) &&
           pieceMap_.HasAllOf(offset, ReadAheadBlock::kSize);
}

}  // namespace vantrel
