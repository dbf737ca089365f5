/*
 * Counts the traffic of each direction and works out when its next block may pass. A chosen level
 * is first stored as two bytes, and UpdateLimits copies them to the lanes; until then only
 * DownloadMustWait, after an easing, puts a new download limit in force. Advance sets the next
 * turn, and MustWait compares it with the clock.
 */
#include "server/msg/pacing.h"

#include <algorithm>

#include "server/task/traffic.h"

namespace vantrel {
namespace {

constexpr std::int32_t kAutomaticLevel = -1;
constexpr std::int32_t kHighestLimitedLevel = 9;
constexpr std::uint32_t kAutomaticUploadLimit = 40;

}  // namespace

void TrafficLane::AddBytes(std::int32_t bytes) {
    if (bytes > 0) {
        total_ += static_cast<std::uint32_t>(bytes);
        SetBlockSize(static_cast<std::uint32_t>(bytes));
    }
    window_ += bytes;
}

void TrafficLane::SetBlockSize(std::uint32_t bytes) {
    if (bytes != 0) {
        blockSize_ = bytes;
    }
}

std::uint32_t TrafficLane::Speed() const {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(window_ / kSpeedWindowSeconds, 0, UINT32_MAX));
}

bool TrafficLane::MustWait() const {
    const platform::Tick next = next_;
    return next != 0 && IsTurnAhead(next, platform::TickCount());
}

void TrafficLane::Advance(std::uint32_t bytes) {
    const std::uint32_t limit = limit_;
    // At 40 KB/s a block of 16397 bytes gives 16397 / 40 = 409 ms. A turn taken 500 ms late puts
    // the next one 91 ms in the past, so that one passes at once; one more than 818 ms late starts
    // again from now.
    const std::uint32_t interval = limit == 0 ? 0 : (bytes == 0 ? blockSize_.load() : bytes) / limit;
    const platform::Tick now = platform::TickCount();
    const platform::Tick next = next_;
    // A short delay is made up for, so that the average holds; a long one does not become a burst.
    const bool catchUp = next != 0 && now - next <= 2 * interval;
    next_ = (catchUp ? next : now) + interval;
}

void GlobalPacing::SetDownloadLimitLevel(std::int32_t level) {
    if (level == kAutomaticLevel) {
        Choose(0, kAutomatic);
    } else if (level == 0) {
        Choose(2, 1);
    } else if (level > 0 && level <= kHighestLimitedLevel) {
        // Level 9 gives 180 down and 45 up, so both fit in a byte and the upload never meets the
        // marker 255.
        Choose(static_cast<std::uint8_t>(20 * level), static_cast<std::uint8_t>(5 * level));
    } else {
        Choose(0, 0);
    }
}

void GlobalPacing::OverrideForChannels(bool windowFilling) {
    Choose(0, windowFilling ? 0 : kAutomatic);
}

void GlobalPacing::Choose(std::uint8_t downloadByte, std::uint8_t uploadByte) {
    const std::uint8_t previous = downloadByte_.exchange(downloadByte);
    downloadEased_ = downloadByte == 0 || downloadByte > previous;
    uploadByte_ = uploadByte;
}

void GlobalPacing::UpdateLimits(std::size_t activeDownloads) {
    download.SetLimit(downloadByte_);
    if (IsUploadAutomatic()) {
        upload.SetLimit(activeDownloads == 1 ? kAutomaticUploadLimit : 0);
    } else {
        upload.SetLimit(uploadByte_);
    }
}

bool GlobalPacing::DownloadMustWait() {
    // The exchange spends the flag, so one easing frees one request.
    if (downloadEased_.exchange(false)) {
        download.SetLimit(downloadByte_);
        return false;
    }
    return download.MustWait();
}

}  // namespace vantrel
