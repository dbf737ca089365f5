/*
 * Checks when a paced lane lets the next block go and how a level becomes a download and an upload
 * limit. Time comes from a manual clock moved a millisecond at a time, so waits are exact counts.
 * Advance sets when the next turn is due, and MustWait holds that against the clock.
 */
#include "server/msg/pacing.h"

#include <gtest/gtest.h>

#include "tests/unit/support/support.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;

int MillisecondsToWait(const TrafficLane& lane, test::ManualClock& clock) {
    int waited = 0;
    for (; lane.MustWait(); ++waited) {
        clock.Advance(1ms);
    }
    return waited;
}

TEST(Pacing, ALevelGivesBothLimits) {
    const struct {
        int level;
        std::size_t activeDownloads;
        std::uint32_t download;
        std::uint32_t upload;
    } cases[] = {{-2, 1, 0, 0},   {-1, 1, 0, 40},  {-1, 2, 0, 0}, {0, 1, 2, 1},
                 {5, 1, 100, 25}, {9, 1, 180, 45}, {10, 1, 0, 0}, {11, 1, 0, 0}};
    for (const auto& [level, activeDownloads, download, upload] : cases) {
        GlobalPacing pacing;
        pacing.SetDownloadLimitLevel(level);
        pacing.UpdateLimits(activeDownloads);
        EXPECT_EQ(pacing.download.Limit(), download) << level;
        EXPECT_EQ(pacing.upload.Limit(), upload) << level;
    }
}

TEST(Pacing, AShortDelayIsMadeUpForAndALongOneIsNot) {
    // The tick count wraps on the way.
    test::ManualClock clock(0xFFFFFC00);
    TrafficLane lane;
    lane.SetLimit(25);
    lane.Advance();
    EXPECT_EQ(MillisecondsToWait(lane, clock), 655);

    // At 25 bytes a millisecond 10,000 bytes take 400 ms. Being 300 ms late leaves 100 to wait,
    // while being 900 ms late starts a full 400 afresh.
    lane.AddBytes(10'000);
    clock.Advance(300ms);
    lane.Advance();
    EXPECT_EQ(MillisecondsToWait(lane, clock), 100);
    clock.Advance(900ms);
    lane.Advance();
    EXPECT_EQ(MillisecondsToWait(lane, clock), 400);

    // Thirty days are 2,592,000,000 ms, more than a signed 32-bit difference holds, and the turn
    // must still count as due.
    clock.Advance(30 * 24h);
    EXPECT_FALSE(lane.MustWait());
}

TEST(Pacing, OnlyARaisedDownloadLimitActsAtOnce) {
    test::ManualClock clock;
    GlobalPacing pacing;
    pacing.SetDownloadLimitLevel(5);
    EXPECT_FALSE(pacing.DownloadMustWait());
    pacing.download.Advance();

    pacing.SetDownloadLimitLevel(3);
    EXPECT_TRUE(pacing.DownloadMustWait());
    pacing.SetDownloadLimitLevel(9);
    EXPECT_FALSE(pacing.DownloadMustWait());
    EXPECT_EQ(pacing.download.Limit(), 180U);
}

}  // namespace
}  // namespace vantrel
