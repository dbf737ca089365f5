#include "netlib/links/held_ranges.h"

#include <algorithm>
#include <iterator>

namespace vantrel::netlib {

bool HeldRanges::Add(std::uint32_t start, std::uint32_t end) {
    if (EndOfRun(start) >= end) {
        return false;
    }
    auto run = runs_.upper_bound(start);
    if (run != runs_.begin() && std::prev(run)->second >= start) {
        --run;
    }
    std::uint64_t heldBefore = 0;
    while (run != runs_.end() && run->first <= end) {
        start = std::min(start, run->first);
        end = std::max(end, run->second);
        heldBefore += run->second - run->first;
        run = runs_.erase(run);
    }
    runs_.emplace(start, end);
    count_ += end - start - heldBefore;
    return true;
}

std::uint32_t HeldRanges::EndOfRun(std::uint32_t offset) const {
    const auto next = runs_.upper_bound(offset);
    return next == runs_.begin() ? offset : std::max(offset, std::prev(next)->second);
}

std::uint32_t HeldRanges::NextMissing(std::uint32_t offset, std::uint32_t size) const {
    const std::uint32_t ahead = EndOfRun(offset);
    return ahead < size ? ahead : std::min(EndOfRun(0), size);
}

}  // namespace vantrel::netlib
