// The ten-second window behind every transfer rate. Whoever moves bytes adds them to its own
// counters and records a sample here; ten seconds later the sample's callback takes them off again.
//
// Any thread may call it. The callbacks run under its lock and take the managers' locks, so Add is
// never called with one of those held.
#pragma once

#include <cstdint>
#include <deque>

#include "common/info_hash.h"
#include "common/lock.h"
#include "platform/clock.h"
#include "server/util/conn_key.h"

namespace vantrel {

inline constexpr int kSpeedWindowSeconds = 10;

struct SpeedSample {
    using Callback = void (*)(const SpeedSample&);

    InfoHash hash;
    ConnKey conn;
    std::int32_t bytes = 0;
    platform::Tick tick = 0;
    Callback onExpired = nullptr;
};

class CSpeedCounter {
public:
    void Add(const InfoHash& hash, const ConnKey& conn, std::int32_t bytes, SpeedSample::Callback onExpired);
    // Also called periodically, so that the rates fall to zero when the traffic stops.
    void RetireExpired();

private:
    CLock lock_;
    std::deque<SpeedSample> samples_;
};

CSpeedCounter& GetSpeedCounter();

}  // namespace vantrel
