#include "server/util/speed_counter.h"

namespace vantrel {
namespace {

constexpr std::uint32_t kWindowMs = kSpeedWindowSeconds * 1000;
// Far enough below the type's limit that no sum overflows.
constexpr std::int32_t kLargestMerge = 1 << 28;

}  // namespace

void CSpeedCounter::Add(const InfoHash& hash, const ConnKey& conn, std::int32_t bytes,
                        SpeedSample::Callback onExpired) {
    const CAutoLock lock(lock_);
    const platform::Tick now = platform::TickCount();
    // A fast peer gets dozens of blocks in one tick; they would expire together anyway.
    if (!samples_.empty()) {
        SpeedSample& last = samples_.back();
        if (last.tick == now && last.conn == conn && last.onExpired == onExpired && last.hash == hash &&
            last.bytes < kLargestMerge && bytes < kLargestMerge) {
            last.bytes += bytes;
            return;
        }
    }
    samples_.push_back({hash, conn, bytes, now, onExpired});
    RetireExpired();
}

void CSpeedCounter::RetireExpired() {
    const CAutoLock lock(lock_);
    const platform::Tick now = platform::TickCount();
    while (!samples_.empty() && now - samples_.front().tick >= kWindowMs) {
        const SpeedSample sample = samples_.front();
        samples_.pop_front();
        sample.onExpired(sample);
    }
}

CSpeedCounter& GetSpeedCounter() {
    static CSpeedCounter counter;
    return counter;
}

}  // namespace vantrel
