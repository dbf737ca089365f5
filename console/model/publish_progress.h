// How far the server is with publishing, worked out from the length of its queue at each poll.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace vantrel::console {

struct ProgressTexts {
    std::string queued;
    std::string batch;
    std::string completion;
    std::string remaining;
    int percent = 0;
};

class ProgressEstimate {
public:
    static constexpr std::chrono::seconds kPollPeriod{5};

    ProgressTexts Update(std::uint32_t batchSize, std::uint32_t queued);

private:
    std::uint64_t SecondsLeft(std::uint64_t queued) const;

    std::uint64_t processed_ = 0;
    std::uint64_t previousQueued_ = 0;
};

}  // namespace vantrel::console
