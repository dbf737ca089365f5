#include <sqlite3.h>

#include <thread>

#include "server/util/paths.h"
#include "tests/unit/task/engine_fixture.h"

namespace vantrel::test {
namespace {

using TaskDb = EngineTest;

TEST_F(TaskDb, KeepsRowsByteForByteAndChangesOnlyTheOneNamed) {
    TaskDbRecord first{.path = Gbk("D:\\誠'); drop table fileObj;--"),
                       .metafile = std::string(3000, 'm'),
                       .rcdes = std::string("a\0b", 3),
                       .hash = metafile_.Hash(),
                       .ctime = -5,
                       .uplimit = 255,
                       .type = TASK_KIND_SHARE};
    const TaskDbRecord second{.type = TASK_KIND_DOWNLOAD};
    EXPECT_EQ(database_.AddTask(first), 0);
    EXPECT_EQ(database_.AddTask(second), 0);
    EXPECT_EQ(database_.AddTask({.path = "other", .hash = first.hash}), SQLITE_CONSTRAINT);

    first.nplimit = 7;
    first.isverify = 3;
    database_.UpdateTaskLimits(first);
    database_.SetTaskState(first.hash, first.state = TASK_STATE_PAUSED);
    database_.SetTaskUploadType(first.hash);
    first.type = TASK_KIND_UPLOAD;
    database_.Close();
    EXPECT_NE(database_.DeleteTask(first.hash), 0);
    ASSERT_TRUE(database_.Open(ProgramDir() + "fileList.dat"));
    EXPECT_EQ(Rows(), (std::vector{first, second}));

    database_.DeleteTask(first.hash);
    database_.SetAllTasksPaused();
    EXPECT_EQ(Rows(), (std::vector<TaskDbRecord>{{.state = TASK_STATE_PAUSED, .type = TASK_KIND_DOWNLOAD}}));
}

TaskDbRecord RowNamed(std::uint8_t first) {
    TaskDbRecord record{.type = TASK_KIND_SHARE};
    record.hash.bytes[0] = std::byte{first};
    return record;
}

// The batch's last commit finds the file held by a reader and fails; what another thread wrote in the
// meantime had been committed by itself, and only the batch's own last step is lost.
TEST_F(TaskDb, AFailedCommitOfABatchUndoesOnlyTheBatchsOwnLastChanges) {
    const TaskDbRecord committedStep = RowNamed(1);
    const TaskDbRecord otherThreads = RowNamed(2);
    const TaskDbRecord lastStep = RowNamed(3);
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open(platform::NativePath(ProgramDir() + "fileList.dat").c_str(), &reader), SQLITE_OK);
    {
        const CDbTaskConfig::Batch batch(database_);
        EXPECT_EQ(database_.AddTask(committedStep), 0);
        std::thread([&] { EXPECT_EQ(database_.AddTask(otherThreads), 0); }).join();
        EXPECT_EQ(database_.AddTask(lastStep), 0);
        ASSERT_EQ(sqlite3_exec(reader, "begin; select count(*) from fileObj;", nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }
    sqlite3_exec(reader, "rollback;", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
    EXPECT_EQ(Rows(), (std::vector{committedStep, otherThreads}));

    // Nothing of the batch is left open to swallow what comes next.
    database_.Close();
    ASSERT_TRUE(database_.Open(ProgramDir() + "fileList.dat"));
    EXPECT_EQ(Rows(), (std::vector{committedStep, otherThreads}));
}

TEST_F(TaskDb, TakesNullAsEmptyAndSkipsABadHash) {
    sqlite3* other = nullptr;
    sqlite3_open(platform::NativePath(ProgramDir() + "fileList.dat").c_str(), &other);
    const std::string insert =
        "insert into fileObj(hash) values(null),('12'),('" + std::string(40, 'F') + "')";
    EXPECT_EQ(sqlite3_exec(other, insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    ASSERT_EQ(Rows().size(), 1U);
    EXPECT_EQ(Rows()[0].path, "");
}

TEST_F(TaskDb, AnEmptyFileGetsTheTableAndADamagedOneIsLeftAsItIs) {
    for (const std::string& content : {std::string(), std::string(5000, 'x')}) {
        const std::string path = NewFolder() + Gbk("誠.dat");
        PutFile(path, content);
        CDbTaskConfig database;
        std::vector<TaskDbRecord> rows;
        EXPECT_EQ(database.Open(path) && database.LoadAllTasks(rows) == 0, content.empty());
        EXPECT_EQ(FileText(path) == content, !content.empty());
    }
}

}  // namespace
}  // namespace vantrel::test
