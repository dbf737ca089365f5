// The one source of time. Tests replace it, so that none has to sleep through a minute or a day.
// Any thread may call these.
#pragma once

#include <cstdint>
#include <ctime>

namespace vantrel::platform {

// Milliseconds since an arbitrary start. It wraps after 49 days, so ticks are compared by difference.
// The first tick of a process is above 120,000: 0 stands for "never", and looks long ago.
using Tick = std::uint32_t;

class Clock {
public:
    virtual ~Clock() = default;
    virtual Tick Now() const = 0;
    virtual std::time_t WallTime() const = 0;
};

// Makes `clock` the source of the functions below; null brings the system's clock back.
void SetClock(const Clock* clock);

Tick TickCount();
std::time_t WallTime();

inline std::uint32_t MillisecondsSince(Tick then) {
    return TickCount() - then;
}

struct LocalTime {
    int year = 0;
    int month = 0;  // 1 to 12
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

LocalTime ToLocalTime(std::time_t time);
std::time_t FromLocalTime(const LocalTime& time);

inline LocalTime LocalNow() {
    return ToLocalTime(WallTime());
}

}  // namespace vantrel::platform
