#include "console/model/publish_progress.h"

#include <algorithm>

#include "common/text.h"

namespace vantrel::console {
namespace {

constexpr std::uint64_t kGuessedSecondsPerPath = 10;

}  // namespace

std::uint64_t ProgressEstimate::SecondsLeft(std::uint64_t queued) const {
    const std::uint64_t step = std::max(queued, previousQueued_) - std::min(queued, previousQueued_);
    return processed_ > 0 && step > 0 ? queued * kPollPeriod.count() / step : queued * kGuessedSecondsPerPath;
}

ProgressTexts ProgressEstimate::Update(std::uint32_t batchSize, std::uint32_t queued) {
    const std::uint64_t seconds = SecondsLeft(queued);
    if (queued < previousQueued_) {
        processed_ += previousQueued_ - queued;
    }
    previousQueued_ = queued;

    const int percent = queued == 0 ? 100 : static_cast<int>(processed_ * 100 / (queued + processed_));
    return {.queued = queued == 0 ? Gbk("0,发布完毕!") : std::to_string(queued),
            .batch = std::to_string(batchSize),
            .completion = Format("%d %%", percent),
            .remaining = Gbk(Format("%d小时 %2d分 %2d秒", static_cast<int>(seconds / 3600),
                                    static_cast<int>(seconds % 3600 / 60), static_cast<int>(seconds % 60))),
            .percent = percent};
}

}  // namespace vantrel::console
