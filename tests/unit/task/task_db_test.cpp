#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/util/log.h"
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
// meantime had been committed by itself, and the batch's last step is committed once the reader lets go.
TEST_F(TaskDb, AFailedCommitOfABatchUndoesOnlyTheBatchsOwnLastChanges) {
    const TaskDbRecord committedStep = RowNamed(1);
    const TaskDbRecord otherThreads = RowNamed(2);
    const TaskDbRecord lastStep = RowNamed(3);
    std::optional<DatabaseReader> reader;
    {
        const CDbTaskConfig::Batch batch(database_);
        EXPECT_EQ(database_.AddTask(committedStep), 0);
        std::thread([&] { EXPECT_EQ(database_.AddTask(otherThreads), 0); }).join();
        EXPECT_EQ(database_.AddTask(lastStep), 0);
        reader.emplace();
    }
    reader.reset();
    EXPECT_EQ(Rows(), (std::vector{committedStep, otherThreads, lastStep}));

    // Nothing of the batch is left open to swallow what comes next.
    database_.Close();
    ASSERT_TRUE(database_.Open(ProgramDir() + "fileList.dat"));
    EXPECT_EQ(Rows(), (std::vector{committedStep, otherThreads, lastStep}));
}

// At each point where a batch's step is committed, a reader holds the file past the busy time. The
// step's changes are never lost: they are committed with the next commit once the reader lets go, and
// come before any newer change. A change whose own result is that commit fails, and is not applied later.
TEST_F(TaskDb, AStepThatAHeldFileKeepsFromCommittingIsCommittedLaterAndNeverLost) {
    const TaskDbRecord stored = RowNamed(1);
    const TaskDbRecord stepped = RowNamed(2);
    TaskDbRecord paused = stepped;
    paused.state = TASK_STATE_PAUSED;
    // The change after the batch sets the state back, which the step must not overwrite.
    const TaskDbRecord& newer = stepped;
    const auto inOtherThread = [](const std::function<int()>& change) {
        int code = 0;
        std::thread([&] { code = change(); }).join();
        return code;
    };
    using Change = std::function<int(CDbTaskConfig&)>;
    struct Case {
        const char* heldAt;
        // Inside the batch while the reader holds; none leaves the batch's end to meet the reader.
        Change heldChange;
        // After the batch, with the reader gone.
        Change laterChange;
        std::vector<TaskDbRecord> rows;
    };
    const std::vector<Case> cases{
        {"the batch's end",
         nullptr,
         [&](CDbTaskConfig& db) {
             return inOtherThread([&] { return db.SetTaskState(stepped.hash, TASK_STATE_RUNNING); });
         },
         {stored, newer}},
        {"another thread's change",
         [&](CDbTaskConfig& db) { return inOtherThread([&] { return db.AddTask(RowNamed(3)); }); },
         [](CDbTaskConfig& db) { return db.CommitHeldStep(); },
         {stored, paused}},
        {"the owner's immediate deletion",
         [&](CDbTaskConfig& db) { return db.DeleteTaskNow(stored.hash); },
         [](CDbTaskConfig& db) { return db.CommitHeldStep(); },
         {stored, paused}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.heldAt);
        const std::string path = NewFolder() + "fileList.dat";
        CDbTaskConfig db;
        ASSERT_TRUE(db.Open(path));
        ASSERT_EQ(db.AddTask(stored), 0);
        std::optional<DatabaseReader> reader;
        {
            const CDbTaskConfig::Batch batch(db);
            ASSERT_EQ(db.AddTask(stepped), 0);
            ASSERT_EQ(db.SetTaskState(stepped.hash, TASK_STATE_PAUSED), 0);
            reader.emplace(path);
            if (test.heldChange) {
                EXPECT_NE(test.heldChange(db), 0);
                reader.reset();
            }
        }
        reader.reset();
        EXPECT_EQ(test.laterChange(db), 0);
        db.Close();
        ASSERT_TRUE(db.Open(path));
        std::vector<TaskDbRecord> rows;
        EXPECT_EQ(db.LoadAllTasks(rows), 0);
        EXPECT_EQ(rows, test.rows);
    }
}

// Counts the log lines that hold a text, and lets a test wait for the next one.
class LogWatch {
public:
    explicit LogWatch(std::string text) : text_(std::move(text)) {
        SetLogSink([this](std::string_view line) {
            const std::lock_guard lock(mutex_);
            lines_.emplace_back(line);
            if (line.find(text_) != std::string_view::npos) {
                ++count_;
                changed_.notify_all();
            }
        });
    }
    LogWatch(const LogWatch&) = delete;
    LogWatch& operator=(const LogWatch&) = delete;
    ~LogWatch() { SetLogSink(nullptr); }

    // True once `count` lines hold the text; false when `done` comes first.
    bool WaitFor(int count, const std::function<bool()>& done) {
        std::unique_lock lock(mutex_);
        while (count_ < count) {
            if (done()) {
                return false;
            }
            changed_.wait_for(lock, std::chrono::milliseconds(50));
        }
        return true;
    }
    std::vector<std::string> Lines() {
        const std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    const std::string text_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    int count_ = 0;
};

// The stop closes the database while a reader holds the file and a batch's step waits for its commit.
// While the stop's time lasts, the step is tried again and committed once the reader lets go; when the
// time is up, it is rolled back and the log names each change that was not stored.
TEST_F(TaskDb, CloseTriesAHeldStepAgainUntilItsTimeIsUpAndNamesWhatItLoses) {
    const TaskDbRecord stored = RowNamed(1);
    TaskDbRecord paused = stored;
    paused.state = TASK_STATE_PAUSED;
    struct Case {
        const char* name;
        std::chrono::seconds retry;
        std::vector<TaskDbRecord> rows;
        bool named;
    };
    const Case cases[] = {
        {"time left", std::chrono::seconds(120), {paused}, false},
        {"no time left", std::chrono::seconds(0), {stored}, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string path = NewFolder() + "fileList.dat";
        CDbTaskConfig db;
        ASSERT_TRUE(db.Open(path));
        ASSERT_EQ(db.AddTask(stored), 0);
        LogWatch postponed("[Commit], Postponed");
        std::optional<DatabaseReader> reader;
        {
            const CDbTaskConfig::Batch batch(db);
            ASSERT_EQ(db.SetTaskState(stored.hash, TASK_STATE_PAUSED), 0);
            reader.emplace(path);
        }
        ASSERT_TRUE(postponed.WaitFor(1, [] { return false; }));
        std::atomic<bool> closed = false;
        std::thread closing([&] {
            db.Close(std::chrono::steady_clock::now() + test.retry);
            closed = true;
        });
        // Once the stop has met the reader, the reader lets go.
        postponed.WaitFor(2, [&] { return closed.load(); });
        reader.reset();
        closing.join();

        const std::string lost = "Not stored: the state of " + HashToHex(stored.hash);
        const std::vector<std::string> lines = postponed.Lines();
        EXPECT_EQ(
            std::ranges::any_of(lines, [&](const std::string& line) { return line.find(lost) != line.npos; }),
            test.named);
        ASSERT_TRUE(db.Open(path));
        std::vector<TaskDbRecord> rows;
        EXPECT_EQ(db.LoadAllTasks(rows), 0);
        EXPECT_EQ(rows, test.rows);
    }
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

// A page damaged after the open ends the read: the rows before it come back, and the read fails, so
// that nobody takes them for all the rows.
TEST_F(TaskDb, AReadThatEndsOnADamagedPageFailsWithTheRowsBeforeIt) {
    std::vector<TaskDbRecord> stored;
    for (std::uint8_t index = 1; index <= 60; ++index) {
        TaskDbRecord record = RowNamed(index);
        record.path = "E:\\down\\" + std::string(200, static_cast<char>('a' + index % 26));
        ASSERT_EQ(database_.AddTask(record), 0);
        stored.push_back(record);
    }
    database_.Close();
    const std::string path = ProgramDir() + "fileList.dat";
    std::optional<Bytes> content = platform::ReadWholeFile(path);
    ASSERT_TRUE(content);
    constexpr std::size_t kPage = 4096;
    ASSERT_GT(content->size(), 4 * kPage);
    // The last page holds the last rows added.
    std::fill(content->end() - kPage, content->end(), std::byte{0});
    PutFile(path, *content);

    ASSERT_TRUE(database_.Open(path));
    std::vector<TaskDbRecord> rows;
    EXPECT_NE(database_.LoadAllTasks(rows), 0);
    ASSERT_FALSE(rows.empty());
    ASSERT_LT(rows.size(), stored.size());
    EXPECT_TRUE(std::equal(rows.begin(), rows.end(), stored.begin()));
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
