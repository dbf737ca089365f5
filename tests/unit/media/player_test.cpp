#include <gtest/gtest.h>

#include "common/sha1.h"
#include "server/media/player_request.h"
#include "server/media/send_schedule.h"
#include "tests/unit/support/support.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;

TEST(SendSchedule, AStreamGetsItsPaceEvenWhenEveryWaitEndsLate) {
    for (const std::uint16_t limit : {1, 20, 255, 3000, 40000}) {
        for (const auto lateness : {0ms, 15ms}) {
            test::ManualClock clock;
            SendSchedule schedule;
            const platform::Tick start = platform::TickCount();
            double sentKiB = 0;
            for (int run = 0; run < 10000; ++run) {
                const auto wait = *schedule.TimeToNextRun(limit);
                clock.Advance(wait > 0ms ? wait + lateness : 0ms);
                ASSERT_TRUE(schedule.TakeRun(limit));
                sentKiB += kStreamChunkSize / 1024;
            }
            const double pace = sentKiB * 1000 / platform::MillisecondsSince(start);
            EXPECT_NEAR(pace / limit, 1, 0.01) << limit;
        }
    }
}

TEST(SendSchedule, NeitherALimitOfZeroNorALongGapGivesABurst) {
    test::ManualClock clock;
    SendSchedule schedule;
    clock.Advance(1h);
    EXPECT_FALSE(schedule.TakeRun(0));
    EXPECT_TRUE(schedule.TakeRun(255));
    EXPECT_FALSE(schedule.TakeRun(255));
}

TEST(MediaRequest, IsKeyedByItsFileNameAndOffset) {
    using namespace std::string_view_literals;
    const struct {
        std::string target;
        std::string_view url;
        std::string_view keyed;
    } cases[] = {
        {"http://h/d/a.mp4", "http://h/d/a.mp4", "a.mp4"},
        {"http://h/a.mp4?start=0&k=1", "http://h/a.mp4", "a.mp4"},
        {"http://h/a.mp3?k=1&start=258", "http://h/a.mp3?k=1&start=258", "a.mp3\2\1\0\0"sv},
        {"http://h/a.mp4/b.flv?tflvbegin=1", "http://h/a.mp4/b.flv?tflvbegin=1", "b.flv\1\0\0\0"sv},
    };
    for (const auto& c : cases) {
        const std::string text = "GET " + c.target + " HTTP/1.1\r\n\r\n";
        const auto request = ParseMediaRequest(text);
        ASSERT_TRUE(request) << c.target;
        EXPECT_EQ(request->url, c.url);
        EXPECT_EQ(request->key, InfoHash{Sha1(AsBytes(c.keyed))}) << c.target;
    }
}

}  // namespace
}  // namespace vantrel
