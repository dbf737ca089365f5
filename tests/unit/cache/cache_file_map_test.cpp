#include "cache/cache_file_map.h"

#include <gmock/gmock.h>

#include <atomic>
#include <thread>

#include "cache/cache_maintenance.h"
#include "common/wire.h"
#include "platform/file.h"
#include "tests/unit/support/support.h"

namespace vantrel::cache {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::HasSubstr;

constexpr auto kDay = 24h;

InfoHash Hash(std::uint8_t number) {
    return {{std::byte{number}}};
}

class Popularity : public testing::Test {
protected:
    // One file for each count, numbered from 0.
    void AddFiles(std::initializer_list<int> counts) {
        for (const int count : counts) {
            for (int hit = 0; hit < count; ++hit) {
                files_.AddHit(Hash(next_));
            }
            ++next_;
        }
    }

    std::vector<int> SavedHits() {
        EXPECT_TRUE(files_.Save());
        std::vector<int> hits;
        for (const CacheFileRecord& record : ParseCacheFileTable(AsBytes(test::FileText(path_)))) {
            hits.push_back(record.hits);
        }
        return hits;
    }

    test::ManualClock clock_;
    const std::string folder_ = test::NewFolder();
    const std::string path_ = folder_ + "hashFileList.db";
    CacheFileMap files_{path_};
    std::uint8_t next_ = 0;
};

TEST_F(Popularity, TheLeastUsedOldFileGoesFirstAndYoungOnesLast) {
    AddFiles({5, 2, 3, 2});
    clock_.Advance(6 * kDay);
    AddFiles({1});
    for (const int number : {1, 3, 2, 0, 4}) {
        EXPECT_EQ(files_.PickLeastHot(), Hash(number));
    }
    EXPECT_FALSE(files_.PickLeastHot());
}

TEST_F(Popularity, ADamagedTableGivesItsWholeRecordsAndTheLaterOfTwins) {
    ByteBuffer table;
    table.AppendHash(Hash(2)).AppendU32Le(3).AppendU64Le(1);
    table.AppendHash(Hash(1)).AppendU32Le(INT32_MAX).AppendU64Le(std::uint64_t{1} << 63);
    table.AppendHash(Hash(2)).AppendU32Le(9).AppendU64Le(1).AppendZeros(6);
    test::PutFile(path_, table.View());

    ASSERT_TRUE(files_.Load());
    EXPECT_FALSE(files_.AddHit(Hash(1)));
    EXPECT_THAT(SavedHits(), ElementsAre(INT32_MAX, 9));
    EXPECT_EQ(files_.PickLeastHot(), Hash(2));
    EXPECT_FALSE(CacheFileMap(folder_ + "missing\\table").Save());
}

TEST_F(Popularity, CountsFadeOnceADayAfterTheFirstWeek) {
    AddFiles({1, 2, 7, 8, 14, 15});
    for (const auto step : {0 * kDay, 6 * kDay}) {
        clock_.Advance(step);
        DecayCheck(folder_, files_);
        EXPECT_THAT(SavedHits(), ElementsAre(1, 2, 7, 8, 14, 15));
    }
    for (const auto step : {kDay, kDay - 1h}) {
        clock_.Advance(step);
        DecayCheck(folder_, files_);
        EXPECT_THAT(SavedHits(), ElementsAre(0, 1, 6, 6, 12, 12));
    }
    clock_.Advance(1h);
    DecayCheck(folder_, files_);
    EXPECT_THAT(SavedHits(), ElementsAre(0, 0, 5, 5, 10, 10));
}

TEST_F(Popularity, TheDiskStateTellsWhatCouldGo) {
    EXPECT_EQ(DiskState({8, true}, 11, files_), 1);
    AddFiles({5, 3});
    EXPECT_EQ(DiskState({8, true}, 12, files_), 0);
    EXPECT_EQ(DiskState({8, true}, 11, files_), 3);
    EXPECT_EQ(DiskState({INT32_MAX, false}, 11, files_), -2);
}

TEST_F(Popularity, ARankingFollowsThePicksAndLeavesTheTableAsItWas) {
    AddFiles({5, 1, 3, 1, 2, 3, 7});
    clock_.Advance(6 * kDay);
    AddFiles({1, 1});
    const std::vector<InfoHash> candidates{Hash(8), Hash(5), Hash(0), Hash(3),
                                           Hash(1), Hash(2), Hash(7), Hash(9)};
    const std::vector<InfoHash> ranked = files_.RankLeastHot(candidates);
    ASSERT_EQ(ranked.size(), 7U);
    EXPECT_THAT(std::vector(ranked.begin(), ranked.end() - 2),
                ElementsAre(Hash(1), Hash(3), Hash(2), Hash(5), Hash(0)));
    EXPECT_THAT(std::vector(ranked.end() - 2, ranked.end()), testing::UnorderedElementsAre(Hash(7), Hash(8)));
    EXPECT_THAT(SavedHits(), ElementsAre(5, 1, 3, 1, 2, 3, 7, 1, 1));

    // Nothing has gone, and one by one the files go in the same order.
    for (const int number : {1, 3, 4, 2, 5, 0, 6}) {
        ASSERT_EQ(files_.PickLeastHot(), Hash(number));
    }
}

TEST_F(Popularity, TheTableIsWrittenWhileOthersGoOnCountingHits) {
    std::atomic<bool> counted = false;
    bool othersWentOn = false;
    bool writtenWhole = false;
    std::thread handshake;
    CacheFileMap files(path_, [&](std::string_view path, ByteSpan content) {
        handshake = std::thread([&] {
            files.AddHit(Hash(2));
            counted = true;
        });
        othersWentOn = test::WaitUntil([&] { return counted.load(); });
        writtenWhole = content.size() == 32;
        return CacheFileMap::WriteTable(path, content);
    });
    files.AddHit(Hash(1));
    EXPECT_TRUE(files.Save());
    handshake.join();
    EXPECT_TRUE(othersWentOn);
    EXPECT_TRUE(writtenWhole);
    EXPECT_EQ(ParseCacheFileTable(AsBytes(test::FileText(path_))).size(), 1U);
}

TEST_F(Popularity, AnOversizedOrForgedTableIsSetAsideAndTheCacheStartsAfresh) {
    struct Case {
        const char* what;
        std::uint64_t size;
        std::int32_t hits;
        const char* logged;
    };
    for (const Case& row : {
             Case{"too big", CacheFileMap::kLargestTable + 32, 1, "67108896 bytes"},
             Case{"a negative count", 64, -1, "negative count"},
         }) {
        SCOPED_TRACE(row.what);
        const std::string folder = test::NewFolder();
        const std::string path = folder + "hashFileList.db";
        test::PutFile(path + ".1", "an earlier copy");
        {
            const platform::File table = platform::File::Open(path, platform::File::Mode::Rewrite);
            ASSERT_TRUE(table.WriteAt(
                0, ByteBuffer().AppendHash(Hash(1)).AppendU32Le(row.hits).AppendZeros(8).View()));
            ASSERT_TRUE(table.Resize(row.size));
        }
        CacheFileMap files(path);
        EXPECT_FALSE(files.Load());
        EXPECT_EQ(platform::FileSize(path + ".2"), row.size);
        EXPECT_EQ(test::FileText(path + ".1"), "an earlier copy");
        EXPECT_FALSE(platform::PathExists(path));
        EXPECT_THAT(test::FileText(folder + "cacheLog.txt"), HasSubstr(row.logged));

        EXPECT_TRUE(files.AddHit(Hash(1)));
        EXPECT_TRUE(files.Save());
        EXPECT_EQ(platform::FileSize(path), 32U);
    }
}

}  // namespace
}  // namespace vantrel::cache
