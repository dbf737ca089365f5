// Lets a log line through at most once a period, so that whoever can repeat what causes the line
// cannot fill the log; the line that gets through tells how many were held back before it.
// Any thread may call it. Its lock is its own, and nothing is taken under it.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "platform/clock.h"

namespace vantrel {

class LogThrottle {
public:
    explicit LogThrottle(std::uint32_t periodMs = 10'000) : periodMs_(periodMs) {}

    // When the line may be written: how many were held back since the last one written. Nothing
    // when this one is held back too.
    std::optional<std::uint64_t> Pass();

private:
    const std::uint32_t periodMs_;
    std::mutex mutex_;
    std::optional<platform::Tick> last_;
    std::uint64_t heldBack_ = 0;
};

}  // namespace vantrel
