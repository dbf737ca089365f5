// The arithmetic of scroll bars and progress bars, free of Windows. Ranges come unchecked from the host, so
// every function takes any values and computes in 64 bits.
#pragma once

#include <cstdint>

namespace vantrel::skin {

// The numbers are the scroll commands that a click on the part sends.
enum class ScrollPart { None = -1, LineUp = 0, LineDown = 1, PageUp = 2, PageDown = 3, Thumb = 5 };

struct ScrollRange {
    int minimum = 0;
    int maximum = 0;
    unsigned page = 0;
    int position = 0;

    bool operator==(const ScrollRange&) const = default;
};

// A stretch along a bar; `end` is not part of it.
struct Extent {
    int start = 0;
    int end = 0;

    bool operator==(const Extent&) const = default;
};

// Where the parts of a scroll bar lie along its length.
class ScrollGeometry {
public:
    static constexpr int kSmallestThumb = 12;

    ScrollGeometry(int length, int arrowLength, const ScrollRange& range);

    // The thumb's is empty when there is nothing to scroll or no room for it.
    Extent PartExtent(ScrollPart part) const;
    ScrollPart HitTest(int coordinate) const;
    // The position after the thumb has been dragged `distance` pixels from the position `from`.
    int DragPosition(int from, int distance) const;

private:
    ScrollRange range_;
    std::int64_t span_;  // the number of steps that the thumb can take
    int length_;
    int arrow_;
    int track_;
    int thumb_ = 0;
    int thumbStart_ = 0;
};

// How many pixels a view of `viewSize` pixels has to scroll to come to `target`.
int ScrollDistance(const ScrollRange& range, int target, int viewSize);

// The share of `whole` that `position` has covered between `lower` and `upper`; 0 for an empty range.
int ProgressShare(int lower, int upper, int position, int whole);

}  // namespace vantrel::skin
