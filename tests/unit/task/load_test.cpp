// What a share task makes of the files that an earlier run left behind.
#include "tests/unit/task/engine_fixture.h"

namespace vantrel::test {
namespace {

struct LoadCase {
    const char* name;
    // F the finished file, f one of another size; P the partial file, p a shortened one;
    // T the metafile, t a damaged one, x another task's; R complete progress, r half of it, o none.
    std::string_view before;
    bool reload;
    LoadResult result;
    // F, P, T and R for the files that remain, and Q when the file was queued for publishing.
    std::string_view after;
    std::size_t piecesLeft = 0;
};

class ShareLoad : public EngineTest, public testing::WithParamInterface<LoadCase> {
protected:
    void Leave(char what) {
        const std::map<char, std::pair<std::string, Bytes>> files{
            {'F', {path_, small_}},
            {'f', {path_, Noise(5)}},
            {'P', {partial_, small_}},
            {'p', {partial_, Noise(5)}},
            {'T', {metafilePath_, ToBytes(AsBytes(Metafile(small_).Text()))}},
            {'t', {metafilePath_, Noise(5)}},
            {'x', {metafilePath_, ToBytes(AsBytes(Metafile(Noise(small_.size(), 2)).Text()))}},
            {'R', {progressPath_, Hex("0000010000000000 C0 0000010000000000")}},
            {'r', {progressPath_, Hex("0000010000000000 80 0080000000000000")}},
            {'o', {progressPath_, {}}},
        };
        PutFile(files.at(what).first, files.at(what).second);
    }

    std::string Remains() const {
        const auto mark = [](const std::string& path, const char* letter) {
            return std::string(platform::PathExists(path) ? letter : "");
        };
        return mark(path_, "F") + mark(partial_, "P") + mark(metafilePath_, "T") + mark(progressPath_, "R") +
               (queuedPaths_ == Texts{path_} ? "Q" : "");
    }

    const Bytes small_ = Noise(2 * kPiece);
    const std::string metafilePath_ = StoredMetafilePath(KeyOfDataPath(path_));
    const std::string progressPath_ = ProgressFilePath(KeyOfDataPath(path_));
};

TEST_P(ShareLoad, Decides) {
    const LoadCase& row = GetParam();
    for (const char what : row.before) {
        Leave(what);
    }
    const Metafile file(small_);
    const TaskDbRecord stored{.path = path_, .type = TASK_KIND_SHARE};
    ASSERT_EQ(tasks_->AddShareTask(file.Hash(), path_, row.reload ? &stored : nullptr), row.result);
    EXPECT_EQ(Remains(), row.after);
    const bool made = row.result == LoadResult::Loaded || row.result == LoadResult::Complete;
    ASSERT_EQ(tasks_->HasTask(file.Hash()), made);
    if (made) {
        ASSERT_TRUE(tasks_->SetMetainfo(file.Hash(), AsBytes(file.Text())));
        EXPECT_EQ(Feed(file.Hash(), small_).size(), row.piecesLeft);
        EXPECT_TRUE(Holds(path_, small_));
    }
}

// A reload that gives the task up deletes nothing while another program holds the database, so that
// the row which comes back finds its files; the next start decides as the table says.
using HeldShareLoad = ShareLoad;

TEST_P(HeldShareLoad, DeletesNothingUntilItsRowIsGone) {
    const LoadCase& row = GetParam();
    for (const char what : row.before) {
        Leave(what);
    }
    const Metafile file(small_);
    const TaskDbRecord stored{.path = path_, .hash = file.Hash(), .type = TASK_KIND_SHARE};
    ASSERT_EQ(database_.AddTask(stored), 0);
    const std::string before = Remains();
    {
        const DatabaseReader reader;
        EXPECT_EQ(tasks_->AddShareTask(file.Hash(), path_, &stored), LoadResult::Postponed);
        EXPECT_EQ(Remains(), before);
        EXPECT_FALSE(tasks_->HasTask(file.Hash()));
    }
    EXPECT_EQ(Rows().size(), 1U);
    EXPECT_EQ(tasks_->AddShareTask(file.Hash(), path_, &stored), row.result);
    EXPECT_EQ(Remains(), row.after);
    EXPECT_TRUE(Rows().empty());
}

using enum LoadResult;

const std::vector<LoadCase> kShareLoadCases{
    {"Finished", "FTR", true, Complete, "FTR"},
    {"FinishedWithoutMetafile", "FR", true, Postponed, "FRQ"},
    {"NewOverAStrayFile", "FR", false, Loaded, "", 2},
    {"FinishedWithDamagedMetafile", "FtR", true, Loaded, "", 2},
    {"FinishedWithWrongSize", "fTR", true, Failed, ""},
    {"FinishedBesideAnotherMetafile", "FxR", true, Postponed, "FTRQ"},
    {"NewOverAStrayFileBesideAnotherMetafile", "FxR", false, Loaded, "", 2},
    {"FinishedWithoutProgress", "FT", true, Loaded, "", 2},
    {"FinishedAheadOfItsProgress", "FTr", true, Postponed, "FTRQ"},
    {"Interrupted", "PTr", true, Loaded, "PTR", 1},
    {"InterruptedBeforeTheRenaming", "PTR", true, Complete, "FTR"},
    {"InterruptedAndShortened", "pTr", true, Loaded, "PTR", 2},
    {"InterruptedWithoutMetafile", "Pr", true, Loaded, "", 2},
    {"InterruptedWithOtherContent", "Pxr", true, Loaded, "", 2},
    {"InterruptedWithoutProgress", "PT", true, Loaded, "", 2},
    {"NothingButProgress", "r", true, Loaded, "", 2},
    {"NotBegun", "To", true, Loaded, "TR", 2},
    {"DamagedMetafile", "t", true, Failed, ""},
    {"NewOverADamagedMetafile", "t", false, Loaded, "", 2},
    {"OtherMetafile", "x", false, Failed, ""},
    {"DataDeleted", "Tr", true, Failed, ""},
    {"NewAfterDataDeleted", "Tr", false, Loaded, "TR", 2},
};

std::vector<LoadCase> ReloadsThatGiveUp() {
    std::vector<LoadCase> rows;
    std::ranges::copy_if(kShareLoadCases, std::back_inserter(rows),
                         [](const LoadCase& row) { return row.reload && row.result == Failed; });
    return rows;
}

INSTANTIATE_TEST_SUITE_P(, ShareLoad, testing::ValuesIn(kShareLoadCases),
                         [](const auto& row) { return row.param.name; });
INSTANTIATE_TEST_SUITE_P(, HeldShareLoad, testing::ValuesIn(ReloadsThatGiveUp()),
                         [](const auto& row) { return row.param.name; });

// A whole file that the load publishes instead keeps its row and its progress file until the publish's
// row takes the row's place: a kill before then, or a publish that cannot be stored, leaves both for the
// next start, which decides the same again.
using PublishedInstead = ShareLoad;

TEST_F(PublishedInstead, KeepsTheRowUntilThePublishReplacesIt) {
    // "Fx" is what a publish that was ended between its metafile and its row leaves.
    for (const std::string_view before : {"FR", "FTr", "FxR"}) {
        SCOPED_TRACE(before);
        for (const char what : before) {
            Leave(what);
        }
        const TaskDbRecord stored{.path = path_, .hash = Metafile(small_).Hash(), .type = TASK_KIND_SHARE};
        ASSERT_EQ(database_.AddTask(stored), 0);
        for (int start = 0; start < 2; ++start) {
            queuedPaths_.clear();
            ForgetTasks();
            EXPECT_EQ(tasks_->AddShareTask(stored.hash, path_, &stored), LoadResult::Postponed);
            EXPECT_EQ(Remains(), std::string(before.size() == 2 ? "FRQ" : "FTRQ"));
            EXPECT_EQ(Rows(), std::vector{stored});
        }
        {
            const DatabaseReader reader;
            EXPECT_TRUE(tasks_->AddUploadTask(path_).hash.IsZero());
        }
        EXPECT_EQ(Rows(), std::vector{stored});
        // A metafile that the refused publish left would pass for the share's at the next start.
        ForgetTasks();
        EXPECT_EQ(tasks_->AddShareTask(stored.hash, path_, &stored), LoadResult::Postponed);
        EXPECT_TRUE(Holds(path_, small_));
        EXPECT_TRUE(platform::PathExists(progressPath_));

        const InfoHash published = tasks_->AddUploadTask(path_).hash;
        ASSERT_FALSE(published.IsZero());
        const std::vector<TaskDbRecord> rows = Rows();
        ASSERT_EQ(rows.size(), 1U);
        EXPECT_EQ(rows[0].hash, published);
        EXPECT_EQ(rows[0].type, TASK_KIND_UPLOAD);
        EXPECT_FALSE(platform::PathExists(progressPath_));
        EXPECT_EQ(Restart(), LoadResult::Loaded);
        EXPECT_TRUE(Holds(path_, small_));
        ASSERT_EQ(database_.DeleteTask(published), 0);
        platform::RemoveFile(metafilePath_);
    }
}

using Resuming = EngineTest;

TEST_F(Resuming, ProgressIsSavedWithEveryTwentiethPiece) {
    const InfoHash hash = AddShareWithMetainfo(metafile_, path_);
    Feed(hash, content_, 19);
    Restart();
    EXPECT_EQ(Feed(hash, content_, 25).at(0), 0U);
    Restart();
    EXPECT_EQ(Feed(hash, content_).at(0), 20U);
    EXPECT_TRUE(Holds(path_, content_));
}

// A stop that is killed during a long drain still keeps what the drain wrote.
TEST_F(Resuming, PiecesWrittenWhileTheDriveStopsAreRecordedAtOnce) {
    const InfoHash hash = AddShareWithMetainfo(metafile_, path_);
    Feed(hash, content_, 5);
    disk_.stopping = true;
    Feed(hash, content_, 3);
    disk_.stopping = false;
    Restart();
    EXPECT_EQ(Feed(hash, content_).at(0), 8U);
    EXPECT_TRUE(Holds(path_, content_));
}

TEST_F(Resuming, TheStopRecordsThePiecesWrittenSinceTheLastSave) {
    for (const std::size_t written : {5U, 25U}) {
        SCOPED_TRACE(written);
        const std::string path = NewFolder() + "movie.mp4";
        const InfoHash hash = AddShareWithMetainfo(metafile_, path);
        Feed(hash, content_, written);
        tasks_->SaveAllProgress();
        Restart();
        EXPECT_EQ(Feed(hash, content_).at(0), written);
        EXPECT_TRUE(Holds(path, content_));
        tasks_->SetTaskState(hash, TaskStateOp::Delete);
    }
}

TEST_F(Resuming, APartialFileDeletedAfterTheStartIsNotFinishedWithZeros) {
    const InfoHash hash = AddShareWithMetainfo(metafile_, path_);
    Feed(hash, content_, 20);
    Restart();
    platform::RemoveFile(partial_);
    EXPECT_TRUE(Feed(hash, content_).empty());
    EXPECT_TRUE(platform::ListFolder(folder_)->empty());
}

TEST_F(Resuming, ADownloadThatHadNotGotFarEnoughIsGivenUp) {
    for (const bool byHash : {true, false}) {
        metafile_.announce = Metafile::kOtherTracker;
        const InfoHash hash = byHash ? AddShareWithMetainfo(metafile_, path_) : AddDownload(metafile_).hash;
        Feed(hash, content_, 20);
        Settings().canDelFile = 1;
        Settings().validDownPg = 44;
        EXPECT_EQ(Restart(), LoadResult::Loaded);
        Settings().validDownPg = 45;
        {
            const DatabaseReader reader;
            EXPECT_EQ(Restart(), LoadResult::Postponed);
            EXPECT_TRUE(platform::PathExists(partial_));
        }
        EXPECT_EQ(Restart(), LoadResult::Failed);
        EXPECT_FALSE(platform::PathExists(partial_));
        database_.DeleteTask(hash);
    }
}

}  // namespace
}  // namespace vantrel::test
