#include "server/task/traffic.h"

namespace vantrel {

bool IsTurnAhead(platform::Tick turn, platform::Tick now) {
    // More than the largest frame takes at the lowest limit.
    constexpr std::uint32_t kLongestInterval = 300'000;
    return turn != now && turn - now <= kLongestInterval;
}

void Pacer::SetLimit(std::uint32_t limit) {
    if (limit_.exchange(limit) != limit) {
        Advance();
    }
}

bool Pacer::MustWait() const {
    const std::lock_guard lock(mutex_);
    return IsLimited() && IsTurnAhead(next_, platform::TickCount());
}

void Pacer::Advance(std::optional<std::uint32_t> blockLength) {
    const std::uint32_t limit = limit_;
    if (limit == 0) {
        return;
    }
    const std::uint32_t frame = blockLength ? *blockLength + kFrameHeadSize : frameSize_.load();
    const std::uint32_t interval = frame / limit;
    const std::lock_guard lock(mutex_);
    const platform::Tick now = platform::TickCount();
    // A short delay is made up for; a long stall does not earn a burst.
    const bool onTime = next_ != 0 && (IsTurnAhead(next_, now) || now - next_ <= 2 * interval);
    next_ = (onTime ? next_ : now) + interval;
}

}  // namespace vantrel
