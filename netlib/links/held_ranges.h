// Which bytes of a download are on the disk. Guarded by whoever owns it.
#pragma once

#include <cstdint>
#include <map>

namespace vantrel::netlib {

class HeldRanges {
public:
    // Adds [start, end); true when any of it is new.
    bool Add(std::uint32_t start, std::uint32_t end);
    // All the bytes held.
    std::uint64_t Count() const { return count_; }

    // The first offset from `offset` on that is not held.
    std::uint32_t EndOfRun(std::uint32_t offset) const;

    // Where to go on from `offset` in a file of `size` bytes: the next gap or, when there is none up to
    // the end, the first. `size` when the whole file is held.
    std::uint32_t NextMissing(std::uint32_t offset, std::uint32_t size) const;

private:
    // From start to end. No two of them touch.
    std::map<std::uint32_t, std::uint32_t> runs_;
    std::uint64_t count_ = 0;
};

}  // namespace vantrel::netlib
