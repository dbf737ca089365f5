#include "server/util/log_throttle.h"

#include <utility>

namespace vantrel {

std::optional<std::uint64_t> LogThrottle::Pass() {
    const platform::Tick now = platform::TickCount();
    const std::lock_guard lock(mutex_);
    if (last_ && now - *last_ < periodMs_) {
        ++heldBack_;
        return std::nullopt;
    }
    last_ = now;
    return std::exchange(heldBack_, 0);
}

}  // namespace vantrel
