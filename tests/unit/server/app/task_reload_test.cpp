// The start loads the stored tasks after the admin port has opened, so the console may add some first.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/metainfo.h"
#include "common/sha1.h"
#include "platform/file.h"
#include "server/admin/admin.h"
#include "server/task/seed_files.h"
#include "server/task/task_db.h"
#include "server/task/task_mgr.h"
#include "server/util/paths.h"
#include "tests/unit/support/metafiles.h"
#include "tests/unit/support/support.h"

namespace vantrel {
namespace {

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
// stored metafile names.
TEST_F(TaskReload, AnAddByHashLeavesAloneTheFileThatAStoredRowNames) {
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
    };
    const Case cases[] = {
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
    };
    platform::MakeFolder(SeedDir());
    ASSERT_TRUE(GetTaskAdder().OpenDatabase());
    for (const Case& row : cases) {
        SCOPED_TRACE(row.stored);
        const std::string folder = test::NewFolder();
        const InfoHash stored{Sha1(AsBytes(row.stored))};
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
        if (row.secondName) {
            std::filesystem::create_hard_link(platform::NativePath(folder + row.file),
                                              platform::NativePath(folder + row.asked));
        }
        const InfoHash asked{Sha1(AsBytes(folder + row.asked))};

        EXPECT_EQ(GetTaskAdder().AddTaskByHash(asked, folder + row.asked), row.added);
        EXPECT_EQ(GetTaskMgr().HasTask(asked), row.added);
        EXPECT_TRUE(platform::PathExists(folder + row.file));
        EXPECT_TRUE(!row.secondName || platform::PathExists(folder + row.asked));
        EXPECT_EQ(GetDbTaskConfig().HasRow(stored), true);
    }
}

}  // namespace
}  // namespace vantrel
