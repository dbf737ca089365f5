#include <cstring>
#include <vector>

#include "common/scrambler.h"
#include "server/task/cache_files.h"
#include "server/util/cache_library.h"
#include "tests/unit/task/engine_fixture.h"

namespace vantrel::test {
namespace {

using namespace std::chrono_literals;

// The cache library's table: the files it was told of, the least popular first.
std::deque<InfoHash> known;
// The files that it was told are deleted, which it passes on to the coordinator.
std::vector<InfoHash> toldDeleted;

class CacheRole : public EngineTest {
protected:
    CacheRole() {
        known.clear();
        toldDeleted.clear();
        GetCacheLibrary().Attach({.init = [](const std::int32_t*) { return 0; },
                                  .addOrDelete = AddOrDelete,
                                  .leastPopular = TakeLeastPopular});
    }

    static std::int32_t AddOrDelete(const std::uint8_t* bytes, std::int32_t operation) {
        InfoHash hash;
        std::memcpy(hash.bytes.data(), bytes, InfoHash::kSize);
        std::erase(known, hash);
        if (operation == ZELK_CACHE_FILE_HIT) {
            known.push_back(hash);
        } else if (operation == ZELK_CACHE_FILE_DELETE) {
            toldDeleted.push_back(hash);
        }
        return 0;
    }
    static bool TakeLeastPopular(std::uint8_t* bytes) {
        if (known.empty()) {
            return false;
        }
        std::memcpy(bytes, known.front().bytes.data(), InfoHash::kSize);
        known.pop_front();
        return true;
    }

    const InfoHash hash_ = metafile_.Hash();
    const std::string cachePath_ = folder_ + HashToHex(hash_) + ".cach";
};

// Counts the entries of the table that the library looks at, as the real one does: a pick walks
// the whole table, a ranking looks each candidate up.
std::size_t looked = 0;

class CountedCacheRole : public CacheRole {
protected:
    CountedCacheRole() {
        looked = 0;
        GetCacheLibrary().Attach({.init = [](const std::int32_t*) { return 0; },
                                  .addOrDelete = AddOrDelete,
                                  .leastPopular = CountedTake,
                                  .rank = Rank});
    }

    static bool CountedTake(std::uint8_t* bytes) {
        looked += known.size();
        return TakeLeastPopular(bytes);
    }
    static std::int32_t Rank(const std::uint8_t* hashes, std::int32_t count, std::uint8_t* ranked) {
        looked += count;
        std::int32_t written = 0;
        for (const InfoHash& hash : known) {
            for (std::int32_t index = 0; index < count; ++index) {
                if (std::memcmp(hash.bytes.data(), hashes + 20 * index, 20) == 0) {
                    std::memcpy(ranked + 20 * written++, hash.bytes.data(), 20);
                }
            }
        }
        return written;
    }
};

TEST_F(CacheRole, ACacheFileIsScrambledOnDiskAndPlainAtEveryOffset) {
    ASSERT_TRUE(AllocPeerMemPool(1));
    Feed(AddShareWithMetainfo(metafile_, cachePath_), content_);
    Bytes scrambled = content_;
    ScrambleCacheChunks(scrambled, hash_);
    EXPECT_TRUE(Holds(cachePath_, scrambled));

    ASSERT_EQ(Restart(), LoadResult::Loaded);
    const ConnKey conn = AddSeed(hash_);
    for (const BlockRange& request : {BlockRange{0, 5, 40'000}, {2, 3, 10}, {20, 0, kPiece}, {45, 1, 999}}) {
        EXPECT_EQ(Serve(hash_, conn, request),
                  Slice(content_, request.index * kPiece + request.begin, request.length));
    }

    const InfoHash ordinary = Publish(folder_ + std::string(41, 'a') + ".mp4", Noise(100));
    EXPECT_EQ(Serve(ordinary, {}, {0, 0, 100}), Noise(100));
}

TEST_F(CacheRole, ACacheFileIsPublishedOnlyUnderItsOwnHash) {
    const InfoHash hash = Metafile(content_, kBlockSize).Hash();
    Bytes scrambled = content_;
    ScrambleCacheChunks(scrambled, hash);
    EXPECT_EQ(Publish(folder_ + ToLower(HashToHex(hash)) + ".cach", scrambled), hash);
    EXPECT_TRUE(Publish(cachePath_, scrambled).IsZero());
    EXPECT_FALSE(platform::PathExists(cachePath_));
}

TEST_F(CacheRole, ALargeCacheFileIsHashedPlainAcrossItsLongPieces) {
    // Its pieces are longer than what publishing reads at a time, and the last ends inside a chunk.
    const Bytes content = Noise((64 << 20) + 20000);
    const InfoHash hash = Metafile(content, 128 << 10).Hash();
    Bytes scrambled = content;
    ScrambleCacheChunks(scrambled, hash);
    EXPECT_EQ(Publish(folder_ + HashToHex(hash) + ".cach", scrambled), hash);
}

TEST_F(CacheRole, UpkeepDropsStalledDownloadsAndResumesWaitingOnes) {
    Settings().maxDownTaskSameTime = 2;
    Feed(AddShareWithMetainfo(metafile_, cachePath_), content_, 1);
    const InfoHash silent = AddShare({std::byte{1}}, folder_ + "1");
    const InfoHash waiting = AddShare({std::byte{2}}, folder_ + "2");
    const InfoHash last = AddShare({std::byte{3}}, folder_ + "3");
    clock_.Advance(1800s);
    tasks_->PeriodicUpkeep();
    EXPECT_TRUE(hub_.calls.empty());

    clock_.Advance(1s);
    tasks_->PeriodicUpkeep();
    EXPECT_EQ(hub_.calls, (Texts{"close", "source", "resume"}));
    EXPECT_FALSE(tasks_->HasTask(silent));
    EXPECT_EQ(tasks_->GetTaskState(last), TASK_STATE_PAUSED);
    EXPECT_EQ(known, (std::deque{hash_, waiting, last}));
    EXPECT_EQ(State().cacheTaskCount, 1);

    clock_.Advance(12h);
    tasks_->PeriodicUpkeep();
    EXPECT_EQ(tasks_->GetTaskCount(), 1U);
    EXPECT_EQ(State().cacheTaskCount, 0);
}

TEST_F(CacheRole, EvictionTakesCacheFilesAndNeverTheProvidersOwn) {
    using enum CacheRoom::Status;
    Publish(path_, Noise(100));
    Feed(AddShareWithMetainfo(metafile_, cachePath_), content_);
    const auto measure = [&] {
        return DriveTable({{'C', 0}, {'E', platform::PathExists(cachePath_) ? 0 : 1U << 30}}, 'C');
    };
    Settings().minReservedDisk_G = 1;
    Settings().autoCheckDelUnHot = false;
    EXPECT_EQ(MakeRoomInCache(*tasks_, measure).status, BelowReserve);

    Settings().autoCheckDelUnHot = true;
    const CacheRoom room = MakeRoomInCache(*tasks_, measure);
    EXPECT_EQ(std::pair(room.status, room.drive), std::pair(Ready, 'E'));
    EXPECT_FALSE(tasks_->HasTask(hash_));
    EXPECT_TRUE(tasks_->FindTaskByPath(path_) && platform::PathExists(path_));

    Settings().minReservedDisk_G = 2;
    EXPECT_EQ(MakeRoomInCache(*tasks_, measure).status, NothingToEvict);
    EXPECT_EQ(CacheFilePath('E', {std::byte{0xAB}}),
              "E:\\zelkMedia\\A\\B\\AB" + std::string(38, '0') + ".cach");
}

// The row that cannot be deleted brings the task back at the next start, on the same file, and the
// library hears of the deletion only when the file has gone.
TEST_F(CacheRole, EvictionKeepsAFileWhoseRowCannotBeDeleted) {
    Feed(AddShareWithMetainfo(metafile_, cachePath_), content_);
    const auto measure = [&] {
        return DriveTable({{'C', 0}, {'E', platform::PathExists(cachePath_) ? 0 : 1U << 30}}, 'C');
    };
    Settings().minReservedDisk_G = 1;
    Settings().autoCheckDelUnHot = true;
    {
        const DatabaseReader reader;
        EXPECT_EQ(MakeRoomInCache(*tasks_, measure).status, CacheRoom::Status::NothingToEvict);
    }
    EXPECT_TRUE(platform::PathExists(cachePath_));
    EXPECT_EQ(toldDeleted, std::vector<InfoHash>{});
    EXPECT_EQ(Restart(), LoadResult::Loaded);
    EXPECT_EQ(MakeRoomInCache(*tasks_, measure).status, CacheRoom::Status::Ready);
    EXPECT_FALSE(platform::PathExists(cachePath_));
    EXPECT_EQ(toldDeleted, std::vector<InfoHash>{hash_});
}

// A file that another program holds open, or that is a folder by now, stays: the row goes, and the
// library is not told that the file has gone.
TEST_F(CacheRole, EvictionTellsTheLibraryOfNoDeletionWhileTheFileStays) {
    Feed(AddShareWithMetainfo(metafile_, cachePath_), content_);
    ASSERT_TRUE(platform::RemoveFile(cachePath_));
    ASSERT_TRUE(platform::MakeFolder(cachePath_));
    platform::WriteWholeFile(cachePath_ + "\\kept", content_, platform::Durability::SurviveKill);
    const auto measure = [&] { return DriveTable({{'C', 0}, {'E', 0}}, 'C'); };
    Settings().minReservedDisk_G = 1;
    Settings().autoCheckDelUnHot = true;
    MakeRoomInCache(*tasks_, measure);
    EXPECT_FALSE(tasks_->HasTask(hash_));
    EXPECT_TRUE(platform::PathExists(cachePath_));
    EXPECT_EQ(toldDeleted, std::vector<InfoHash>{});
}

TEST_F(CountedCacheRole, EvictionPassesOverTheProvidersFilesInOneLookAndKeepsTheirPlaces) {
    const InfoHash published = Publish(path_, Noise(100));
    Feed(AddShareWithMetainfo(metafile_, cachePath_), content_);
    // The table knows many more files than the server has, all of them less popular than the cache file.
    std::deque<InfoHash> others;
    for (int number = 0; number < 500; ++number) {
        others.push_back(InfoHash{{std::byte{0xEE}, std::byte(number >> 8), std::byte(number)}});
    }
    std::erase(known, published);
    others.push_front(published);
    known.insert(known.begin(), others.begin(), others.end());
    const std::size_t tableSize = known.size();

    const auto measure = [&] {
        return DriveTable({{'C', 0}, {'E', platform::PathExists(cachePath_) ? 0 : 1U << 30}}, 'C');
    };
    Settings().minReservedDisk_G = 1;
    Settings().autoCheckDelUnHot = true;
    const CacheRoom room = MakeRoomInCache(*tasks_, measure);
    EXPECT_EQ(std::pair(room.status, room.drive), std::pair(CacheRoom::Status::Ready, 'E'));
    EXPECT_FALSE(tasks_->HasTask(hash_));
    EXPECT_TRUE(platform::PathExists(path_));
    EXPECT_EQ(known, others);
    EXPECT_LE(looked, tableSize);
}

}  // namespace
}  // namespace vantrel::test
