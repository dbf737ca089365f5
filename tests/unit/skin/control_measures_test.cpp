/*
 * Checks the arithmetic behind scroll bars and progress bars with plain numbers and no window. A
 * range is given as lowest value, highest value, page and position; the geometry turns it into
 * pixel extents, and dragging turns pixels back into positions. Many cases use the limits of 32
 * bits, where the difference of two ends no longer fits an int.
 */
#include "skin/model/control_measures.h"

#include <gtest/gtest.h>

#include <climits>

namespace vantrel::skin {
namespace {

using enum ScrollPart;

constexpr int kArrow = 16;
// Leaves a track of 200 pixels between the arrows.
constexpr int kLength = 200 + 2 * kArrow;

// The thumb takes the page's share of the track: 25 of 100 values give 50 pixels. It never gets
// shorter than 12, so position 500 of 999 lands at 188 * 500 / 999 = 94, and a track of 11 has no
// thumb.
TEST(ScrollGeometry, PlacesTheThumbForAnyRange) {
    const struct {
        const char* name;
        int length;
        ScrollRange range;
        Extent thumb;  // from the start of the track; empty for none
    } cases[] = {
        {"at the start", kLength, {0, 99, 25, 0}, {0, 50}},
        {"at the end", kLength, {10, 109, 25, 85}, {150, 200}},
        {"the smallest thumb", kLength, {0, 999, 1, 500}, {94, 106}},
        {"a position beyond the end", kLength, {0, 99, 25, 5000}, {150, 200}},
        {"a position before the start", kLength, {0, 99, 25, -7}, {0, 50}},
        {"all of 32 bits", kLength, {INT_MIN, INT_MAX, 1U << 31, 0}, {100, 200}},
        {"nothing to scroll", kLength, {0, 99, 100, 0}, {}},
        {"a page above the range", kLength, {0, 99, UINT_MAX, 0}, {}},
        {"an empty range", kLength, {1, 0, 0, 0}, {}},
        {"a reversed range", kLength, {INT_MAX, INT_MIN, 3, 0}, {}},
        {"no room", 2 * kArrow + 11, {0, 99, 25, 0}, {}},
    };
    for (const auto& [name, length, range, thumb] : cases) {
        SCOPED_TRACE(name);
        const Extent found = ScrollGeometry(length, kArrow, range).PartExtent(Thumb);
        EXPECT_EQ(found.end - found.start, thumb.end - thumb.start);
        // Where an absent thumb lies does not matter, only that its length is zero.
        if (thumb.end != 0) {
            EXPECT_EQ(found.start, kArrow + thumb.start);
        }
    }
}

TEST(ScrollGeometry, FindsEachPartUpToItsEdges) {
    const ScrollGeometry bar(kLength, kArrow, {0, 99, 25, 30});
    for (const ScrollPart part : {LineUp, PageUp, Thumb, PageDown, LineDown}) {
        EXPECT_EQ(bar.HitTest(bar.PartExtent(part).start), part);
        // An extent's end is exclusive, so its last pixel is end - 1.
        EXPECT_EQ(bar.HitTest(bar.PartExtent(part).end - 1), part);
    }
    EXPECT_EQ(bar.HitTest(-1), None);

    // Too short for two full arrows: each gets 21 / 2 = 10 pixels and the middle one is left over.
    const ScrollGeometry stub(21, kArrow, {0, 99, 25, 30});
    EXPECT_EQ(stub.PartExtent(LineUp), (Extent{0, 10}));
    EXPECT_EQ(stub.PartExtent(LineDown), (Extent{11, 21}));
}

TEST(ScrollGeometry, DragsWithinTheRangeOnly) {
    const ScrollGeometry bar(kLength, kArrow, {10, 109, 25, 40});
    // 75 positions share 150 free pixels, so 21 pixels make 10.5, cut to 10.
    EXPECT_EQ(bar.DragPosition(40, 21), 50);
    EXPECT_EQ(bar.DragPosition(40, INT_MAX), 85);
    EXPECT_EQ(bar.DragPosition(40, INT_MIN), 10);
    // 94 is half of the 188 free pixels, and half of 2^31 values is 2^30.
    EXPECT_EQ(ScrollGeometry(kLength, kArrow, {0, INT_MAX, 0, 0}).DragPosition(0, 94), 1 << 30);
    EXPECT_EQ(ScrollGeometry(kLength, kArrow, {0, 99, 100, 0}).DragPosition(0, 50), 0);
    // With nothing to scroll the starting position comes back, even one outside the range.
    EXPECT_EQ(ScrollGeometry(kLength, kArrow, {1, 0, 0, 4}).DragPosition(4, 50), 4);
}

TEST(ScrollDistance, TurnsPositionsIntoPixels) {
    // One page is one view: 10 positions back at 160 pixels per 10 gives -160. With page 0 the
    // whole range stands for the view.
    EXPECT_EQ(ScrollDistance({0, 999, 10, 100}, 90, 160), -160);
    EXPECT_EQ(ScrollDistance({0, 999'999, 20, 0}, 65'535, 400), 1'310'700);
    EXPECT_EQ(ScrollDistance({0, 99, 0, 0}, 50, 400), 200);
    EXPECT_EQ(ScrollDistance({0, -1, 0, 0}, 50, 400), 0);
}

TEST(ProgressShare, StaysWithinTheWholeForAnyRange) {
    EXPECT_EQ(ProgressShare(0, 100, 37, 100), 37);
    EXPECT_EQ(ProgressShare(50, 150, 100, 301), 150);
    EXPECT_EQ(ProgressShare(INT_MIN, INT_MAX, 0, 100), 50);
    EXPECT_EQ(ProgressShare(0, 100, 900, 40), 40);
    // An empty range has no share to divide by and gives 0.
    EXPECT_EQ(ProgressShare(5, 5, 5, 100), 0);
}

}  // namespace
}  // namespace vantrel::skin
