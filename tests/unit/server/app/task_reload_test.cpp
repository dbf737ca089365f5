// The start loads the stored tasks after the admin port has opened, so the console may add some first.
#include <gtest/gtest.h>

#include "common/sha1.h"
#include "platform/file.h"
#include "server/admin/admin.h"
#include "server/task/task_db.h"
#include "server/task/task_mgr.h"
#include "server/util/paths.h"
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

}  // namespace
}  // namespace vantrel
