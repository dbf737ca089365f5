/*
 * Stores task records as rows of one SQLite table, over a single connection guarded by one mutex.
 * Changes go through LockAndRun, which decides whether a statement commits by itself, joins the
 * open transaction of the calling thread's batch, or is committed together with another thread's
 * open step. Reads prepare their own statement under the same lock and connection, so they also
 * see changes that a step has not committed yet. Open must succeed first; without a connection,
 * reads and changes report a failure. The mutex is not recursive, so the public methods take it
 * and the private helpers from Run to LeaveStep rely on it being held, except LockAndRun and
 * Delete, which are called without it.
 */
#include "server/task/task_db.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "platform/file.h"
#include "server/util/log.h"

namespace vantrel {
namespace {

// The column order is a contract: AddTask inserts eleven values by position, and ReadRow picks the
// columns of a "select *" by index, hash at 0 to rcdes at 10. The primary key makes a second
// insert of the same hash fail instead of giving two rows.
constexpr const char* kCreateTable =
    "create table fileObj (hash varchar(41) PRIMARY KEY,ctime int,uplimit int,nplimit int,srclimit int,"
    "state int,type int,isverify int,metafile varchar(512),path varchar(512),rcdes varchar(512));";

// A backup program or a database viewer may hold the file for a moment.
constexpr int kBusyTimeoutMs = 2000;

using Statement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

// Null when it cannot be prepared.
Statement Prepare(sqlite3* connection, const char* text) {
    sqlite3_stmt* statement = nullptr;
    // On failure SQLite leaves the pointer null, which callers test. No tail pointer is asked for,
    // so only the first statement of a text would be compiled; each text must hold one.
    sqlite3_prepare_v2(connection, text, -1, &statement, nullptr);
    return {statement, &sqlite3_finalize};
}

// The texts are GBK, not UTF-8; SQLite passes them through as long as nobody asks for UTF-16.
std::string TextColumn(sqlite3_stmt* row, int column) {
    // The pointer belongs to SQLite and lasts only until the next step or finalize, hence the
    // copy. The blob is fetched before its size, since a conversion in between could change
    // either. A NULL column and an empty one both become an empty string.
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(row, column));
    return bytes == nullptr ? std::string() : std::string(bytes, sqlite3_column_bytes(row, column));
}

// Expects a row of "select *" on the table above. Only an unreadable hash rejects the row.
std::optional<TaskDbRecord> ReadRow(sqlite3_stmt* row) {
    const std::optional<InfoHash> hash = HexToHash(TextColumn(row, 0));
    if (!hash) {
        return std::nullopt;
    }
    // Keeps the low eight bits of the stored integer: 200 stays 200, while 300 would become 44.
    const auto byte = [row](int column) {
        return static_cast<std::uint8_t>(sqlite3_column_int(row, column));
    };
    // Designated initializers must follow the order of the struct's members, which differs from
    // that of the columns; the indexes, not the position here, tie each field to its column.
    return TaskDbRecord{.path = TextColumn(row, 9),
                        .metafile = TextColumn(row, 8),
                        .rcdes = TextColumn(row, 10),
                        .hash = *hash,
                        .ctime = sqlite3_column_int(row, 1),
                        .uplimit = byte(2),
                        .nplimit = byte(3),
                        .srclimit = byte(4),
                        .state = TaskState{byte(5)},
                        .type = TaskKind{byte(6)},
                        .isverify = byte(7)};
}

void LogReadFailure(const char* error) {
    LogMessage(LOG_ERROR, "____DB____[Get File-Task], Failed!!!ErrMsg:%s\n", error);
}

constexpr const char* kClosedError = "the database is closed";

// A read's statement; none, with the failure logged, when the database is closed or the text is refused.
Statement PrepareRead(sqlite3* connection, const char* text) {
    if (connection == nullptr) {
        LogReadFailure(kClosedError);
        return Statement(nullptr, &sqlite3_finalize);
    }
    Statement statement = Prepare(connection, text);
    if (!statement) {
        LogReadFailure(sqlite3_errmsg(connection));
    }
    return statement;
}

// What a kill in the middle of a batch can cost it; a reload of thousands of rows still commits rarely.
constexpr int kStepChanges = 256;

// The changes that the log line of a lost step names; the rest are counted.
constexpr std::size_t kNamedStepChanges = 32;

}  // namespace

// An object that is already open refuses a second Open and keeps its present connection.
bool CDbTaskConfig::Open(std::string_view path) {
    const std::lock_guard lock(mutex_);
    const std::string nativePath = platform::NativePath(path);
    if (connection_ != nullptr || nativePath.empty()) {
        return false;
    }
    // SQLite usually hands out a connection even when opening fails, so the failure path below has
    // to close it.
    bool ok = sqlite3_open_v2(nativePath.c_str(), &connection_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                              nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_busy_timeout(connection_, kBusyTimeoutMs);
        // The first read undoes what a kill left half done; only then does the size tell a new file.
        Run("pragma schema_version;");
        // A size of 0, or one that cannot be read, leads to creating the table. With any content
        // the table is taken to be there and the create is skipped, as it would fail on an
        // existing table.
        ok = platform::FileSize(path).value_or(0) > 0 || Run(kCreateTable).code == SQLITE_OK;
    }
    if (!ok) {
        // Clearing the member is what makes every later call see the database as closed and lets
        // Open be tried again.
        sqlite3_close(std::exchange(connection_, nullptr));
    }
    return ok;
}

// With the default `retryUntil`, the clock's epoch, the first try is normally also the last.
void CDbTaskConfig::Close(std::chrono::steady_clock::time_point retryUntil) {
    const std::lock_guard lock(mutex_);
    // Each try waits for the busy time, so the last one may end that much after `retryUntil`.
    while (transaction_ == Transaction::Stepping) {
        // The clock is read before the try, so there is at least one. The last try rolls a held
        // step back, which leaves Stepping and so ends the loop.
        const bool lastTry = std::chrono::steady_clock::now() >= retryUntil;
        EndStep(lastTry ? StepEnd::RollBackWhenHeld : StepEnd::KeepWhenHeld);
    }
    // No statement is still alive here: each is a local that is finalized before its method
    // releases the lock. Closing a null connection does nothing, so a repeated Close is harmless.
    sqlite3_close(std::exchange(connection_, nullptr));
}

bool CDbTaskConfig::IsOpen() {
    const std::lock_guard lock(mutex_);
    return connection_ != nullptr;
}

// Success inside a batch means that the row is in the open transaction, not that it is on the disk
// yet. A hash that already has a row gives a constraint error.
int CDbTaskConfig::AddTask(const TaskDbRecord& record) {
    const std::string hex = HashToHex(record.hash);
    const auto [code, error] =
        LockAndRun("the row of " + hex, "insert into fileObj values(?,?,?,?,?,?,?,?,?,?,?);",
                   {hex, record.ctime, record.uplimit, record.nplimit, record.srclimit, record.state,
                    record.type, record.isverify, record.metafile, record.path, record.rcdes});
    if (code == SQLITE_OK) {
        LogMessage(LOG_TRACE, "____DB____[Add Task], Hash:%s,Status: %d\n", hex.c_str(), record.state);
    } else {
        LogMessage(LOG_ERROR, "____DB____[Add Task], Failed!!Hash:%s,ErrMsg:%s\n", hex.c_str(),
                   error.c_str());
    }
    return code;
}

// The update and the check after it take the lock separately, because the mutex cannot be taken
// twice by one thread.
int CDbTaskConfig::ReplaceTask(const InfoHash& old, const TaskDbRecord& record) {
    const std::string oldHex = HashToHex(old);
    const std::string hex = HashToHex(record.hash);
    // The twelfth value is the old hash for the where clause, after the eleven new column values.
    // An update that matches no row still succeeds, so this code alone does not tell whether
    // anything changed. If another row already has the new hash, the primary key makes the update
    // fail and both rows stay.
    const auto [code, error] = LockAndRun(
        "the row of " + hex + " in place of " + oldHex,
        "update fileObj set hash=?,ctime=?,uplimit=?,nplimit=?,srclimit=?,state=?,type=?,isverify=?,"
        "metafile=?,path=?,rcdes=? where hash=?;",
        {hex, record.ctime, record.uplimit, record.nplimit, record.srclimit, record.state, record.type,
         record.isverify, record.metafile, record.path, record.rcdes, oldHex},
        true);
    if (code != SQLITE_OK) {
        LogMessage(LOG_ERROR, "____DB____[Replace Task], Failed!!Hash:%s,Old:%s,ErrMsg:%s\n", hex.c_str(),
                   oldHex.c_str(), error.c_str());
        return code;
    }
    // Without a row of the new hash there was no old one to change. When that cannot be read the
    // replacement counts as failed, though it may have been stored: the next start then makes its task.
    const std::optional<bool> stored = HasRow(record.hash);
    // Three cases: true falls through to success, false adds the record, and an unreadable table
    // becomes SQLITE_BUSY, which IsHeldByAnother takes as a reason to try later.
    if (stored != true) {
        return stored ? AddTask(record) : SQLITE_BUSY;
    }
    LogMessage(LOG_TRACE, "____DB____[Replace Task], Hash:%s,Old:%s\n", hex.c_str(), oldHex.c_str());
    return SQLITE_OK;
}

int CDbTaskConfig::DeleteTask(const InfoHash& hash) {
    return Delete(hash, false);
}

int CDbTaskConfig::DeleteTaskNow(const InfoHash& hash) {
    return Delete(hash, true);
}

// Deleting a hash without a row is a success, as the statement simply matches nothing.
int CDbTaskConfig::Delete(const InfoHash& hash, bool commitNow) {
    const std::string hex = HashToHex(hash);
    const auto [code, error] =
        LockAndRun("the deletion of " + hex, "delete from fileObj where hash=?;", {hex}, commitNow);
    if (code == SQLITE_OK) {
        LogMessage(LOG_TRACE, "____DB____[Delete Task], Hash:%s\n", hex.c_str());
    } else {
        LogMessage(LOG_ERROR, "____DB____[Delete Task],Failed! Hash:%s,ErrMsg:%s\n", hex.c_str(),
                   error.c_str());
    }
    return code;
}

// Values are bound in the order of the question marks, so the state comes before the hash. Success
// is not logged, and a hash without a row also counts as success.
int CDbTaskConfig::SetTaskState(const InfoHash& hash, TaskState state) {
    const std::string hex = HashToHex(hash);
    const auto [code, error] =
        LockAndRun("the state of " + hex, "update fileObj set state=? where hash=?;", {state, hex});
    if (code != SQLITE_OK) {
        LogMessage(LOG_ERROR, "____DB____[Set Task Status] Failed!!!Hash:%s,Status: %d,ErrMsg:%s\n",
                   hex.c_str(), state, error.c_str());
    }
    return code;
}

int CDbTaskConfig::SetTaskUploadType(const InfoHash& hash) {
    const std::string hex = HashToHex(hash);
    const auto [code, error] =
        LockAndRun("the kind of " + hex, "update fileObj set type=? where hash=?;", {TASK_KIND_UPLOAD, hex});
    if (code == SQLITE_OK) {
        LogMessage(LOG_TRACE, "____DB____SetStatus____Hash:%s,Type: %d\n", hex.c_str(), TASK_KIND_UPLOAD);
    } else {
        LogMessage(LOG_ERROR, "____DB____[Set Task Status] Failed!!!Hash:%s,Type: %d,ErrMsg:%s\n",
                   hex.c_str(), TASK_KIND_UPLOAD, error.c_str());
    }
    return code;
}

int CDbTaskConfig::UpdateTaskLimits(const TaskDbRecord& record) {
    const std::string hex = HashToHex(record.hash);
    const auto [code, error] =
        LockAndRun("the limits of " + hex,
                   "update fileObj set uplimit=?,nplimit=?,srclimit=?,state=?,isverify=? where hash=?;",
                   {record.uplimit, record.nplimit, record.srclimit, record.state, record.isverify, hex});
    if (code == SQLITE_OK) {
        LogMessage(LOG_TRACE, "____DB____[Update Task] Hash:%s,Status: %d\n", hex.c_str(), record.state);
    } else {
        LogMessage(LOG_ERROR, "____DB____[Update Task], Failed!!!Hash:%s,Status: %d,ErrMsg:%s\n", hex.c_str(),
                   record.state, error.c_str());
    }
    return code;
}

// Without a where clause one statement reaches all rows, and it counts as a single change towards
// kStepChanges.
int CDbTaskConfig::SetAllTasksPaused() {
    const auto [code, error] =
        LockAndRun("the pause of every task", "update fileObj set state=?;", {TASK_STATE_PAUSED});
    if (code == SQLITE_OK) {
        LogMessage(LOG_TRACE, "____DB____[Set Global Status], Status: %d\n", TASK_STATE_PAUSED);
    } else {
        LogMessage(LOG_ERROR, "____DB____[Set Global Status], Failed!!!Status: %d,ErrMsg:%s\n",
                   TASK_STATE_PAUSED, error.c_str());
    }
    return code;
}

std::optional<bool> CDbTaskConfig::HasRow(const InfoHash& hash) {
    const std::lock_guard lock(mutex_);
    const Statement select = PrepareRead(connection_, "select 1 from fileObj where hash=?;");
    if (!select) {
        return std::nullopt;
    }
    const std::string hex = HashToHex(hash);
    // The null destructor tells SQLite not to copy the text, so `hex` must stay alive and
    // unchanged until the step is done.
    sqlite3_bind_text64(select.get(), 1, hex.data(), hex.size(), nullptr, SQLITE_UTF8);
    const int step = sqlite3_step(select.get());
    if (step != SQLITE_ROW && step != SQLITE_DONE) {
        LogReadFailure(sqlite3_errmsg(connection_));
        return std::nullopt;
    }
    return step == SQLITE_ROW;
}

// `matches` runs with the lock held, so it must not call back into this object, or the thread
// would deadlock. The view it gets points to a temporary string and ends with the call.
std::optional<bool> CDbTaskConfig::HasRowWithPath(const std::function<bool(std::string_view path)>& matches) {
    const std::lock_guard lock(mutex_);
    const Statement select = PrepareRead(connection_, "select path from fileObj;");
    if (!select) {
        return std::nullopt;
    }
    int step = SQLITE_OK;
    while ((step = sqlite3_step(select.get())) == SQLITE_ROW) {
        if (matches(TextColumn(select.get(), 0))) {
            return true;
        }
    }
    // False is only returned after the last row was read; a read that broke off might have missed
    // a match.
    if (step != SQLITE_DONE) {
        LogReadFailure(sqlite3_errmsg(connection_));
        return std::nullopt;
    }
    return false;
}

std::optional<std::vector<TaskDbRecord>> CDbTaskConfig::RowsOfKind(TaskKind type) {
    const std::lock_guard lock(mutex_);
    const Statement select = PrepareRead(connection_, "select * from fileObj where type=?;");
    if (!select) {
        return std::nullopt;
    }
    sqlite3_bind_int(select.get(), 1, type);
    std::vector<TaskDbRecord> records;
    int step = SQLITE_OK;
    while ((step = sqlite3_step(select.get())) == SQLITE_ROW) {
        // Rows with an unreadable hash are left out without a log line, unlike in LoadAllTasks.
        if (std::optional<TaskDbRecord> record = ReadRow(select.get())) {
            records.push_back(std::move(*record));
        }
    }
    if (step != SQLITE_DONE) {
        LogReadFailure(sqlite3_errmsg(connection_));
        return std::nullopt;
    }
    return records;
}

// Plain codes are enough to compare, because Open does not turn on SQLite's extended result codes.
bool CDbTaskConfig::IsHeldByAnother(int code) {
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

int CDbTaskConfig::LoadAllTasks(std::vector<TaskDbRecord>& records) {
    const std::lock_guard lock(mutex_);
    if (connection_ == nullptr) {
        LogReadFailure(kClosedError);
        return SQLITE_MISUSE;
    }
    // Uses Prepare and not PrepareRead, since the caller needs the result code and not just the
    // fact of a failure.
    const Statement select = Prepare(connection_, "select * from fileObj;");
    if (!select) {
        const int code = sqlite3_errcode(connection_);
        LogReadFailure(sqlite3_errmsg(connection_));
        return code;
    }
    int step = SQLITE_OK;
    while ((step = sqlite3_step(select.get())) == SQLITE_ROW) {
        if (std::optional<TaskDbRecord> record = ReadRow(select.get())) {
            records.push_back(std::move(*record));
        } else {
            LogReadFailure("a row has no valid hash");
        }
    }
    // The rows after a held or damaged page are there all the same: a part read as the whole would leave
    // them without their keys, and adds would take their files for nobody's.
    if (step != SQLITE_DONE) {
        LogReadFailure(sqlite3_errmsg(connection_));
        return step;
    }
    LogMessage(LOG_TRACE, "____DB____[Get File-Task Count]: %zu\n", records.size());
    return SQLITE_OK;
}

// Runs one statement to its first result, which is enough for the changes and transaction commands
// used here. Text values are bound without a copy, so the strings behind the views must outlive
// the call.
CDbTaskConfig::Outcome CDbTaskConfig::Run(const char* statement, std::initializer_list<Value> values) {
    if (connection_ == nullptr) {
        return {SQLITE_MISUSE, kClosedError};
    }
    const Statement prepared = Prepare(connection_, statement);
    if (!prepared) {
        return {sqlite3_errcode(connection_), sqlite3_errmsg(connection_)};
    }
    int parameter = 0;
    for (const Value& value : values) {
        if (const auto* text = std::get_if<std::string_view>(&value)) {
            // SQLite numbers parameters from 1, so the counter is raised before its use.
            sqlite3_bind_text64(prepared.get(), ++parameter, text->data(), text->size(), nullptr,
                                SQLITE_UTF8);
        } else {
            sqlite3_bind_int(prepared.get(), ++parameter, std::get<int>(value));
        }
    }
    const int step = sqlite3_step(prepared.get());
    return step == SQLITE_DONE || step == SQLITE_ROW ? Outcome{} : Outcome{step, sqlite3_errmsg(connection_)};
}

CDbTaskConfig::Outcome CDbTaskConfig::LockAndRun(std::string what, const char* statement,
                                                 std::initializer_list<Value> values, bool commitNow) {
    const std::lock_guard lock(mutex_);
    const std::thread::id self = std::this_thread::get_id();
    // An open step is committed together with this change in three cases: another thread owns it,
    // the caller wants the commit now, or the owner's batches have ended but a held file kept the
    // step open. Only the owner's ordinary changes inside a batch pass on to the code below.
    if (transaction_ == Transaction::Stepping && (stepOwner_ != self || commitNow || !IsInBatch(self))) {
        return RunAndCommitWithStep(statement, values);
    }
    // When the transaction cannot begin, each change commits by itself as usual.
    if (transaction_ == Transaction::Autocommit && !commitNow && IsInBatch(self) &&
        Run("begin;").code == SQLITE_OK) {
        transaction_ = Transaction::Stepping;
        stepOwner_ = self;
        stepChanges_ = 0;
    }
    Outcome outcome = Run(statement, values);
    if (transaction_ == Transaction::Stepping) {
        // A failed change is left out of the names, since its caller already gets the error.
        if (outcome.code == SQLITE_OK) {
            // After 40 successful changes in one step, 32 are kept by name and 8 are only counted.
            if (stepNames_.size() < kNamedStepChanges) {
                stepNames_.push_back(std::move(what));
            } else {
                ++stepUnnamed_;
            }
        }
        // SQLite reports autocommit mode only when no transaction is open, so a nonzero result
        // during Stepping means that the step is gone.
        if (sqlite3_get_autocommit(connection_) != 0) {
            // An error such as a full disk has made SQLite roll the step back.
            LogMessage(LOG_ERROR, "____DB____[Batch], Rolled back!!!ErrMsg:%s\n", outcome.error.c_str());
            LeaveStep(true);
        } else if (++stepChanges_ >= kStepChanges) {
            // The result of this commit is not returned: the caller gets the outcome of its own
            // change, and a failed commit shows only in the log.
            EndStep(StepEnd::KeepWhenHeld);
        }
    }
    return outcome;
}

CDbTaskConfig::Outcome CDbTaskConfig::RunAndCommitWithStep(const char* statement,
                                                           std::initializer_list<Value> values) {
    // If the savepoint cannot be set, the change is not tried and the step stays as it was.
    if (Outcome opened = Run("savepoint change;"); opened.code != SQLITE_OK) {
        return opened;
    }
    Outcome outcome = Run(statement, values);
    if (sqlite3_get_autocommit(connection_) != 0) {
        LogMessage(LOG_ERROR, "____DB____[Batch], Rolled back!!!ErrMsg:%s\n", outcome.error.c_str());
        LeaveStep(true);
        // A change that ran but vanished with the transaction must not be reported as stored, so
        // success is turned into SQLITE_ABORT.
        return outcome.code == SQLITE_OK ? Outcome{SQLITE_ABORT, "the transaction was rolled back"} : outcome;
    }
    if (outcome.code == SQLITE_OK) {
        // The commit also takes in the open savepoint, so after success there is nothing left to
        // release.
        outcome = EndStep(StepEnd::KeepWhenHeld);
    }
    // Whatever has undone the change, the step stays for its next commit.
    if (transaction_ == Transaction::Stepping) {
        Run("rollback to change;");
        Run("release change;");
    }
    return outcome;
}

bool CDbTaskConfig::IsInBatch(std::thread::id thread) const {
    return std::ranges::find(batchThreads_, thread) != batchThreads_.end();
}

CDbTaskConfig::Outcome CDbTaskConfig::EndStep(StepEnd end) {
    // With no transaction left to commit, only the bookkeeping is reset.
    if (transaction_ != Transaction::Stepping || connection_ == nullptr ||
        sqlite3_get_autocommit(connection_) != 0) {
        LeaveStep(false);
        return {};
    }
    Outcome outcome = Run("commit;");
    // A failed commit may or may not leave the transaction open, and the result code alone does
    // not tell which.
    const bool stillOpen = sqlite3_get_autocommit(connection_) == 0;
    if (outcome.code == SQLITE_OK || !stillOpen) {
        if (outcome.code != SQLITE_OK) {
            LogMessage(LOG_ERROR, "____DB____[Batch], Rolled back!!!ErrMsg:%s\n", outcome.error.c_str());
        }
        LeaveStep(outcome.code != SQLITE_OK);
        return outcome;
    }
    const bool held = IsHeldByAnother(outcome.code);
    if (held && end == StepEnd::KeepWhenHeld) {
        // SQLite keeps the transaction when another program holds the file; the next commit takes it along.
        LogMessage(LOG_ERROR, "____DB____[Commit], Postponed!!!ErrMsg:%s\n", outcome.error.c_str());
        // Counting from 0 again puts the owner's next automatic try 256 changes away. Otherwise
        // each further change would try to commit and could wait the whole busy time. The names
        // stay, as those changes are still pending.
        stepChanges_ = 0;
        return outcome;
    }
    LogMessage(LOG_ERROR, "____DB____[Commit], Failed!!!ErrMsg:%s\n", outcome.error.c_str());
    // A transaction left open would swallow the changes of every thread after it.
    Run("rollback;");
    LeaveStep(true);
    return outcome;
}

// The owner and the change count keep their old values, which is harmless: LockAndRun sets both
// when it begins a step, and EndStep checks for Stepping first.
void CDbTaskConfig::LeaveStep(bool lost) {
    if (lost) {
        for (const std::string& name : stepNames_) {
            LogMessage(LOG_ERROR, "____DB____[Batch], Not stored: %s\n", name.c_str());
        }
        if (stepUnnamed_ > 0) {
            LogMessage(LOG_ERROR, "____DB____[Batch], Not stored: %zu more changes\n", stepUnnamed_);
        }
    }
    transaction_ = Transaction::Autocommit;
    stepNames_.clear();
    stepUnnamed_ = 0;
}

int CDbTaskConfig::CommitHeldStep() {
    const std::lock_guard lock(mutex_);
    // A step whose owner is still inside a batch is left alone, since that batch will commit it.
    if (transaction_ != Transaction::Stepping || IsInBatch(stepOwner_)) {
        return 0;
    }
    return EndStep(StepEnd::KeepWhenHeld).code;
}

// Only registers the thread; the transaction begins with its first change, so a batch without
// changes commits nothing.
CDbTaskConfig::Batch::Batch(CDbTaskConfig& database) : database_(database) {
    const std::lock_guard lock(database_.mutex_);
    database_.batchThreads_.push_back(std::this_thread::get_id());
}

CDbTaskConfig::Batch::~Batch() {
    const std::lock_guard lock(database_.mutex_);
    const std::thread::id self = std::this_thread::get_id();
    // Removes one entry, found by the current thread's id, so a batch must end on the thread that
    // created it. With two nested batches the inner one leaves an entry behind and commits
    // nothing; the outer one commits.
    database_.batchThreads_.erase(std::ranges::find(database_.batchThreads_, self));
    if (database_.stepOwner_ == self && !database_.IsInBatch(self)) {
        // If the file is held, the step outlives the batch, until a later change, CommitHeldStep
        // or Close commits it or gives it up.
        database_.EndStep(StepEnd::KeepWhenHeld);
    }
}

CDbTaskConfig& GetDbTaskConfig() {
    // Created on the first call, which the language makes thread-safe; its destructor closes the
    // database at program exit.
    static CDbTaskConfig database;
    return database;
}

}  // namespace vantrel
