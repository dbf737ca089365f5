/*
 * Checks the server's small utilities against a hand-driven clock and the test platform's drives.
 * The log fixture collects each finished line through a sink, so a test can compare whole lines,
 * while the daily-file test swaps that sink for one that writes to disk. The sink, the block pool
 * and the spare buffers are reached through free functions and outlive a single call, so the tests
 * put them back or free them when done.
 */
#include <gmock/gmock.h>

#include <thread>

#include "platform/file.h"
#include "server/util/disk_space.h"
#include "server/util/log.h"
#include "server/util/log_throttle.h"
#include "server/util/mem_pool.h"
#include "server/util/ref_counted.h"
#include "server/util/settings.h"
#include "server/util/spare_buffers.h"
#include "server/util/speed_counter.h"
#include "tests/unit/support/support.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;

class Log : public testing::Test {
protected:
    Log() {
        SetLogSink([this](std::string_view line) { lines_.emplace_back(line); });
    }
    // The sink holds this, so it must be gone before lines_ is destroyed.
    ~Log() override { SetLogSink(nullptr); }

    // One second before midnight, so that advancing by 1s changes the date.
    test::ManualClock clock_{1, platform::FromLocalTime({2024, 3, 9, 23, 59, 59})};
    std::vector<std::string> lines_;
};

// Level 7 has no name, so its line starts with the date. The long line is cut to 1023 characters
// in all: 26 of prefix, 996 of text and the newline, which survives the cut.
TEST_F(Log, FiltersByLevelAndCutsLongLines) {
    Settings().msgLev = 3;
    LogMessage(LOG_FAIL, "dropped\n");
    LogMessage(LOG_EXIT, "kept %d\n", 1);
    LogMessage(LogLevel{7}, "bare\n");
    LogMessage(LOG_SEVERE, "%s\n", std::string(5000, 'x').c_str());
    EXPECT_THAT(lines_, ElementsAre("EXIT  2024-03-09 23:59:59 kept 1\n", "2024-03-09 23:59:59 bare\n",
                                    "ERROR 2024-03-09 23:59:59 " + std::string(996, 'x') + "\n"));
}

// Each line ends in one CRLF, whether or not the message brought its own newline.
TEST_F(Log, EachDayHasItsFile) {
    const std::string folder = test::NewFolder();
    SetLogSink(MakeDailyFileSink(folder, false));
    LogMessage(LOG_ERROR, "late\n");
    clock_.Advance(1s);
    LogMessage(LOG_ERROR, "early");
    EXPECT_EQ(test::FileText(folder + "2024-03-09.log"), "ERROR 2024-03-09 23:59:59 late\r\n");
    EXPECT_EQ(test::FileText(folder + "2024-03-10.log"), "ERROR 2024-03-10 00:00:00 early\r\n");

    EXPECT_TRUE(LogToFile(folder + "own.log", "%s", "record"));
    EXPECT_EQ(test::FileText(folder + "own.log"), "2024-03-10 00:00:00 record\r\n");
    // A missing folder is not created; the call reports failure instead.
    EXPECT_FALSE(LogToFile(folder + "missing\\own.log", "record"));
}

TEST_F(Log, AThrottledLineGoesOutOnceAPeriodAndCountsWhatItHeldBack) {
    LogThrottle throttle(10'000);
    struct Step {
        std::chrono::milliseconds after;
        // Empty while the line is held back, otherwise the number held back since the last one
        // that went out.
        std::optional<std::uint64_t> passes;
    };
    // Steps add up: at 9,999 ms the line is still held, at 10,000 it passes and reports the two
    // before it.
    const Step steps[] = {
        {0ms, 0},      {0ms, std::nullopt}, {9'999ms, std::nullopt}, {1ms, 2}, {5'000ms, std::nullopt},
        {20'000ms, 1}, {10'000ms, 0},
    };
    for (const Step& step : steps) {
        clock_.Advance(step.after);
        EXPECT_EQ(throttle.Pass(), step.passes) << clock_.Now();
    }
}

TEST_F(Log, APoolThatCannotBeHadIsReportedAndTheServerGoesOn) {
    EXPECT_FALSE(AllocPeerMemPool(INT32_MAX));
    EXPECT_THAT(lines_, ElementsAre(testing::HasSubstr("(Error:Allocate Memory Pool Fail)")));
    EXPECT_FALSE(GetPeerMemBlock());
}

TEST(MemPool, LendsEachBlockOnceAndOutlivesItsBorrowers) {
    EXPECT_FALSE(AllocPeerMemPool(0));
    ASSERT_TRUE(AllocPeerMemPool(2));
    PeerMemBlock first = GetPeerMemBlock();
    const PeerMemBlock second = GetPeerMemBlock();
    EXPECT_NE(first, second);
    EXPECT_FALSE(GetPeerMemBlock());

    // The temporary gives the block back at the end of this statement; the address is kept only
    // for comparing.
    const std::byte* returned = std::exchange(first, nullptr).get();
    EXPECT_EQ(GetPeerMemBlock().get(), returned);

    FreePeerMemPool();
    EXPECT_FALSE(GetPeerMemBlock());
    // Writes the whole block after the pool was freed, since a lent block must stay valid until
    // its holder lets go.
    std::fill_n(second.get(), kPeerMemBlockSize, std::byte{1});
}

TEST(SpareBuffers, AreUsedAgainUpToTheirLimit) {
    constexpr std::size_t kSize = 1'000'000;
    std::vector<Bytes> buffers(2 * kMaxSpareBytes / kSize);
    std::ranges::generate(buffers, [] { return CopyToBuffer(Bytes(kSize, std::byte{1})); });
    for (Bytes& buffer : buffers) {
        RecycleBuffer(std::move(buffer));
    }

    std::ranges::generate(buffers, [] { return TakeBuffer(kSize - 1); });
    // Taking a buffer does not clear it, so a leading 1 marks reused memory.
    const auto isOld = [](const Bytes& buffer) { return buffer.front() == std::byte{1}; };
    // Each buffer counts as 1 MiB against the limit, not as its 1,000,000 bytes.
    EXPECT_EQ(std::ranges::count_if(buffers, isOld), kMaxSpareBytes >> 20);
    EXPECT_EQ(buffers.front().size(), kSize - 1);

    RecycleBuffer(std::move(buffers.front()));
    EXPECT_EQ(CopyToBuffer(Bytes(kSize)), Bytes(kSize));
    RecycleBuffer(CopyToBuffer(Bytes(kSize, std::byte{1})));
    FreeSpareBuffers();
    EXPECT_FALSE(isOld(TakeBuffer(kSize)));
}

TEST(SpeedCounter, TakesBytesOffAfterExactlyTenSecondsAlsoAcrossTheWrap) {
    // The 32-bit tick wraps after 5,001 ms, midway through the ten seconds.
    test::ManualClock clock(UINT32_MAX - 5000);
    static int expired = 0;
    const auto onExpired = [](const SpeedSample& sample) { expired += sample.bytes; };
    CSpeedCounter counter;
    counter.Add({}, {}, 1, onExpired);
    counter.Add({}, {}, 2, onExpired);
    clock.Advance(1ms);
    counter.Add({}, {}, 4, onExpired);

    clock.Advance(9998ms);
    // Checked at 9,999, 10,000 and 10,001 ms: first nothing, then 1 + 2, then 4 more.
    for (const int expected : {0, 3, 7}) {
        counter.RetireExpired();
        EXPECT_EQ(expired, expected);
        clock.Advance(1ms);
    }
}

TEST(RefPtr, TheLastHolderDeletesExactlyOnce) {
    static std::atomic<int> deleted = 0;
    struct Counted : RefCountedObject {
        ~Counted() override { ++deleted; }
    };
    for (int round = 0; round < 100; ++round) {
        RefPtr<Counted> object = MakeRef<Counted>();
        // The copy is made before the thread starts, so two holders race to let go. The thread is
        // joined at the end of each round, before the total is read.
        const std::jthread racer([copy = object]() mutable { copy = nullptr; });
        object = nullptr;
    }
    EXPECT_EQ(deleted, 100);
}

TEST(DriveTable, TheSystemDriveIsTheLastResort) {
    constexpr std::uint64_t kGB = 1 << 30;
    const DriveTable table(
        {{'C', 50 * kGB}, {'D', 20 * kGB}, {'E', 2 * kGB}, {'F', 10 * kGB}, {'G', 20 * kGB}}, 'C');
    EXPECT_EQ(table.GetLargestFixedDrive().letter, 'D');

    // The search starts after the given letter and wraps round, so 'G' yields D although G has
    // room. C comes last, and 48 GB is refused there because only 2 GB would remain.
    const std::tuple<char, std::uint64_t, std::optional<char>> cases[] = {
        {'e', kGB, 'F'},      {'G', kGB, 'D'},     {'A', kGB, 'D'},
        {'D', 30 * kGB, 'C'}, {'D', 48 * kGB, {}}, {'D', UINT64_MAX, {}},
    };
    for (const auto& [preferred, size, expected] : cases) {
        EXPECT_EQ(table.FindDriveWithSpace(preferred, size), expected) << preferred << size;
    }
    // More than half a gigabyte must stay free: E has 2 GB, so 1.5 GB is just too much.
    EXPECT_TRUE(table.HasEnoughFreeSpace('E', kGB + kGB / 2 - 1));
    EXPECT_FALSE(table.HasEnoughFreeSpace('E', kGB + kGB / 2));
    const DriveTable::Drive fallback = DriveTable({{'C', kGB}}, 'C').GetLargestFixedDrive();
    EXPECT_EQ(fallback.letter, 'C');
    EXPECT_EQ(fallback.freeBytes, 0U);
}

TEST(DriveTable, AMissingDriveIsReplacedAndAMovedFileIsFound) {
    EXPECT_EQ(SelectDownloadPath("E:\\mine\\", 1), "E:\\mine\\");
    // Drive Q does not exist, so the path is replaced, and the new folder must exist afterwards.
    EXPECT_EQ(SelectDownloadPath("Q:\\gone\\", 1), "D:\\zelkMedia\\");
    EXPECT_TRUE(platform::IsFolder("D:\\zelkMedia"));

    test::PutFile("E:\\moved.mp4", "x");
    EXPECT_EQ(FindPathOnFixedDrives("D:\\moved.mp4"), "E:\\moved.mp4");
    EXPECT_FALSE(FindPathOnFixedDrives("D:\\missing.mp4"));
}

}  // namespace
}  // namespace vantrel
