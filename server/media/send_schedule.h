// When the paced sender of a player server runs. It belongs to that server's thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/clock.h"

namespace vantrel {

// Each run sends this much to each stream, so one run in 16000 / htpLimit ms makes htpLimit KiB a second.
inline constexpr std::size_t kStreamChunkSize = 16384;

class SendSchedule {
public:
    // Nothing while the limit is 0, which means no data at all.
    std::optional<std::chrono::milliseconds> TimeToNextRun(std::uint16_t htpLimit) const {
        if (htpLimit == 0) {
            return std::nullopt;
        }
        const std::uint32_t elapsed = platform::MillisecondsSince(lastRun_);
        return std::chrono::milliseconds(elapsed < Period(htpLimit) ? Period(htpLimit) - elapsed : 0);
    }

    // True, once, when a run is due.
    bool TakeRun(std::uint16_t htpLimit) {
        if (TimeToNextRun(htpLimit) != std::chrono::milliseconds(0)) {
            return false;
        }
        // Waits end late, on Windows by up to 16 ms. Counting from when the run was due keeps that
        // from slowing the streams; a longer gap is not made up for.
        const bool onlyLate = platform::MillisecondsSince(lastRun_) < Period(htpLimit) + kMostLatenessMs;
        lastRun_ = onlyLate ? lastRun_ + Period(htpLimit) : platform::TickCount();
        carry_ = (kChunkTime + carry_) % htpLimit;
        return true;
    }

private:
    static constexpr std::uint32_t kMostLatenessMs = 100;

    // The milliseconds that a chunk takes at 1 KiB a second.
    static constexpr std::uint32_t kChunkTime = kStreamChunkSize * 1000 / 1024;

    std::uint32_t Period(std::uint16_t htpLimit) const { return (kChunkTime + carry_ % htpLimit) / htpLimit; }

    platform::Tick lastRun_ = platform::TickCount();
    // What the last period lost by being whole milliseconds, which at high limits is much of it.
    std::uint32_t carry_ = 0;
};

}  // namespace vantrel
