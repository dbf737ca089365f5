// The task list in "fileList.dat", one row a task, from which the tasks are made again at every start.
// Any thread may call it. Its lock is the last that is taken.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "common/info_hash.h"
#include "common/task_records.h"

struct sqlite3;

namespace vantrel {

inline constexpr std::string_view kTaskDbFileName = "fileList.dat";

// Fields are named after their columns.
struct TaskDbRecord {
    std::string path;
    std::string metafile;
    std::string rcdes;
    InfoHash hash;
    std::int32_t ctime = 0;
    std::uint8_t uplimit = 0;
    std::uint8_t nplimit = 0;
    std::uint8_t srclimit = 0;
    TaskState state = TASK_STATE_RUNNING;
    TaskKind type = TASK_KIND_NONE;
    TaskFlags isverify = 0;

    bool operator==(const TaskDbRecord&) const = default;
};

class CDbTaskConfig {
public:
    CDbTaskConfig() = default;
    CDbTaskConfig(const CDbTaskConfig&) = delete;
    CDbTaskConfig& operator=(const CDbTaskConfig&) = delete;
    ~CDbTaskConfig() { Close(); }

    // A new file gets the table.
    bool Open(std::string_view path);
    // A batch's step that another program's hold keeps from committing is tried again until
    // `retryUntil`, and at least once; what is rolled back after that is named in the log.
    void Close(std::chrono::steady_clock::time_point retryUntil = {});
    bool IsOpen();

    // Each returns 0 or SQLite's result code, and logs a failure. All fail while the database is closed.
    int AddTask(const TaskDbRecord& record);
    int DeleteTask(const InfoHash& hash);
    // Turns the row of `old` into `record` in one statement, so that a kill leaves one of the two and
    // never neither nor both; without a row of `old`, `record` is added. It commits at once.
    int ReplaceTask(const InfoHash& old, const TaskDbRecord& record);
    // As DeleteTask, and inside a batch it commits the batch's step at once, so that files deleted after it
    // never belong to a row that a kill or a failed commit brings back.
    int DeleteTaskNow(const InfoHash& hash);
    int SetTaskState(const InfoHash& hash, TaskState state);
    int SetTaskUploadType(const InfoHash& hash);
    // The three limits, the state and the flags.
    int UpdateTaskLimits(const TaskDbRecord& record);
    int SetAllTasksPaused();
    // Commits a batch's step that another program's hold on the file has kept open after its batch
    // ended; 0 when there is none.
    int CommitHeldStep();
    // Whether a row has this hash; nothing when the file cannot be read.
    std::optional<bool> HasRow(const InfoHash& hash);
    // Whether the path of a row meets `matches`; nothing when the file cannot be read.
    std::optional<bool> HasRowWithPath(const std::function<bool(std::string_view path)>& matches);
    // The rows of one kind; nothing when the file cannot be read to its end.
    std::optional<std::vector<TaskDbRecord>> RowsOfKind(TaskKind type);
    // Appends the rows. A row without a valid hash is passed over. A read that does not reach the last row
    // (a file that another program holds, with a code that IsHeldByAnother knows, or a damaged page or a
    // failing drive) returns its failure, with the rows read before it appended.
    int LoadAllTasks(std::vector<TaskDbRecord>& records);
    // Whether a failure's code says that another program holds the file, so that a later try may pass.
    static bool IsHeldByAnother(int code);

    // Gathers the changes that its own thread makes during its life into a few commits, which spares a
    // wait for the disk on each. The changes of other threads never join them: each commits at once,
    // together with the batch's current step, so that it neither waits for the batch nor is undone by it.
    class Batch {
    public:
        explicit Batch(CDbTaskConfig& database);
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        ~Batch();

    private:
        CDbTaskConfig& database_;
    };

private:
    using Value = std::variant<int, std::string_view>;
    struct Outcome {
        int code = 0;
        std::string error;
    };
    // A batch's changes go into a transaction that belongs to its thread, committed in steps:
    //
    //   state         event                                          next
    //   Autocommit    a change of a thread inside a batch            Stepping, owned by that thread (begin)
    //   Autocommit    any other change                               Autocommit: it commits by itself
    //   Stepping      a change of the owner inside its batch         Stepping; a commit after kStepChanges
    //   Stepping      any other change, or the owner's DeleteTaskNow a commit of the step with the change
    //   Stepping      the owner's outermost batch ends               a commit
    //   Stepping      Close                                          Autocommit (commit, tried again while
    //                                                                held until its time is up, or rollback)
    //   Stepping      SQLite has ended the transaction on an error   Autocommit
    //
    // A commit that succeeds leads to Autocommit. One that fails because another program holds the file
    // leaves the step open, Stepping, for the next commit, and undoes only the change that came with it,
    // whose failure it is: the step's changes are neither lost nor applied after a newer change. Any
    // other failed commit is rolled back, which undoes the owner's changes of that step and nothing else.
    enum class Transaction { Autocommit, Stepping };

    // The caller holds the lock.
    Outcome Run(const char* statement, std::initializer_list<Value> values = {});
    // With `commitNow`, an open step is committed with the change, and a failed commit is its failure.
    // `what` names the change in the log line of a step that is lost.
    Outcome LockAndRun(std::string what, const char* statement, std::initializer_list<Value> values = {},
                       bool commitNow = false);
    int Delete(const InfoHash& hash, bool commitNow);
    bool IsInBatch(std::thread::id thread) const;
    // In a savepoint, so that a failed commit can undo the change alone.
    Outcome RunAndCommitWithStep(const char* statement, std::initializer_list<Value> values);
    enum class StepEnd { KeepWhenHeld, RollBackWhenHeld };
    // The commit's outcome; nothing to commit is a success.
    Outcome EndStep(StepEnd end);
    // Back to Autocommit; a `lost` step's changes are named in the log.
    void LeaveStep(bool lost);

    std::mutex mutex_;
    sqlite3* connection_ = nullptr;
    Transaction transaction_ = Transaction::Autocommit;
    std::thread::id stepOwner_;
    int stepChanges_ = 0;
    // What the open step holds, for the log line that a lost step leaves: the first few by name.
    std::vector<std::string> stepNames_;
    std::size_t stepUnnamed_ = 0;
    // One entry for each batch that is alive, so a thread that nests batches appears more than once.
    std::vector<std::thread::id> batchThreads_;
};

CDbTaskConfig& GetDbTaskConfig();

}  // namespace vantrel
