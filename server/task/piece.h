// One piece while it is put together from blocks. The pieces lock of its task guards it.
#pragma once

#include <cstdint>
#include <vector>

#include "common/piece_layout.h"
#include "platform/clock.h"

namespace vantrel {

enum BlockState : std::uint8_t { BLOCK_MISSING = 0, BLOCK_RECEIVED = 1, BLOCK_REQUESTED = 2 };

class CPiece {
public:
    // How long a request may go unanswered; a player is waiting for a priority piece.
    static constexpr std::uint32_t kRequestTimeoutMs = 32'000;
    static constexpr std::uint32_t kPriorityRequestTimeoutMs = 5'000;

    struct Reservation {
        BlockRange range;
        // Nothing of the piece is left to ask for.
        bool allRequested = false;
    };

    CPiece(std::uint32_t index, std::uint32_t length, bool priority);

    // Chooses up to `count` blocks that follow each other. When none is missing it repeats an open
    // request, so that a slow peer cannot hold the piece back.
    Reservation ReserveBlocks(std::uint32_t count);
    void CancelBlocks(std::uint32_t begin, std::uint32_t length);
    // True when a block went back to missing.
    bool ExpireRequests();
    std::uint32_t RequestTimeout() const { return priority_ ? kPriorityRequestTimeoutMs : kRequestTimeoutMs; }

    // Keeps the blocks that the data covers wholly and that are new, and returns their bytes.
    std::uint32_t StoreBlockData(std::uint32_t begin, ByteSpan data);
    std::uint32_t ReceivedBytes() const { return received_; }
    bool IsComplete() const { return received_ == length_; }
    // It is not complete, and no request for it is open.
    bool IsIdle() const;
    // Hands over the bytes of a complete piece, once.
    Bytes CopyOut();

private:
    struct Block {
        BlockState state = BLOCK_MISSING;
        platform::Tick requested = 0;
        Bytes data;

        bool IsOlderThan(std::uint32_t milliseconds) const;
        bool IsStale() const { return IsOlderThan(kRequestTimeoutMs); }
    };

    Reservation RepeatRequest(std::uint32_t count);
    BlockRange RangeOf(std::size_t firstBlock, std::size_t count) const;

    std::uint32_t index_;
    std::uint32_t length_;
    bool priority_;
    std::uint32_t received_ = 0;
    std::vector<Block> blocks_;
};

}  // namespace vantrel
