// The limits that hold over all tasks, and the clocks that enforce them. Pacing is a clock and not a
// token bucket: each block moves the next turn on by its size over the limit.
//
// Any thread may call these. They take no lock: a stale value moves one turn a little.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/clock.h"

namespace vantrel {

// One direction of the peer traffic: what has passed, and when the next block may.
class TrafficLane {
public:
    // A positive count is a transfer, whose size the interval then follows. A negative one is a speed
    // sample that has expired.
    void AddBytes(std::int32_t bytes);
    // 0 changes nothing.
    void SetBlockSize(std::uint32_t bytes);
    std::uint64_t Total() const { return total_; }
    // Bytes a second.
    std::uint32_t Speed() const;

    // In KB/s of 1000 bytes, which is bytes a millisecond; 0 is none.
    void SetLimit(std::uint32_t limit) { limit_ = limit; }
    std::uint32_t Limit() const { return limit_; }

    bool MustWait() const;
    // A transfer of that many bytes has had its turn; 0 is one of the size of the last. One thread
    // calls this.
    void Advance(std::uint32_t bytes = 0);

private:
    static constexpr std::uint32_t kUsualPieceFrameSize = 16397;

    std::atomic<std::uint64_t> total_ = 0;
    std::atomic<std::int64_t> window_ = 0;
    std::atomic<std::uint32_t> blockSize_ = kUsualPieceFrameSize;
    std::atomic<std::uint32_t> limit_ = 0;
    std::atomic<platform::Tick> next_ = 0;
};

class GlobalPacing {
public:
    TrafficLane upload;
    TrafficLane download;

    // The setting dnLimit, which governs both directions: -1 limits only uploads, and those
    // automatically; 0 to 9 are ever higher limits; anything else is none.
    void SetDownloadLimitLevel(std::int32_t level);
    // Takes the level's place while a live channel is open.
    void OverrideForChannels(bool windowFilling);

    // The automatic upload limit leaves a single download some of the line.
    bool IsUploadAutomatic() const { return uploadByte_ == kAutomatic; }
    // Puts the chosen limits in force.
    void UpdateLimits(std::size_t activeDownloads);

    // A download limit that was raised or lifted frees the next request at once.
    bool DownloadMustWait();

private:
    static constexpr std::uint8_t kAutomatic = 255;

    void Choose(std::uint8_t downloadByte, std::uint8_t uploadByte);

    std::atomic<std::uint8_t> downloadByte_ = 0;
    std::atomic<std::uint8_t> uploadByte_ = 0;
    std::atomic<bool> downloadEased_ = false;
};

}  // namespace vantrel
