#include "platform/clock.h"

#include <atomic>
#include <chrono>

#include "platform/local_time.h"

namespace vantrel::platform {
namespace {

constexpr Tick kFirstTick = 200'000;

std::atomic<const Clock*> replacement = nullptr;

Tick SystemTick() {
    using std::chrono::steady_clock;
    static const steady_clock::time_point start = steady_clock::now();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - start);
    return kFirstTick + static_cast<Tick>(elapsed.count());
}

}  // namespace

void SetClock(const Clock* clock) {
    replacement = clock;
}

Tick TickCount() {
    const Clock* clock = replacement;
    return clock != nullptr ? clock->Now() : SystemTick();
}

std::time_t WallTime() {
    const Clock* clock = replacement;
    return clock != nullptr ? clock->WallTime() : std::time(nullptr);
}

LocalTime ToLocalTime(std::time_t time) {
    const std::tm parts = BreakDownLocalTime(time);
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec};
}

std::time_t FromLocalTime(const LocalTime& time) {
    std::tm parts{};
    parts.tm_year = time.year - 1900;
    parts.tm_mon = time.month - 1;
    parts.tm_mday = time.day;
    parts.tm_hour = time.hour;
    parts.tm_min = time.minute;
    parts.tm_sec = time.second;
    parts.tm_isdst = -1;
    return std::mktime(&parts);
}

}  // namespace vantrel::platform
