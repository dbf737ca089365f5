/*
 * Checks how a file on disk becomes an upload task, and what that leaves in the seed folder, the
 * database and the log. Publish yields the task's hash, or a zero hash when the file is refused.
 * Restart then loads the stored rows again: Loaded means the task came back, Postponed that work
 * is left over, such as a file queued in queuedPaths_ or a row that cannot be deleted yet, and
 * Failed that the file was gone and its row was dropped. A DatabaseReader in a block keeps the
 * database held until the closing brace, so its scope decides when a change can be stored.
 */
#include <filesystem>

#include "server/task/torrent_maker.h"
#include "server/util/paths.h"
#include "tests/unit/task/engine_fixture.h"

namespace vantrel::test {
namespace {

using Publishing = EngineTest;

TEST(PieceLength, GrowsWithTheRootOfTheSize) {
    // The lengths are powers of two, and the sizes sit close to the steps between them:
    // 1073741823, one byte short of 2^30, already gets 524288, while 1073000000 still gets half of
    // that. The size 1 shows the lower bound of 16384.
    const std::pair<std::uint64_t, std::uint32_t> cases[] = {
        {1, 16384},           {2097153, 16384},     {104857600, 131072},    {1073741823, 524288},
        {1073000000, 262144}, {4294966000, 524288}, {68719476736, 4194304},
    };
    for (const auto& [size, pieceLength] : cases) {
        EXPECT_EQ(ChoosePieceLength(size), pieceLength) << size;
    }
}

TEST_F(Publishing, WritesTheMetafileThatPlayersKnow) {
    // Two characters of two bytes each in GBK and the four of the extension make the 8 bytes that
    // the metafile states for the name.
    const std::string name = Gbk("誠東.MP4");
    const InfoHash hash = Publish(folder_ + name, content_, "http://ad/|x");

    const Metafile expected(content_, kBlockSize);
    EXPECT_EQ(hash, expected.Hash());
    // The whole text is compared because the order of the keys counts too; they are not sorted as
    // bencoding asks. 1475560 bytes in pieces of 16384 make 91 pieces, and 91 hashes of 20 bytes
    // give 1820. The ad text has a bar of its own, which must survive: only the first bar after
    // the path separates the two.
    EXPECT_EQ(FileText(StoredMetafilePath(KeyOfDataPath(folder_ + name))),
              "d8:encoding3:GBK4:infod6:lengthi1475560e4:name8:" + name +
                  "12:piece lengthi16384e6:pieces1820:" + expected.pieces +
                  "e8:announce31:http://tracker.vantrel.invalid/5:adurl12:http://ad/|x"
                  "13:creation date10:1700000000e");
    EXPECT_EQ(tasks_->FindTaskByPath(folder_ + name), tasks_->FindTask(hash));
    EXPECT_EQ(tasks_->CountTasksInDir(folder_), 1U);
}

TEST_F(Publishing, PassesOverWhatIsNoMediaFileAndWhatItHasAlready) {
    const std::string longFolder = std::string(100, 'f') + '\\';
    for (const std::string& name : Texts{"a.txt", "mp4", "a.mp4.!mv", "a.", std::string(40, 'x') + ".cach",
                                         longFolder + longFolder + std::string(50, 'n') + ".mp4"}) {
        // Windows itself may refuse the longest of them.
        platform::MakeFolders(folder_ + longFolder + longFolder);
        platform::WriteWholeFile(folder_ + name, content_, platform::Durability::SurviveKill);
        EXPECT_EQ(tasks_->AddUploadTask(folder_ + name).result, LoadResult::Failed) << name;
    }
    // An empty file has no piece to hash, so it gets no task. The empty seed folder shows that
    // none of the refusals so far left a metafile behind.
    EXPECT_TRUE(Publish(folder_ + "empty.mp4", {}).IsZero());
    EXPECT_TRUE(platform::ListFolder(SeedDir())->empty());

    const InfoHash hash = Publish(path_, content_);
    // The same bytes under another name count as the task already held. The task keeps its first
    // path, and the log names both files.
    EXPECT_TRUE(Publish(folder_ + "copy.mp4", content_).IsZero());
    EXPECT_EQ(tasks_->GetTaskFullPath(hash), path_);
    EXPECT_TRUE(FileText(ProgramDir() + "shareFile.log")
                    .ends_with("file have exist: old: " + path_ + ", new: " + folder_ + "copy.mp4\r\n"));
}

TEST_F(Publishing, HashesAFileOnceAndLeavesItWhenWithdrawn) {
    const InfoHash hash = Publish(path_, content_);
    // With the maker told to stop, a new file ends without a hash, and the next start must still
    // load the task published before it.
    SetTorrentMakerContinue(false);
    EXPECT_TRUE(Publish(folder_ + "abandoned.mp4", Noise(100)).IsZero());
    EXPECT_EQ(Restart(), LoadResult::Loaded);

    // Withdrawing the task removes its row and its path entry but not the user's file, which can
    // then be published again under the same hash.
    tasks_->SetTaskState(hash, TaskStateOp::Delete);
    EXPECT_TRUE(Rows().empty());
    EXPECT_FALSE(tasks_->FindTaskByPath(path_));
    EXPECT_TRUE(Holds(path_, content_));
    EXPECT_EQ(tasks_->AddUploadTask(path_).hash, hash);
}

// The old row stays until the new one takes its place, so that a kill or a held database before then
// leaves it for the next start, which publishes the file again.
TEST_F(Publishing, AFileOfAnotherSizeIsPublishedAgainWithItsAdText) {
    const InfoHash old = Publish(path_, content_, "old");
    // The row keeps path and ad text together, joined by a bar, so the queued entry must carry the
    // new text and not the one first published.
    tasks_->RewriteAdUrls(path_, "new", std::nullopt);
    PutFile(path_, Noise(100));
    // The second round shows that a postponed start changes nothing it depends on: it finds the
    // same old row and queues the same entry.
    for (int start = 0; start < 2; ++start) {
        queuedPaths_.clear();
        EXPECT_EQ(Restart(), LoadResult::Postponed);
        ASSERT_EQ(queuedPaths_, Texts{path_ + "|new"});
        ASSERT_EQ(Rows().size(), 1U);
        EXPECT_EQ(Rows()[0].hash, old);
    }
    {
        const DatabaseReader reader;
        // The new row cannot be stored while the reader holds the database, so the publish fails
        // and the old row has to be there afterwards. The same call succeeds below, once the
        // reader is gone.
        EXPECT_TRUE(tasks_->AddUploadTask(queuedPaths_[0]).hash.IsZero());
    }
    ASSERT_EQ(Rows().size(), 1U);
    EXPECT_EQ(Rows()[0].hash, old);
    EXPECT_EQ(tasks_->AddUploadTask(queuedPaths_[0]).hash, Metafile(Noise(100)).Hash());
    ASSERT_EQ(Rows().size(), 1U);
    EXPECT_EQ(Rows()[0].hash, Metafile(Noise(100)).Hash());
    EXPECT_EQ(Rows()[0].path, path_ + "|new");
    EXPECT_EQ(Restart(), LoadResult::Loaded);

    platform::RemoveFile(path_);
    EXPECT_EQ(Restart(), LoadResult::Failed);
    EXPECT_TRUE(platform::ListFolder(SeedDir())->empty());
}

// A publish that is ended while it hashes leaves the row without its metafile: the next start publishes
// the file again in its place, and so does every start until the new row is stored.
TEST_F(Publishing, AFileWhoseMetafileIsGoneIsPublishedAgainInPlaceOfItsRow) {
    const InfoHash hash = Publish(path_, content_, "ad");
    // Removing the metafile by hand gives the state that an ended publish leaves: a row without
    // its metafile.
    platform::RemoveFile(StoredMetafilePath(KeyOfDataPath(path_)));
    for (int start = 0; start < 2; ++start) {
        queuedPaths_.clear();
        EXPECT_EQ(Restart(), LoadResult::Postponed);
        ASSERT_EQ(queuedPaths_, Texts{path_ + "|ad"});
        ASSERT_EQ(Rows().size(), 1U);
        EXPECT_EQ(Rows()[0].hash, hash);
    }
    // The content is unchanged, so the hash is the same as before, and the new row must replace
    // the old one instead of clashing with it.
    EXPECT_EQ(tasks_->AddUploadTask(queuedPaths_[0]).hash, hash);
    ASSERT_EQ(Rows().size(), 1U);
    EXPECT_EQ(Rows()[0].path, path_ + "|ad");
    EXPECT_EQ(Restart(), LoadResult::Loaded);
    EXPECT_TRUE(Holds(path_, content_));
}

// While another program holds the database the row cannot be deleted, so the metafile stays for it.
TEST_F(Publishing, AFileGoneAtTheStartKeepsItsMetafileUntilItsRowIsDeleted) {
    Publish(path_, content_);
    platform::RemoveFile(path_);
    const std::string metafile = StoredMetafilePath(KeyOfDataPath(path_));
    {
        const DatabaseReader reader;
        EXPECT_EQ(Restart(), LoadResult::Postponed);
        EXPECT_TRUE(platform::PathExists(metafile));
    }
    EXPECT_EQ(Rows().size(), 1U);
    EXPECT_EQ(Restart(), LoadResult::Failed);
    EXPECT_FALSE(platform::PathExists(metafile));
    EXPECT_TRUE(Rows().empty());
}

TEST_F(Publishing, AForeignMetafileGoesWithItsTaskAndTheFileStays) {
    metafile_.announce = Metafile::kOtherTracker;
    // The metafile lies in place before the publish, which takes it up as it is. That is why the
    // hash expected next is the one of this metafile.
    PutFile(StoredMetafilePath(KeyOfDataPath(path_)), metafile_.Text());
    ASSERT_EQ(Publish(path_, content_), metafile_.Hash());
    EXPECT_TRUE(tasks_->ListSharedTaskRecords().empty());
    // Deleting the upload tasks of a folder passes over this kind of task; it goes only when it is
    // deleted by its hash.
    tasks_->DeleteUploadTasksUnderPath(folder_);
    ASSERT_EQ(tasks_->GetTaskKind(metafile_.Hash()), TASK_KIND_UPLOAD_EXTERNAL);

    tasks_->DeleteTask(metafile_.Hash());
    EXPECT_TRUE(platform::ListFolder(SeedDir())->empty());
    EXPECT_TRUE(Holds(path_, content_));
}

TEST_F(Publishing, AFilePutWhereAShareTaskWaitsOutlivesTheNextStart) {
    AddShare(metafile_.Hash(), path_);
    // The share task already owns the path, so the publish is refused. The next start must neither
    // load the foreign content for that task nor delete it, but queue the file for publishing.
    EXPECT_TRUE(Publish(path_, Noise(100)).IsZero());
    EXPECT_EQ(Restart(), LoadResult::Postponed);
    EXPECT_TRUE(Holds(path_, Noise(100)));
    EXPECT_EQ(queuedPaths_, Texts{path_});
    ASSERT_FALSE(tasks_->AddUploadTask(path_).hash.IsZero());
    EXPECT_EQ(Rows().at(0).type, TASK_KIND_UPLOAD);
}

TEST_F(Publishing, ARefusedTaskOfTheSameKeyLeavesTheMetafile) {
    // The names a_b.mp4 and a\b.mp4 lead to the same key and so to the same metafile. A refused
    // task that cleaned up after itself would take the metafile of the published one, and the
    // restart would be Postponed instead of Loaded.
    Publish(folder_ + "a_b.mp4", content_);
    EXPECT_EQ(tasks_->AddShareTask(InfoHash{}, folder_ + "a\\b.mp4"), LoadResult::Failed);
    EXPECT_EQ(tasks_->AddUploadTask(folder_ + "a\\b.mp4").result, LoadResult::Failed);
    EXPECT_EQ(Restart(), LoadResult::Loaded);
}

TEST_F(Publishing, AKeyNeverNamesAFolder) {
    PutFile(path_, content_);
    // A slash kept in the key would put the metafile into a subfolder, or outside the seed folder
    // by way of the two dots. The listing must show a single entry, named after the key.
    const std::string path = folder_ + "sub/../movie.mp4";
    ASSERT_FALSE(tasks_->AddUploadTask(path).hash.IsZero());
    const std::string key = KeyOfDataPath(path);
    EXPECT_EQ(key.find('/'), std::string::npos);
    const auto stored = platform::ListFolder(SeedDir()).value();
    ASSERT_EQ(stored.size(), 1U);
    EXPECT_EQ(stored[0].name, key + ".torrent");
}

TEST_F(Publishing, AMetafileThatATaskHoldsIsNeitherDeletedNorWrittenAgain) {
    Metafile foreign(Noise(100));
    foreign.announce = Metafile::kOtherTracker;
    foreign.name = "other.mp4";
    // The download stores its metafile under the very name that publishing path_ would use.
    ASSERT_EQ(AddDownload(foreign, KeyOfDataPath(path_) + ".torrent").result, LoadResult::Loaded);
    EXPECT_TRUE(Publish(path_, content_).IsZero());
    EXPECT_TRUE(FileText(StoredMetafilePath(KeyOfDataPath(path_))) == foreign.Text());

    // The file of a published task has grown meanwhile.
    const std::string grown = folder_ + "grown.mp4";
    ASSERT_FALSE(Publish(grown, Noise(2 * kPiece)).IsZero());
    const std::string published = FileText(StoredMetafilePath(KeyOfDataPath(grown)));
    // The file grew from two pieces to three, so its metafile no longer fits, but the task still
    // holds it. The publish is refused and the stored bytes stay.
    EXPECT_TRUE(Publish(grown, Noise(3 * kPiece)).IsZero());
    EXPECT_TRUE(FileText(StoredMetafilePath(KeyOfDataPath(grown))) == published);
    EXPECT_EQ(tasks_->GetTaskCount(), 2U);
}

TEST_F(Publishing, NoShareTaskGetsAtAPublishedFileUnderAnySpelling) {
    Publish(path_, content_);
    platform::MakeFolder(folder_ + "sub");
    // The spellings differ in case, in detours and doubled separators, in the trailing dot that
    // Windows drops, and in the suffix .!mv. The last one is a folder, which cannot be a task's
    // file either.
    for (const char* name : {"movie.mp4", "MOVIE.mp4", "sub\\..\\movie.mp4", "\\movie.mp4",
                             "sub/../movie.mp4", "movie.mp4.", "movie.mp4.!mv", "sub"}) {
        EXPECT_EQ(tasks_->AddShareTask(InfoHash{}, folder_ + name), LoadResult::Failed) << name;
    }
    EXPECT_TRUE(Holds(path_, content_));
    EXPECT_EQ(Restart(), LoadResult::Loaded);

    // A second name of the file stands for the short names and junctions of Windows.
    const auto native = [](const std::string& path) {
        return std::filesystem::path(platform::NativePath(path));
    };
    // The alias has nothing in common with the path as text, so the refusal must come from
    // comparing the files themselves.
    std::filesystem::create_hard_link(native(path_), native(folder_ + "alias.mp4"));
    EXPECT_EQ(tasks_->AddShareTask(InfoHash{}, folder_ + "alias.mp4"), LoadResult::Failed);

    // The two names differ only in the case of Greek, full-width and Roman numeral characters, so
    // folding ASCII letters alone would take them for two files.
    Publish(folder_ + Gbk("фω誠ａⅳ.mp4"), Noise(100));
    EXPECT_EQ(tasks_->AddShareTask(InfoHash{}, folder_ + Gbk("ФΩ誠ＡⅣ.mp4")), LoadResult::Failed);
}

}  // namespace
}  // namespace vantrel::test
