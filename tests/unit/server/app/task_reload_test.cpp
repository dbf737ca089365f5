// The start loads the stored tasks after the admin port has opened, so the console may add some first.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "common/metainfo.h"
#include "common/sha1.h"
#include "platform/file.h"
#include "server/admin/admin.h"
#include "server/task/data_file.h"
#include "server/task/seed_files.h"
#include "server/task/task_db.h"
#include "server/task/task_mgr.h"
#include "server/util/paths.h"
#include "tests/unit/support/metafiles.h"
#include "tests/unit/support/support.h"

namespace vantrel {
namespace {

// Another program's hold on the task database that keeps even its readers out, as a backup program's may.
class ExclusiveHold {
public:
    ExclusiveHold() {
        EXPECT_EQ(sqlite3_open(platform::NativePath(ProgramDir() + "fileList.dat").c_str(), &connection_),
                  SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(connection_, "begin exclusive;", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ExclusiveHold(const ExclusiveHold&) = delete;
    ExclusiveHold& operator=(const ExclusiveHold&) = delete;
    ~ExclusiveHold() { LetGo(); }
    void LetGo() {
        if (connection_ != nullptr) {
            sqlite3_exec(connection_, "rollback;", nullptr, nullptr, nullptr);
            sqlite3_close(connection_);
            connection_ = nullptr;
        }
    }

private:
    sqlite3* connection_ = nullptr;
};

// The program's folder is the process's, and the other tests here find the cache library in it.
class TaskReload : public testing::Test {
protected:
    void SetUp() override { SetProgramDir(test::NewFolder()); }
    void TearDown() override {
        GetDbTaskConfig().Close();
        SetProgramDir(programDir_);
    }

    const std::string programDir_ = ProgramDir();
};

TEST_F(TaskReload, ATaskAddedBeforeTheLoadIsNeitherMadeAgainNorCountedAsADuplicateShare) {
    platform::MakeFolder(SeedDir());
    ASSERT_TRUE(GetTaskAdder().OpenDatabase());
    const InfoHash hash{Sha1(AsBytes("added while the start runs"))};
    ASSERT_TRUE(GetTaskAdder().AddTaskByHash(hash, "D:\\zelkMedia\\a.mp4"));

    ASSERT_TRUE(GetTaskAdder().LoadTasksFromDb());
    EXPECT_TRUE(GetTaskMgr().HasTask(hash));
    std::vector<TaskDbRecord> rows;
    EXPECT_EQ(GetDbTaskConfig().LoadAllTasks(rows), 0);
    EXPECT_EQ(rows.size(), 1U);
    // That file notes a second share of a file that has one, which this is not.
    EXPECT_FALSE(platform::PathExists(ProgramDir() + "shareFile.log"));
}

// A row that this run has not made into a task (the load has yet to reach it, or a held database kept
// it or its deletion) still owns the file that it names, and a download's row the data files that its
// stored metafile names. An add by hash would delete that file; an add of a metafile would write its
// download's data there.
TEST_F(TaskReload, AnAddLeavesAloneTheFileThatAStoredRowNames) {
    enum class Add { ByHash, ByMetafile };
    struct Case {
        const char* stored;
        TaskKind type;
        const char* asked;
        const char* file;
        bool added;
        // A download's row names its metafile, stored with this name of its data, or "name\\file" for
        // the one file of a folder.
        const char* data = nullptr;
        // The asked path is a second name of the file, as short names, links and junctions are.
        bool secondName = false;
        // A metafile's add asks for the download of a file of that name into the row's folder.
        Add add = Add::ByHash;
        // The asked path goes through a link to the row's folder.
        bool throughLink = false;
        // Where the second name lies when it is not the asked path, such as at its partial name.
        const char* secondNameAt = nullptr;
        bool symbolic = false;
    };
    std::vector<Case> cases = {
        {"keep.mp4", TASK_KIND_SHARE, "keep.mp4", "keep.mp4", false},
        {"mine.mp4|an ad", TASK_KIND_UPLOAD, "MINE.mp4", "mine.mp4", false},
        {"keep.mp4.!mv", TASK_KIND_UPLOAD, "keep.mp4", "keep.mp4.!mv", false},
        {"other.mp4", TASK_KIND_SHARE, "keep.mp4", "other.mp4", true},
        {"whole.torrent", TASK_KIND_DOWNLOAD, "Whole.mp4", "whole.mp4", false, "whole.mp4"},
        {"half.torrent", TASK_KIND_DOWNLOAD, "half.mp4", "half.mp4.!mv", false, "half.mp4"},
        {"set.torrent", TASK_KIND_DOWNLOAD, "set\\b.mp4", "set\\b.mp4", false, "set\\b.mp4"},
        {"next.torrent", TASK_KIND_DOWNLOAD, "keep.mp4", "next.mp4", true, "next.mp4"},
        {"kept.mp4", TASK_KIND_SHARE, "second.mp4", "kept.mp4", false, nullptr, true},
        {"pub.mp4|an ad", TASK_KIND_UPLOAD, "second.mp4", "pub.mp4", false, nullptr, true},
        {"held.mp4", TASK_KIND_SHARE, "second.mp4", "held.mp4.!mv", false, nullptr, true},
        {"keep.mp4", TASK_KIND_SHARE, "keep.mp4", "keep.mp4", false, nullptr, false, Add::ByMetafile},
        {"keep.mp4", TASK_KIND_SHARE, "KEEP.MP4", "keep.mp4.!mv", false, nullptr, false, Add::ByMetafile},
        {"pub.mp4|an ad", TASK_KIND_UPLOAD, "pub.mp4", "pub.mp4", false, nullptr, false, Add::ByMetafile},
        {"kept.mp4", TASK_KIND_SHARE, "second.mp4", "kept.mp4", false, nullptr, true, Add::ByMetafile},
        {"half.torrent", TASK_KIND_DOWNLOAD, "half.mp4", "half.mp4.!mv", false, "half.mp4", false,
         Add::ByMetafile},
        {"other.mp4", TASK_KIND_SHARE, "keep.mp4", "other.mp4", true, nullptr, false, Add::ByMetafile},
        {"half.torrent", TASK_KIND_DOWNLOAD, "x.mp4", "half.mp4.!mv", false, "half.mp4", true,
         Add::ByMetafile},
        {"half.torrent", TASK_KIND_DOWNLOAD, "x.mp4", "half.mp4.!mv", false, "half.mp4", true,
         Add::ByMetafile, false, "x.mp4.!mv"},
        {"set.torrent", TASK_KIND_DOWNLOAD, "x.mp4", "set\\b.mp4", false, "set\\b.mp4", true, Add::ByMetafile,
         false, "x.mp4.!mv"},
    };
#ifndef _WIN32  // Wine cannot make a link to a folder.
    cases.insert(cases.end(), {
                                  {"half.torrent", TASK_KIND_DOWNLOAD, "half.mp4", "half.mp4.!mv", false,
                                   "half.mp4", false, Add::ByHash, true},
                                  {"Half.torrent", TASK_KIND_DOWNLOAD, "HALF.MP4", "half.mp4.!mv", false,
                                   "half.mp4", false, Add::ByHash, true},
                                  {"set.torrent", TASK_KIND_DOWNLOAD, "set\\b.mp4", "set\\b.mp4", false,
                                   "set\\b.mp4", false, Add::ByHash, true},
                                  {"next.torrent", TASK_KIND_DOWNLOAD, "keep.mp4", "next.mp4", true,
                                   "next.mp4", false, Add::ByHash, true},
                                  {"keep.mp4", TASK_KIND_SHARE, "keep.mp4", "keep.mp4", false, nullptr, false,
                                   Add::ByMetafile, true},
                                  {"half.torrent", TASK_KIND_DOWNLOAD, "half.mp4", "half.mp4.!mv", false,
                                   "half.mp4", false, Add::ByMetafile, true},
                                  {"half.torrent", TASK_KIND_DOWNLOAD, "x.mp4", "half.mp4.!mv", false,
                                   "half.mp4", true, Add::ByMetafile, false, "x.mp4.!mv", true},
                              });
#endif
    platform::MakeFolder(SeedDir());
    ASSERT_TRUE(GetTaskAdder().OpenDatabase());
    int metafiles = 0;
    for (const Case& row : cases) {
        SCOPED_TRACE(std::string(row.stored) + " " + row.asked +
                     (row.add == Add::ByMetafile ? " 1032" : " 1031") +
                     (row.throughLink ? " through a link" : ""));
        const std::string folder = test::NewFolder();
        const InfoHash stored{Sha1(AsBytes("stored at " + folder + row.stored))};
        ASSERT_EQ(GetDbTaskConfig().AddTask({.path = folder + row.stored, .hash = stored, .type = row.type}),
                  0);
        if (row.data != nullptr) {
            const std::string_view data = row.data;
            test::Metafile metafile(AsBytes("the data of a download"));
            if (const std::size_t slash = data.find('\\'); slash == data.npos) {
                metafile.name = data;
            } else {
                metafile.name = data.substr(0, slash);
                metafile.files = {{.path = {std::string(data.substr(slash + 1))}, .length = metafile.length}};
                ASSERT_TRUE(platform::MakeFolder(folder + metafile.name));
            }
            ASSERT_TRUE(platform::WriteWholeFile(StoredMetafilePath(MetafileKeyOf(row.stored)),
                                                 AsBytes(metafile.Text())));
        }
        ASSERT_TRUE(platform::WriteWholeFile(folder + row.file, AsBytes("the provider's file")));
        const std::string secondName = folder + (row.secondNameAt != nullptr ? row.secondNameAt : row.asked);
        if (row.secondName && row.symbolic) {
            std::filesystem::create_symlink(platform::NativePath(folder + row.file),
                                            platform::NativePath(secondName));
        } else if (row.secondName) {
            std::filesystem::create_hard_link(platform::NativePath(folder + row.file),
                                              platform::NativePath(secondName));
        }
        std::string askedFolder = folder;
        if (row.throughLink) {
            askedFolder = folder + "link\\";
            std::filesystem::create_directory_symlink(platform::NativePath(folder),
                                                      platform::NativePath(folder + "link"));
        }
        InfoHash asked{Sha1(AsBytes(askedFolder + row.asked))};

        if (row.add == Add::ByHash) {
            EXPECT_EQ(GetTaskAdder().AddTaskByHash(asked, askedFolder + row.asked), row.added);
        } else {
            // Another file of the asked name, whose download would write its pieces at its partial name.
            const std::string content = "another file of that name, which a peer has, for " + folder;
            test::Metafile metafile(AsBytes(content));
            metafile.announce = test::Metafile::kOtherTracker;
            metafile.name = row.asked;
            // Its name is the key of the stored metafile, which one task holds at a time.
            const std::string metafilePath =
                test::NewFolder() + "asked" + std::to_string(++metafiles) + ".torrent";
            ASSERT_TRUE(platform::WriteWholeFile(metafilePath, AsBytes(metafile.Text())));
            const AddedTorrent added = GetTaskAdder().AddTaskFromTorrent(metafilePath, askedFolder);
            EXPECT_EQ(added.result, row.added ? AddTorrentResult::Added : AddTorrentResult::NotCreated);
            asked = row.added ? added.hash : metafile.Hash();
        }
        EXPECT_EQ(GetTaskMgr().HasTask(asked), row.added);
        EXPECT_EQ(GetDbTaskConfig().HasRow(asked), row.added);
        EXPECT_EQ(platform::ReadWholeFile(folder + row.file), ToBytes(AsBytes("the provider's file")));
        EXPECT_TRUE(!row.secondName || platform::PathExists(secondName));
        EXPECT_EQ(GetDbTaskConfig().HasRow(stored), true);
    }
}

// Two paths give one metafile key when they differ only where the key has '_' ("a\\b.mp4" and
// "a_b.mp4"), and two metafiles of one file name give one key. While the start's load runs, a row that it
// has yet to reach holds its key as its task will: an add under that key is answered then as it is once
// the load is over, and the row's metafile, progress file and partial file stay as they were. A row whose
// task is not made, for the load postpones it or a stop ends the load before it, keeps its key.
TEST_F(TaskReload, AnAddDuringTheLoadLeavesAloneTheFilesOfAStoredRowOfItsKey) {
    enum class Add { ByHash, ByMetafile, ByPath };
    // What the load does with the stored row. HeldAtOpen: another program holds the database from before
    // it opens until after the first add, so that neither the open nor that add can read the rows.
    enum class Reach { Made, Postponed, Stopped, HeldAtOpen };
    const struct {
        const char* name;
        // The stored row: a share task with a partial file, a published file, or a download.
        TaskKind stored;
        Add add;
        Reach reach = Reach::Made;
    } cases[] = {
        {"1031 beside a share task", TASK_KIND_SHARE, Add::ByHash},
        {"1031 beside a published file", TASK_KIND_UPLOAD, Add::ByHash},
        {"1032 of a metafile named as a share task's key", TASK_KIND_SHARE, Add::ByMetafile},
        {"1032 of a second movie.torrent", TASK_KIND_DOWNLOAD, Add::ByMetafile},
        {"1026 beside a share task", TASK_KIND_SHARE, Add::ByPath},
        {"1031 beside a share task that a stop leaves", TASK_KIND_SHARE, Add::ByHash, Reach::Stopped},
        {"1032 beside a share task that a stop leaves", TASK_KIND_SHARE, Add::ByMetafile, Reach::Stopped},
        // Its file has grown, so it is queued to publish again.
        {"1032 beside a publish that waits to publish again", TASK_KIND_UPLOAD, Add::ByMetafile,
         Reach::Postponed},
        // Its file is whole at its final name, so it is queued for publishing.
        {"1032 beside a share task that waits to be published", TASK_KIND_SHARE, Add::ByMetafile,
         Reach::Postponed},
        {"1031 beside a share task, the database held at the open", TASK_KIND_SHARE, Add::ByHash,
         Reach::HeldAtOpen},
        {"1032 of a metafile named as a share task's key, the database held at the open", TASK_KIND_SHARE,
         Add::ByMetafile, Reach::HeldAtOpen},
        {"1026 beside a share task, the database held at the open", TASK_KIND_SHARE, Add::ByPath,
         Reach::HeldAtOpen},
    };
    platform::MakeFolder(SeedDir());
    ASSERT_TRUE(GetTaskAdder().OpenDatabase());
    std::uint32_t seed = 0;
    for (const auto& [name, storedKind, add, reach] : cases) {
        SCOPED_TRACE(name);
        const std::string folder = test::NewFolder();
        const Bytes content = test::Noise(2 * 32768, ++seed);
        test::Metafile metafile(content);
        std::string storedPath = folder + "in\\e.mp4";
        std::string key = KeyOfDataPath(storedPath);
        if (storedKind == TASK_KIND_UPLOAD) {
            metafile.announce = test::Metafile::kOtherTracker;
            test::PutFile(storedPath, reach == Reach::Postponed ? test::Noise(3 * 32768, seed) : content);
        } else if (storedKind == TASK_KIND_SHARE) {
            test::PutFile(reach == Reach::Postponed ? storedPath : PartialPathOf(storedPath), content);
            test::PutFile(ProgressFilePath(key), test::Hex("0000010000000000 80 0080000000000000"));
        } else {
            metafile.announce = test::Metafile::kOtherTracker;
            metafile.name = "one.mp4";
            storedPath = folder + "movie.torrent";
            key = "movie";
        }
        const std::string metafilePath = StoredMetafilePath(key);
        test::PutFile(metafilePath, AsBytes(metafile.Text()));
        ASSERT_EQ(
            GetDbTaskConfig().AddTask({.path = storedPath, .hash = metafile.Hash(), .type = storedKind}), 0);
        const std::vector<std::string> rowFiles = {metafilePath, ProgressFilePath(key),
                                                   PartialPathOf(storedPath), storedPath};
        std::vector<std::optional<Bytes>> before;
        for (const std::string& file : rowFiles) {
            before.push_back(platform::ReadWholeFile(file));
        }
        // The row's task may write its own progress file once it is made.
        const auto filesStay = [&] {
            for (std::size_t index = 0; index < rowFiles.size(); ++index) {
                EXPECT_TRUE(!before[index] || platform::PathExists(rowFiles[index])) << rowFiles[index];
            }
            EXPECT_TRUE(platform::ReadWholeFile(metafilePath) == before[0]) << metafilePath;
        };

        // The asked path is the stored one with a '_' for its last backslash.
        const std::string asked = folder + "in_e.mp4";
        test::Metafile other(test::Noise(3 * 32768, seed + 100));
        other.announce = test::Metafile::kOtherTracker;
        other.name = "two.mp4";
        const std::string otherMetafile = test::NewFolder() + key + ".torrent";
        test::PutFile(otherMetafile, AsBytes(other.Text()));
        if (add == Add::ByPath) {
            test::PutFile(asked, test::Noise(5000, 9));
        }
        const InfoHash askedHash{Sha1(AsBytes("another task at " + asked))};
        const auto addAsked = [&] {
            switch (add) {
                case Add::ByHash:
                    return GetTaskAdder().AddTaskByHash(askedHash, asked);
                case Add::ByMetafile:
                    return GetTaskAdder().AddTaskFromTorrent(otherMetafile, folder + "dl\\").result ==
                           AddTorrentResult::Added;
                case Add::ByPath:
                    return GetTaskAdder().AddUploadTaskByPath(asked).has_value();
            }
            return true;
        };

        // The console's adds are answered from when the database opens, before the load begins, and
        // then while the load has yet to reach any row.
        GetDbTaskConfig().Close();
        if (reach == Reach::HeldAtOpen) {
            ExclusiveHold hold;
            ASSERT_TRUE(GetTaskAdder().OpenDatabase());
            EXPECT_FALSE(addAsked()) << "while the database is held";
            filesStay();
        } else {
            ASSERT_TRUE(GetTaskAdder().OpenDatabase());
        }
        EXPECT_FALSE(addAsked()) << "before the load";
        filesStay();
        std::optional<bool> duringLoad;
        ASSERT_TRUE(GetTaskAdder().LoadTasksFromDb([&] {
            if (!duringLoad) {
                duringLoad = addAsked();
                filesStay();
                return reach == Reach::Stopped;
            }
            return false;
        }));
        EXPECT_EQ(duringLoad, false);
        const bool made = reach == Reach::Made || reach == Reach::HeldAtOpen;
        EXPECT_EQ(GetTaskMgr().HasTask(metafile.Hash()), made);
        EXPECT_EQ(GetDbTaskConfig().HasRow(metafile.Hash()), true);
        filesStay();
        EXPECT_FALSE(addAsked()) << "after the load";
        filesStay();
        EXPECT_EQ(GetTaskMgr().HasTask(metafile.Hash()), made);
    }
}

// While another program holds the database so that not even a read gets in, the load waits: its rows are
// made once the file is let go, and a stop meanwhile leaves every row for the next start.
TEST_F(TaskReload, TheLoadWaitsForADatabaseThatAnotherProgramHolds) {
    const struct {
        const char* name;
        bool stop;
    } cases[] = {{"let go during the load", false}, {"a stop during the load", true}};
    platform::MakeFolder(SeedDir());
    for (const auto& [name, stop] : cases) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(GetTaskAdder().OpenDatabase());
        const InfoHash hash{Sha1(AsBytes(std::string("stored before the start, ") + name))};
        ASSERT_EQ(GetDbTaskConfig().AddTask(
                      {.path = test::NewFolder() + "stored.mp4", .hash = hash, .type = TASK_KIND_SHARE}),
                  0);
        GetDbTaskConfig().Close();
        ExclusiveHold hold;
        ASSERT_TRUE(GetTaskAdder().OpenDatabase());
        int asked = 0;
        EXPECT_TRUE(GetTaskAdder().LoadTasksFromDb([&] {
            if (++asked == 1 && !stop) {
                hold.LetGo();
            }
            return stop;
        }));
        EXPECT_GE(asked, 1);
        EXPECT_EQ(GetTaskMgr().HasTask(hash), !stop);
        hold.LetGo();
        EXPECT_EQ(GetDbTaskConfig().HasRow(hash), true);
        GetTaskMgr().DeleteTask(hash);
        GetDbTaskConfig().DeleteTask(hash);
        GetDbTaskConfig().Close();
    }
}

// A new download writes at its data files' partial names; another name of a task's file there, a link
// or a second name, would have it written over. A task of this run knows its own files.
TEST_F(TaskReload, ADownloadIsRefusedWhereItsDataIsAnotherNameOfATasksFile) {
    platform::MakeFolder(SeedDir());
    ASSERT_TRUE(GetTaskAdder().OpenDatabase());
    std::vector<std::pair<const char*, bool>> cases = {{"x.mp4", false}, {"x.mp4.!mv", false}};
#ifndef _WIN32  // Wine makes no symbolic link to a file.
    cases.insert(cases.end(), {{"x.mp4", true}, {"x.mp4.!mv", true}});
#endif
    int metafiles = 0;
    for (const auto& [name, symbolic] : cases) {
        SCOPED_TRACE(std::string(name) + (symbolic ? " symbolic" : " hard"));
        const std::string published = test::NewFolder() + "pub.mp4";
        const std::string content = "a published file of this run, in " + published;
        ASSERT_TRUE(platform::WriteWholeFile(published, AsBytes(content)));
        ASSERT_TRUE(GetTaskAdder().AddUploadTaskByPath(published + "|an ad").has_value());

        const std::string folder = test::NewFolder();
        if (symbolic) {
            std::filesystem::create_symlink(platform::NativePath(published),
                                            platform::NativePath(folder + name));
        } else {
            std::filesystem::create_hard_link(platform::NativePath(published),
                                              platform::NativePath(folder + name));
        }
        test::Metafile metafile(AsBytes("a longer file that a peer has, to be written at x.mp4 " + folder));
        metafile.announce = test::Metafile::kOtherTracker;
        metafile.name = "x.mp4";
        const std::string metafilePath = test::NewFolder() + "new" + std::to_string(++metafiles) + ".torrent";
        ASSERT_TRUE(platform::WriteWholeFile(metafilePath, AsBytes(metafile.Text())));

        EXPECT_EQ(GetTaskAdder().AddTaskFromTorrent(metafilePath, folder).result,
                  AddTorrentResult::NotCreated);
        EXPECT_FALSE(GetTaskMgr().HasTask(metafile.Hash()));
        EXPECT_EQ(GetDbTaskConfig().HasRow(metafile.Hash()), false);
        EXPECT_EQ(platform::ReadWholeFile(published), ToBytes(AsBytes(content)));
    }
}

#ifndef _WIN32  // Wine cannot make a link to a folder.
enum class Add { ByHash, ByMetafile };

// A task registered by an add, beside which a second add is answered and stored, or refused.
class AddBesideATask : public TaskReload {
protected:
    void SetUp() override {
        TaskReload::SetUp();
        platform::MakeFolder(SeedDir());
        ASSERT_TRUE(GetTaskAdder().OpenDatabase());
    }

    // A metafile of a file of that name, whose content the text makes its own.
    std::pair<std::string, InfoHash> WriteMetafile(const std::string& name, const std::string& content) {
        test::Metafile metafile(AsBytes(content));
        metafile.announce = test::Metafile::kOtherTracker;
        metafile.name = name;
        const std::string path = test::NewFolder() + "m" + std::to_string(++metafiles_) + ".torrent";
        EXPECT_TRUE(platform::WriteWholeFile(path, AsBytes(metafile.Text())));
        return {path, metafile.Hash()};
    }

    // A share task of that file, as a 1026 adds it, or a download of it into the folder.
    void Register(bool share, const std::string& folder, const std::string& name) {
        if (share) {
            ASSERT_TRUE(GetTaskAdder().AddTaskByHash(InfoHash{Sha1(AsBytes(folder))}, folder + name));
        } else {
            const auto [path, hash] = WriteMetafile(name, "the registered download in " + folder);
            ASSERT_EQ(GetTaskAdder().AddTaskFromTorrent(path, folder).result, AddTorrentResult::Added);
        }
    }

    // An add of another file of the asked name into the folder: listed and stored, or neither.
    void ExpectAdd(Add add, const std::string& folder, const std::string& asked, bool added) {
        InfoHash hash{Sha1(AsBytes(folder + asked))};
        if (add == Add::ByHash) {
            EXPECT_EQ(GetTaskAdder().AddTaskByHash(hash, folder + asked), added);
        } else {
            const auto made = WriteMetafile(asked, "another file of that name, for " + folder);
            hash = made.second;
            EXPECT_EQ(GetTaskAdder().AddTaskFromTorrent(made.first, folder).result,
                      added ? AddTorrentResult::Added : AddTorrentResult::NotCreated);
        }
        EXPECT_EQ(GetTaskMgr().HasTask(hash), added);
        EXPECT_EQ(GetDbTaskConfig().HasRow(hash), added);
    }

private:
    // The tasks of the earlier tests stay in the process's task list, so no metafile key comes twice.
    inline static int metafiles_ = 0;
};

// A registered task that has written nothing yet has no file whose identity could be compared, but its
// folder has one: an add into another name of that folder would have the two tasks share a partial name.
TEST_F(AddBesideATask, AnAddThroughALinkToATasksFolderIsRefusedBeforeTheTaskHasWritten) {
    const struct {
        // The registered task: a download of this name from a metafile, or a share task at it.
        const char* registered;
        bool share;
        Add add;
        const char* asked;
        bool added;
        // The registered task's folder is not made yet, so the link leads nowhere and where it will lead
        // cannot be checked, whatever the name.
        bool missing = false;
    } cases[] = {
        {"x.mp4", false, Add::ByMetafile, "x.mp4", false},
        {"x.mp4", false, Add::ByMetafile, "X.MP4", false},
        {"x.mp4", false, Add::ByHash, "x.mp4", false},
        {"w.mp4", true, Add::ByMetafile, "w.mp4", false},
        {"w.mp4", true, Add::ByHash, "w.mp4", false},
        {"x.mp4", false, Add::ByMetafile, "y.mp4", true},
        {"x.mp4", false, Add::ByHash, "y.mp4", true},
        {"x.mp4", false, Add::ByMetafile, "x.mp4", false, true},
        {"x.mp4", false, Add::ByHash, "x.mp4", false, true},
        {"w.mp4", true, Add::ByMetafile, "w.mp4", false, true},
        {"x.mp4", false, Add::ByMetafile, "y.mp4", false, true},
        {"x.mp4", false, Add::ByHash, "y.mp4", false, true},
    };
    for (const auto& [registered, share, add, asked, added, missing] : cases) {
        SCOPED_TRACE(std::string(registered) + (share ? " shared, " : " downloaded, ") + asked +
                     (add == Add::ByMetafile ? " 1032" : " 1026") +
                     (missing ? " into a missing folder" : ""));
        const std::string folder = test::NewFolder() + (missing ? "missing\\" : "");
        const std::string link = folder.substr(0, folder.size() - 1) + " link\\";
        std::filesystem::create_directory_symlink(platform::NativePath(folder),
                                                  platform::NativePath(link.substr(0, link.size() - 1)));
        ASSERT_NO_FATAL_FAILURE(Register(share, folder, registered));
        ASSERT_TRUE(platform::IsMissing(PartialPathOf(folder + registered)));
        ASSERT_EQ(platform::IsFolder(folder), !missing);
        ExpectAdd(add, link, asked, added);
    }
}

// A registered task's folder that became a link to nothing leads, once its target is made, wherever the
// link says; a file of that task's file's name added there would then be that task's file too. An add
// into a folder that is there cannot be that place.
TEST_F(AddBesideATask, AnAddOfATasksFileNameIsRefusedWhileThatTasksFolderIsALinkToNothing) {
    const struct {
        bool share;
        Add add;
        const char* asked;
        // Into the link's target, or through a second link to it.
        bool throughLink;
        bool added;
        // Into a folder of its own that is there.
        bool elsewhere = false;
    } cases[] = {
        {false, Add::ByMetafile, "x.mp4", false, false}, {false, Add::ByHash, "X.MP4", false, false},
        {true, Add::ByMetafile, "x.mp4", false, false},  {true, Add::ByHash, "x.mp4", false, false},
        {false, Add::ByMetafile, "x.mp4", true, false},  {false, Add::ByMetafile, "y.mp4", false, true},
        {true, Add::ByHash, "y.mp4", false, true},       {false, Add::ByMetafile, "x.mp4", false, true, true},
    };
    const auto link = [](const std::string& from, const std::string& to) {
        std::filesystem::create_directory_symlink(platform::NativePath(to.substr(0, to.size() - 1)),
                                                  platform::NativePath(from.substr(0, from.size() - 1)));
    };
    for (const auto& [share, add, asked, throughLink, added, elsewhere] : cases) {
        SCOPED_TRACE(std::string(share ? "shared, " : "downloaded, ") + asked +
                     (add == Add::ByMetafile ? " 1032" : " 1026") + (throughLink ? " through a link" : "") +
                     (elsewhere ? " elsewhere" : ""));
        const std::string root = test::NewFolder();
        const std::string registeredFolder = root + "alias\\";
        ASSERT_TRUE(platform::MakeFolder(registeredFolder));
        ASSERT_NO_FATAL_FAILURE(Register(share, registeredFolder, "x.mp4"));
        // After the add, the folder is replaced by a link to a folder that is not there.
        ASSERT_TRUE(platform::RemoveEmptyFolder(registeredFolder));
        link(registeredFolder, root + "a\\");
        ASSERT_TRUE(platform::LeadsNowhere(root + "alias"));
        std::string folder = root + "a\\";
        if (throughLink) {
            folder = root + "other\\";
            link(folder, root + "a\\");
        }
        if (elsewhere) {
            folder = test::NewFolder();
        }

        ExpectAdd(add, folder, asked, added);
    }
}
#endif

}  // namespace
}  // namespace vantrel
