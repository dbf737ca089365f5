// Choosing what to ask peers for, and putting their blocks together into pieces.
#include <bit>

#include "common/sha1.h"
#include "server/net/io_manager.h"
#include "server/task/task.h"

namespace vantrel {
namespace {

// No new piece is started while this many received bytes wait in memory.
constexpr std::uint64_t kMaxInProgressBytes = 30 << 20;
// A peer can begin every piece while they are all empty, and then fill each but for its last block.
// From here on only the fullest piece is asked for, which leaves memory when it is whole.
constexpr std::uint64_t kOverfullBytes = 2 * kMaxInProgressBytes;
constexpr std::uint32_t kHeadSkipOffset = 5 << 20;
constexpr std::uint32_t kBlocksInLargeRequest = 4;

// The first set bit from `start` on and below `count`, of the bitfield whose bytes `byteAt` gives.
template <typename ByteAt>
std::optional<std::uint32_t> FirstSetBit(std::uint32_t start, std::uint32_t count, ByteAt byteAt) {
    for (std::uint32_t index = start; index < count; index += 8 - index % 8) {
        const auto bits = std::to_integer<std::uint8_t>(byteAt(index / 8) << index % 8);
        if (bits != 0) {
            index += std::countl_zero(bits);
            return index < count ? std::optional(index) : std::nullopt;
        }
    }
    return std::nullopt;
}

// Of those that are not complete, if there are any.
auto FullestOf(const std::map<std::uint32_t, CPiece>& pieces) {
    return std::ranges::max_element(pieces, {}, [](const auto& entry) {
        return entry.second.IsComplete() ? -1 : std::int64_t{entry.second.ReceivedBytes()};
    });
}

}  // namespace

bool CTask::MarkPeerAsSeed(const ConnKey& conn) {
    const RefPtr<CPeer> peer = peers_.FindPeer(conn);
    if (peer) {
        peer->InitBitfield(PieceBitfield::Full(Layout().PieceCount()));
    }
    return static_cast<bool>(peer);
}

std::optional<BlockRange> CTask::BuildPieceRequest(const ConnKey& conn) {
    return BuildRequest(conn, Source::Peer);
}

std::optional<ByteRange> CTask::BuildHttpRange(const ConnKey& conn) {
    const std::optional<BlockRange> request = BuildRequest(conn, Source::Web);
    if (!request) {
        return std::nullopt;
    }
    return ByteRange{static_cast<std::uint32_t>(layout_.OffsetOf(request->index, request->begin)),
                     request->length};
}

std::optional<BlockRange> CTask::BuildRequest(const ConnKey& conn, Source source) {
    const RefPtr<CPeer> peer = peers_.FindPeer(conn);
    if (!peer || !HasMetainfo()) {
        return std::nullopt;
    }
    // Blocks that are asked for now would only wait in memory for a slow drive.
    IIoInterface& disk = context_.Disk();
    if (!disk.HasRoomForWrites(directory_.front())) {
        context_.WaitForDriveRoom(hash_);
        // The room may have come back before the task was among those to be told.
        if (!disk.HasRoomForWrites(directory_.front())) {
            return std::nullopt;
        }
    }
    if (source == Source::Peer && headSkip) {
        readPosition_ = kHeadSkipOffset;
    }
    const PieceBitfield offered = peer->Bitfield();

    const std::lock_guard lock(piecesMutex_);
    // Two threads can find the same slot free; a third request would have no slot to be matched in.
    if (source == Source::Peer && peer->GetOutstandingCount() == CPeer::kRequestSlots) {
        return std::nullopt;
    }
    auto index = PickPiece(offered, source == Source::Peer ? layout_.PieceAt(readPosition_) : 0);
    const std::uint64_t waiting = index ? InProgressBytes() : 0;
    if (waiting >= kOverfullBytes) {
        index = PickFullestPiece(offered);
    } else if (waiting >= kMaxInProgressBytes && !pieces_.contains(*index)) {
        index = PickPieceInProgress(offered);
    }
    if (!index) {
        return std::nullopt;
    }
    // Players need the start and the end of a file before they can begin.
    const bool priority = source == Source::Peer && (*index <= 1 || *index + 1 >= ComputeSelectedEndPiece());
    CPiece& piece = pieces_.try_emplace(*index, *index, layout_.SizeOf(*index), priority).first->second;

    const bool large = peer->Identity().largeBlocks && peer->Origin().natType == 0;
    const auto [range, allRequested] = piece.ReserveBlocks(large ? kBlocksInLargeRequest : 1);
    if (allRequested) {
        requested_.Set(*index);
    }
    peer->RecordRequest(range);
    return range;
}

std::optional<std::uint32_t> CTask::PickPiece(const PieceBitfield& offered, std::uint32_t start) const {
    if (offered.Length() != requested_.Length()) {
        return std::nullopt;
    }
    const PieceBitfield present = pieceMap_.Bitfield();
    const auto wanted = [&](std::size_t byte) { return offered.View()[byte] & ~present.View()[byte]; };
    const auto unrequested = [&](std::size_t byte) { return wanted(byte) & ~requested_.View()[byte]; };

    const std::uint32_t count = layout_.PieceCount();
    if (const auto ahead = FirstSetBit(start, count, unrequested)) {
        return ahead;
    }
    if (const auto behind = FirstSetBit(0, count, unrequested)) {
        return behind;
    }
    // Everything is asked for already, but this peer may be the faster one.
    return FirstSetBit(0, count, wanted);
}

std::optional<std::uint32_t> CTask::PickPieceInProgress(const PieceBitfield& offered) const {
    for (const auto& [index, piece] : pieces_) {
        if (offered.Has(index) && !piece.IsComplete()) {
            return index;
        }
    }
    return std::nullopt;
}

std::optional<std::uint32_t> CTask::PickFullestPiece(const PieceBitfield& offered) const {
    const auto& [index, piece] = *FullestOf(pieces_);
    return offered.Has(index) && !piece.IsComplete() ? std::optional(index) : std::nullopt;
}

std::uint64_t CTask::InProgressBytes() const {
    std::uint64_t bytes = 0;
    for (const auto& [index, piece] : pieces_) {
        bytes += piece.ReceivedBytes();
    }
    return bytes;
}

bool CTask::CancelRequest(const ConnKey& conn, const BlockRange& request) {
    if (const RefPtr<CPeer> peer = peers_.FindPeer(conn)) {
        peer->ForgetRequest(request.index, request.begin);
    }
    const std::lock_guard lock(piecesMutex_);
    const auto piece = pieces_.find(request.index);
    if (piece == pieces_.end()) {
        return false;
    }
    if (!piece->second.IsComplete()) {
        piece->second.CancelBlocks(request.begin, request.length);
        requested_.Clear(request.index);
    }
    return true;
}

bool CTask::MatchReceivedBlock(const ConnKey& conn, const BlockRange& block) {
    const RefPtr<CPeer> peer = peers_.FindPeer(conn);
    const bool wholeBlocks = block.length % kBlockSize == 0 || block.index + 1 == Layout().PieceCount();
    return peer && wholeBlocks && peer->ForgetRequest(block.index, block.begin);
}

BlockResult CTask::StoreBlock(const ConnKey& conn, ByteSpan data, std::uint32_t index, std::uint32_t begin) {
    IoRequest write{.op = IO_OP_WRITE, .hash = hash_, .conn = conn};
    {
        const std::lock_guard lock(piecesMutex_);
        const auto found = pieces_.find(index);
        if (found == pieces_.end() || found->second.IsComplete()) {
            return BlockResult::Stored;
        }
        CPiece& piece = found->second;
        downloadPacer_.NoteBlock(data.size());
        piece.StoreBlockData(begin, data);
        if (!piece.IsComplete()) {
            return BlockResult::Stored;
        }
        // It stays in progress until it is written, and nothing of it is left to ask for.
        requested_.Set(index);
        write.data = piece.CopyOut();
    }
    if (!MatchesPieceHash(index, write.data)) {
        ErasePiece(index);
        return BlockResult::Stored;
    }
    write.offset = layout_.OffsetOf(index);
    write.length = layout_.SizeOf(index);
    if (!context_.Disk().Post(write, directory_.front())) {
        ErasePiece(index);
        // The peer hears nothing more of this block, and may have been asked for nothing else. A drive
        // that refused for want of room asks the task's peers again once it has some.
        if (!context_.Disk().HasRoomForWrites(directory_.front())) {
            context_.WaitForDriveRoom(hash_);
        }
        return BlockResult::WriteRefused;
    }
    return BlockResult::WriteQueued;
}

bool CTask::MatchesPieceHash(std::uint32_t index, ByteSpan data) const {
    return HasMetainfo() && Metainfo()->HasPieceHash(index, Sha1(data));
}

void CTask::ErasePiece(std::uint32_t index) {
    const std::lock_guard lock(piecesMutex_);
    pieces_.erase(index);
    requested_.Clear(index);
}

std::vector<ConnKey> CTask::ExpireRequests() {
    std::vector<ConnKey> freed;
    if (!IsDownload()) {
        return freed;
    }
    const std::lock_guard lock(piecesMutex_);
    for (auto& [index, piece] : pieces_) {
        if (piece.ExpireRequests()) {
            requested_.Clear(index);
        }
    }
    // Every peer waits for the fullest piece, which goes if nobody brings it.
    const bool overfull = InProgressBytes() >= kOverfullBytes;
    if (const auto fullest = FullestOf(pieces_); overfull && fullest->second.IsIdle()) {
        requested_.Clear(fullest->first);
        pieces_.erase(fullest);
    }
    const auto timeout = [this](std::uint32_t index) {
        const auto piece = pieces_.find(index);
        return piece == pieces_.end() ? CPiece::kRequestTimeoutMs : piece->second.RequestTimeout();
    };
    for (const RefPtr<CPeer>& peer : peers_.Snapshot()) {
        if (peer->ExpireRequests(timeout) || overfull) {
            freed.push_back(peer->Key());
        }
    }
    return freed;
}

bool CTask::SelectFile(std::size_t index) {
    if (index > FileCount()) {
        return false;
    }
    selectedFile_ = index;
    UpdateAvailableEnd(0);
    return true;
}

std::uint64_t CTask::UpdateAvailableEnd(std::uint64_t offset) {
    return HasMetainfo() ? ComputeAvailableEnd(files_.StartOf(selectedFile_) + offset) : 0;
}

std::uint64_t CTask::ComputeAvailableEnd(std::uint64_t offset) {
    const std::uint32_t from = layout_.PieceAt(std::min(offset, layout_.totalLength));
    const std::uint64_t end = layout_.OffsetOf(pieceMap_.FirstMissing(from));
    // With everything up to the end present, the gaps before it are next.
    readPosition_ =
        offset < layout_.totalLength && end < layout_.totalLength ? static_cast<std::uint32_t>(end) : 0;
    return end;
}

std::uint32_t CTask::ComputeSelectedEndPiece() const {
    return layout_.PiecesCovering(files_.StartOf(std::min(selectedFile_ + 1, files_.Count())));
}

}  // namespace vantrel
