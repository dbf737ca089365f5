#include "server/task/piece.h"

#include <algorithm>

#include "server/util/spare_buffers.h"

namespace vantrel {

bool CPiece::Block::IsOlderThan(std::uint32_t milliseconds) const {
    return state == BLOCK_REQUESTED && platform::MillisecondsSince(requested) > milliseconds;
}

CPiece::CPiece(std::uint32_t index, std::uint32_t length, bool priority)
    : index_(index), length_(length), priority_(priority), blocks_(DivideRoundingUp(length, kBlockSize)) {}

CPiece::Reservation CPiece::ReserveBlocks(std::uint32_t count) {
    // A run starts at a missing block and goes on over those that are missing or stale.
    std::size_t runs = 0;
    std::size_t bestStart = 0;
    std::size_t bestLength = 0;
    for (std::size_t next = 0; next < blocks_.size();) {
        const std::size_t start = next++;
        if (blocks_[start].state != BLOCK_MISSING) {
            continue;
        }
        while (next < blocks_.size() && next - start < count &&
               (blocks_[next].state == BLOCK_MISSING || blocks_[next].IsStale())) {
            ++next;
        }
        ++runs;
        if (next - start > bestLength) {
            bestStart = start;
            bestLength = next - start;
        }
    }
    if (runs == 0) {
        return RepeatRequest(count);
    }
    for (Block& block : std::span(blocks_).subspan(bestStart, bestLength)) {
        block.state = BLOCK_REQUESTED;
        block.requested = platform::TickCount();
    }
    return {RangeOf(bestStart, bestLength), runs == 1};
}

CPiece::Reservation CPiece::RepeatRequest(std::uint32_t count) {
    const platform::Tick now = platform::TickCount();
    if (const auto stale = std::ranges::find_if(blocks_, &Block::IsStale); stale != blocks_.end()) {
        stale->requested = now;
        return {RangeOf(stale - blocks_.begin(), count), std::ranges::none_of(blocks_, &Block::IsStale)};
    }
    const auto oldest = std::ranges::max_element(blocks_, {}, [now](const Block& block) {
        return block.state == BLOCK_REQUESTED ? std::int64_t{now - block.requested} : -1;
    });
    oldest->requested = now;
    return {RangeOf(oldest - blocks_.begin(), 1), true};
}

void CPiece::CancelBlocks(std::uint32_t begin, std::uint32_t length) {
    const std::size_t first = begin / kBlockSize;
    const std::size_t end = std::min(first + DivideRoundingUp(length, kBlockSize), blocks_.size());
    for (std::size_t i = first; i < end; ++i) {
        if (blocks_[i].state == BLOCK_REQUESTED) {
            blocks_[i].state = BLOCK_MISSING;
        }
    }
}

bool CPiece::ExpireRequests() {
    bool expired = false;
    for (Block& block : blocks_) {
        if (block.IsOlderThan(RequestTimeout())) {
            block.state = BLOCK_MISSING;
            expired = true;
        }
    }
    return expired;
}

std::uint32_t CPiece::StoreBlockData(std::uint32_t begin, ByteSpan data) {
    if (begin % kBlockSize != 0 || std::uint64_t{begin} + data.size() > length_) {
        return 0;
    }
    const std::uint32_t before = received_;
    for (std::size_t i = begin / kBlockSize; i < blocks_.size(); ++i) {
        const std::uint32_t size = RangeOf(i, 1).length;
        if (data.size() < size) {
            break;
        }
        if (blocks_[i].state != BLOCK_RECEIVED) {
            blocks_[i].state = BLOCK_RECEIVED;
            blocks_[i].data = CopyToBuffer(data.first(size));
            received_ += size;
        }
        data = data.subspan(size);
    }
    return received_ - before;
}

bool CPiece::IsIdle() const {
    return !IsComplete() && std::ranges::find(blocks_, BLOCK_REQUESTED, &Block::state) == blocks_.end();
}

Bytes CPiece::CopyOut() {
    Bytes whole = TakeBuffer(length_);
    auto end = whole.begin();
    for (Block& block : blocks_) {
        end = std::copy(block.data.begin(), block.data.end(), end);
        RecycleBuffer(std::exchange(block.data, {}));
    }
    return whole;
}

BlockRange CPiece::RangeOf(std::size_t firstBlock, std::size_t count) const {
    const auto begin = static_cast<std::uint32_t>(firstBlock * kBlockSize);
    return {index_, begin, std::min(length_ - begin, static_cast<std::uint32_t>(count * kBlockSize))};
}

}  // namespace vantrel
