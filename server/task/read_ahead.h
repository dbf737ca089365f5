// The stretch of a task that is kept in memory for one peer, whose requests mostly follow each other.
// The hub copies from it while a disk worker fills it; its lock is not held during the read.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "common/bytes.h"
#include "platform/clock.h"
#include "server/util/mem_pool.h"

namespace vantrel {

class ReadAheadBlock {
public:
    static constexpr std::uint32_t kSize = kPeerMemBlockSize;

    // False unless all the bytes are loaded.
    bool Copy(std::uint64_t offset, std::uint32_t length, Bytes& to) const;

    // Moves the window to a request that lies outside it. True when that calls for a fill at `offset`.
    // The block comes from the pool as `holder`'s.
    bool Follow(std::uint64_t offset, std::uint32_t length, Ipv4Address holder);

    // Loads the window with `read`, unless it has moved on from `offset` or a fill is under way.
    void Fill(std::uint64_t offset, const std::function<bool(MutableByteSpan)>& read);

    // Gives the block back to the pool when nothing has been asked of it for kIdleTime and no fill is
    // under way; a later request takes one again. True when it was given back.
    static constexpr platform::Tick kIdleTime = 5'000;
    bool GiveBackIfIdle();

private:
    mutable std::mutex mutex_;
    PeerMemBlock memory_;
    std::optional<std::uint64_t> wantedStart_;
    std::optional<std::uint64_t> loadedStart_;
    bool filling_ = false;
    mutable platform::Tick lastUse_ = 0;
};

}  // namespace vantrel
