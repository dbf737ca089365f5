// The byte counts and the pacing of one direction of a transfer. Any thread may call these.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

#include "common/piece_layout.h"
#include "platform/clock.h"
#include "server/util/speed_counter.h"

namespace vantrel {

// The bytes of the last ten seconds: each is added, and taken off again when its sample expires.
class RateWindow {
public:
    void Add(std::int64_t bytes) { bytes_ += bytes; }
    // Empties the window and returns what it held.
    std::int64_t Drain() { return bytes_.exchange(0); }
    // Bytes a second.
    std::uint32_t Rate() const {
        return static_cast<std::uint32_t>(std::max<std::int64_t>(bytes_ / kSpeedWindowSeconds, 0));
    }

private:
    std::atomic<std::int64_t> bytes_ = 0;
};

// Whether a turn of a pacing clock is still to come. One that lies 25 days back is not, although the
// tick count has gone half way round since.
bool IsTurnAhead(platform::Tick turn, platform::Tick now);

// A clock that lets one block through in each interval. Nothing is taken under its lock.
class Pacer {
public:
    // In bytes a millisecond; 0 is no limit.
    void SetLimit(std::uint32_t limit);
    bool IsLimited() const { return limit_ != 0; }
    // The interval follows the size of the blocks that really move.
    void NoteBlock(std::size_t length) { frameSize_ = static_cast<std::uint32_t>(length) + kFrameHeadSize; }

    bool MustWait() const;
    // A block of that many bytes has had its turn; without one, a block of the size last noted.
    void Advance(std::optional<std::uint32_t> blockLength = std::nullopt);

private:
    static constexpr std::uint32_t kFrameHeadSize = 13;

    std::atomic<std::uint32_t> limit_ = 0;
    std::atomic<std::uint32_t> frameSize_ = kBlockSize + kFrameHeadSize;
    mutable std::mutex mutex_;
    platform::Tick next_ = 0;
};

}  // namespace vantrel
