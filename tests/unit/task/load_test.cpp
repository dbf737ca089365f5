// What a share task makes of the files that an earlier run left behind.
#include <algorithm>
#include <filesystem>
#include <set>

#include "common/path.h"
#include "server/util/paths.h"
#include "tests/unit/task/engine_fixture.h"

namespace vantrel::test {
namespace {

struct LoadCase {
    const char* name;
    // F the finished file, f one of another size; P the partial file, p a shortened one;
    // T the metafile, t a damaged one, x another task's; R complete progress, r half of it, o none;
    // M and H a metafile and a progress file that lie there and cannot be read.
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
        // Opening a folder for reading fails, as a file held without sharing does.
        if (what == 'M' || what == 'H') {
            ASSERT_TRUE(platform::MakeFolder(what == 'M' ? metafilePath_ : progressPath_));
            return;
        }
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
    {"FinishedWithDamagedMetafile", "FtR", true, Postponed, "FTR"},
    {"FinishedWithUnreadableMetafile", "FMR", true, Postponed, "FTR"},
    {"FinishedWithWrongSize", "fTR", true, Failed, ""},
    {"FinishedBesideAnotherMetafile", "FxR", true, Postponed, "FTRQ"},
    {"NewOverAStrayFileBesideAnotherMetafile", "FxR", false, Loaded, "", 2},
    {"FinishedWithoutProgress", "FT", true, Postponed, "FTQ"},
    {"FinishedWithUnreadableProgress", "FTH", true, Postponed, "FTR"},
    {"FinishedAheadOfItsProgress", "FTr", true, Postponed, "FTRQ"},
    {"Interrupted", "PTr", true, Loaded, "PTR", 1},
    {"InterruptedBeforeTheRenaming", "PTR", true, Complete, "FTR"},
    {"InterruptedAndShortened", "pTr", true, Loaded, "PTR", 2},
    {"InterruptedWithoutMetafile", "Pr", true, Postponed, "PR"},
    {"InterruptedWithUnreadableMetafile", "PMr", true, Postponed, "PTR"},
    {"InterruptedWithOtherContent", "Pxr", true, Postponed, "PTR"},
    {"InterruptedWithoutProgress", "PT", true, Postponed, "PT"},
    {"InterruptedWithUnreadableProgress", "PTH", true, Postponed, "PTR"},
    {"NotBegunWithUnreadableMetafile", "Mo", true, Postponed, "TR"},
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

// A download whose metafile or progress file lies there but cannot be read now, or whose metafile is
// damaged, keeps its row and its partial file; once they can be read it goes on from its pieces.
TEST_F(Resuming, ADownloadWhoseSeedFilesCannotBeReadWaitsWithItsPartialFile) {
    metafile_.announce = Metafile::kOtherTracker;
    const InfoHash hash = AddDownload(metafile_).hash;
    Feed(hash, content_, 20);
    tasks_->SaveAllProgress();
    enum class Form { Unreadable, Damaged };
    const struct {
        std::string path;
        Form form;
    } cases[]{
        {StoredMetafilePath("set"), Form::Unreadable},
        {ProgressFilePath("set"), Form::Unreadable},
        {StoredMetafilePath("set"), Form::Damaged},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.path + (row.form == Form::Damaged ? " damaged" : " unreadable"));
        const std::optional<Bytes> kept = platform::ReadWholeFile(row.path);
        ASSERT_TRUE(kept);
        ASSERT_TRUE(platform::RemoveFile(row.path));
        if (row.form == Form::Unreadable) {
            ASSERT_TRUE(platform::MakeFolder(row.path));
        } else {
            PutFile(row.path, Noise(5));
        }
        EXPECT_EQ(Restart(), LoadResult::Postponed);
        EXPECT_EQ(Rows().size(), 1U);
        EXPECT_TRUE(platform::PathExists(partial_));
        ASSERT_TRUE(row.form == Form::Unreadable ? platform::RemoveEmptyFolder(row.path)
                                                 : platform::RemoveFile(row.path));
        PutFile(row.path, *kept);
    }
    EXPECT_EQ(Restart(), LoadResult::Loaded);
    EXPECT_EQ(Feed(hash, content_).at(0), 20U);
    EXPECT_TRUE(Holds(path_, content_));
}

#ifndef _WIN32  // Wine cannot make a link to a folder.
using RowsOfOneFile = EngineTest;

// Two rows can come to name one file when a link to a folder is made after their adds: the second task
// loaded would adopt the first's partial file, or delete it, and write over what the first listed. The
// row that names the folder without the link is made whichever comes first, and the other waits.
TEST_F(RowsOfOneFile, TheSecondRowLoadedWaitsAsItIsAndTheFirstKeepsItsFile) {
    enum class Kind { Download, Share };
    const struct {
        const char* name;
        Kind second;
        // The second task's folder: a link to the first's, a link to that link, or a folder of its own.
        const char* linked;
        LoadResult result;
        // The load orders the rows as the start's does, with the second's row first.
        bool secondFirst = false;
        // The second's file is as long as the first's, so that its pieces land at the first's places.
        bool sameLength = false;
        // The first is a share task of that name, as a 1026 is.
        Kind first = Kind::Download;
        // The second has fetched pieces too, into its own folder, before the link replaced it.
        bool secondWrote = false;
        LoadResult firstResult = LoadResult::Loaded;
    } cases[] = {
        {"download through a link", Kind::Download, "alias", LoadResult::Postponed},
        {"download through two links", Kind::Download, "chain", LoadResult::Postponed},
        {"share through a link", Kind::Share, "alias", LoadResult::Postponed},
        {"share through two links", Kind::Share, "chain", LoadResult::Postponed},
        {"download in a folder of its own", Kind::Download, "", LoadResult::Loaded},
        {"share in a folder of its own", Kind::Share, "", LoadResult::Loaded},
        {"download through a link, its row first", Kind::Download, "alias", LoadResult::Postponed, true},
        {"download through two links, its row first", Kind::Download, "chain", LoadResult::Postponed, true},
        {"download of the same length through a link, its row first", Kind::Download, "alias",
         LoadResult::Postponed, true, true},
        {"share through a link, its row first", Kind::Share, "alias", LoadResult::Postponed, true},
        {"share after a share, through a link", Kind::Share, "alias", LoadResult::Postponed, false, true,
         Kind::Share},
        {"share through a link before a share", Kind::Share, "alias", LoadResult::Postponed, true, true,
         Kind::Share},
        {"download in a folder of its own, its row first", Kind::Download, "", LoadResult::Loaded, true},
        {"share in a folder of its own, its row first", Kind::Share, "", LoadResult::Loaded, true},
        // The first's folder is renamed to the second's name, and a link is left at its old name: the
        // second spells the folder as the system knows it, but the pieces in the file are the first's.
        {"download in the first's renamed folder", Kind::Download, "renamed", LoadResult::Postponed},
        {"download in the first's renamed folder, its row first", Kind::Download, "renamed",
         LoadResult::Postponed, true},
        {"share in the first's renamed folder", Kind::Share, "renamed", LoadResult::Postponed},
        {"share in a share's renamed folder, its row first", Kind::Share, "renamed", LoadResult::Postponed,
         true, true, Kind::Share},
        // Each row has pieces of its own recorded, and only one of them can be in the file.
        {"download through a link, both with pieces", Kind::Download, "alias", LoadResult::Postponed, false,
         false, Kind::Download, true, LoadResult::Postponed},
        {"download through a link, both with pieces, its row first", Kind::Download, "alias",
         LoadResult::Postponed, true, false, Kind::Download, true, LoadResult::Postponed},
    };
    int made = 0;
    // A row's failed step ends only that row, and the next begins with no task and no row.
    const auto check = [&](const auto& row) {
        const std::string root = NewFolder();
        const std::string first = root + "a\\";
        const std::string second = root + "b\\";
        const Bytes firstContent = Noise(4 * kPiece);
        Metafile firstFile(firstContent);
        firstFile.announce = Metafile::kOtherTracker;
        firstFile.name = "x.mp4";
        const std::string metafile = "first" + std::to_string(++made) + ".torrent";
        if (row.first == Kind::Download) {
            PutFile(SeedDir() + metafile, firstFile.Text());
            ASSERT_EQ(tasks_->AddDownloadTask(metafile, first, nullptr).result, LoadResult::Loaded);
        } else {
            AddShareWithMetainfo(firstFile, first + "x.mp4");
        }

        const Bytes secondContent = Noise((row.sameLength ? 4 : 8) * kPiece, 3);
        Metafile secondFile(secondContent);
        secondFile.announce = Metafile::kOtherTracker;
        secondFile.name = "x.mp4";
        if (row.second == Kind::Download) {
            const std::string name = "second" + std::to_string(made) + ".torrent";
            PutFile(SeedDir() + name, secondFile.Text());
            ASSERT_EQ(tasks_->AddDownloadTask(name, second, nullptr).result, LoadResult::Loaded);
        } else {
            AddShareWithMetainfo(secondFile, second + "x.mp4");
        }
        // The first writes, and then its folder gets another name.
        ASSERT_EQ(Feed(firstFile.Hash(), firstContent, 2).size(), 2U);
        if (row.secondWrote) {
            ASSERT_EQ(Feed(secondFile.Hash(), secondContent, 2).size(), 2U);
        }
        tasks_->SaveAllProgress();
        const std::string partial = first + "x.mp4.!mv";
        const std::string before = FileText(partial);
        // While the server is down, the second's folder is replaced by the link.
        const auto link = [](const std::string& from, const std::string& to) {
            std::filesystem::remove_all(platform::NativePath(from.substr(0, from.size() - 1)));
            std::filesystem::create_directory_symlink(platform::NativePath(to.substr(0, to.size() - 1)),
                                                      platform::NativePath(from.substr(0, from.size() - 1)));
        };
        ForgetTasks();
        if (std::string_view(row.linked) == "alias") {
            link(second, first);
        } else if (std::string_view(row.linked) == "chain") {
            link(root + "c\\", first);
            link(second, root + "c\\");
        } else if (std::string_view(row.linked) == "renamed") {
            std::filesystem::remove_all(platform::NativePath(second.substr(0, second.size() - 1)));
            std::filesystem::rename(platform::NativePath(first.substr(0, first.size() - 1)),
                                    platform::NativePath(second.substr(0, second.size() - 1)));
            link(first, second);
        }
        std::vector<TaskDbRecord> order = Rows();
        if (row.secondFirst) {
            std::ranges::reverse(order);
        }
        const std::set<InfoHash> waiting = CTaskMgr::RowsOfOneFile(order);
        const auto load = [&](const InfoHash& hash) {
            for (const TaskDbRecord& stored : Rows()) {
                if (stored.hash != hash) {
                    continue;
                }
                if (waiting.contains(hash)) {
                    return LoadResult::Postponed;
                }
                return stored.type == TASK_KIND_SHARE
                           ? tasks_->AddShareTask(stored.hash, stored.path, &stored)
                           : tasks_->AddDownloadTask(FileNameOf(stored.path), FolderOf(stored.path), &stored)
                                 .result;
            }
            return LoadResult::Failed;
        };
        const bool waits = row.result == LoadResult::Postponed;
        if (row.secondFirst) {
            EXPECT_EQ(load(secondFile.Hash()), row.result);
            EXPECT_EQ(load(firstFile.Hash()), row.firstResult);
        } else {
            EXPECT_EQ(load(firstFile.Hash()), row.firstResult);
            EXPECT_EQ(load(secondFile.Hash()), row.result);
        }
        EXPECT_EQ(tasks_->HasTask(secondFile.Hash()), !waits);
        if (!waits && tasks_->SetMetainfo(secondFile.Hash(), AsBytes(secondFile.Text()))) {
            Feed(secondFile.Hash(), secondContent, 2);
        }
        EXPECT_EQ(database_.HasRow(firstFile.Hash()), true);
        EXPECT_EQ(database_.HasRow(secondFile.Hash()), true);
        EXPECT_EQ(FileText(partial), before);
        const RefPtr<CTask> firstTask = tasks_->FindTask(firstFile.Hash());
        EXPECT_EQ(static_cast<bool>(firstTask), row.firstResult == LoadResult::Loaded);
        if (firstTask) {
            EXPECT_EQ(firstTask->PieceMap().DownloadedBytes(), 2 * kPiece);
        }
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        check(row);
        for (const TaskDbRecord& stored : Rows()) {
            tasks_->SetTaskState(stored.hash, TaskStateOp::Delete);
            database_.DeleteTask(stored.hash);
        }
    }
}
#endif

}  // namespace
}  // namespace vantrel::test
