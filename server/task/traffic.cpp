#include "server/task/traffic.h"

namespace vantrel {

void Pacer::SetLimit(std::uint32_t limit) {
    if (limit_.exchange(limit) != limit) {
        Advance();
    }
}

bool Pacer::MustWait() const {
    const std::lock_guard lock(mutex_);
    return IsLimited() && static_cast<std::int32_t>(next_ - platform::TickCount()) > 0;
}

void Pacer::Advance() {
    const std::uint32_t limit = limit_;
    if (limit == 0) {
        return;
    }
    const std::uint32_t interval = frameSize_ / limit;
    const std::lock_guard lock(mutex_);
    const platform::Tick now = platform::TickCount();
    // A short delay is made up for; a long stall does not earn a burst.
    const bool onTime = next_ != 0 && static_cast<std::int32_t>(now - next_) <= std::int64_t{2} * interval;
    next_ = (onTime ? next_ : now) + interval;
}

}  // namespace vantrel
