// Brings tasks into being: makes each in the task manager and tells the hub of it.
// It has no state of its own, and any thread may call it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/admin_protocol.h"
#include "server/msg/msg_pool_interface.h"
#include "server/task/task_mgr.h"

namespace vantrel {

struct AddedTorrent {
    AddTorrentResult result = AddTorrentResult::NotCreated;
    InfoHash hash;
};

class TaskAdder {
public:
    TaskAdder(CTaskMgr& tasks, CMsgPoolInterface& hub, CDbTaskConfig& database)
        : tasks_(tasks), hub_(hub), database_(database) {}

    // A task that fetches its metainfo and its data from peers. False also when the hash has a task, or a
    // row that the start's load has yet to reach, and when a stored row names its path or a stored
    // download's data file lies there.
    bool AddTaskByHash(const InfoHash& hash, std::string_view path);
    // `saveFolder` is passed over when it is empty or its drive lacks the room. A hash with a row that the
    // start's load has yet to reach already exists. Not made either when a stored row names one of its data
    // files or their partial names, as for an add by hash.
    AddedTorrent AddTaskFromTorrent(std::string_view metafilePath, std::string_view saveFolder);
    // Hashes the whole file, which can take minutes: this is for the share queue's worker.
    std::optional<InfoHash> AddUploadTaskByPath(const std::string& pathAndAd);

    // Opens the task database unless it is open already. Its rows hold their metafile keys until their
    // tasks are made or the rows are deleted (CTaskMgr::HoldKeysOfStoredRows).
    bool OpenDatabase();
    // Opens the task database and makes its tasks again. A row whose task cannot be made is deleted.
    // Once `stopRequested` says so, the rows that are left stay as they are, and no task is made of them.
    // While another program holds the file the load waits for it, and every add is refused.
    bool LoadTasksFromDb(const std::function<bool()>& stopRequested = {});

private:
    // Whether the stored rows hold their keys, after one more read of them if need be. Logs the add that
    // must be refused because they cannot be read.
    bool StoredRowsHoldTheirKeys(std::string_view asked);
    // The rows, read again while another program holds the file, until the stop.
    // Partly: the read ended before the last row, on anything but a hold.
    enum class RowsRead { Read, Partly, Stopped, Failed };
    RowsRead ReadStoredRows(std::vector<TaskDbRecord>& records, const std::function<bool()>& stopRequested);
    // Whether a stored row names one of the paths or its partial name, under any name of the file for a
    // row without a task.
    bool IsPathOfStoredRow(const std::vector<std::string>& paths);
    // Whether a file at one of the paths or at its partial name is one that a row without a task names.
    bool IsFileOfUnmadeRow(const std::vector<std::string>& paths);
    // Whether a download's row without a task names one of the paths or its partial name as a data file.
    bool IsDataOfUnmadeDownload(const std::vector<std::string>& paths);
    bool ReloadShareTask(const TaskDbRecord& record);
    bool ReloadDownloadTask(const TaskDbRecord& record);
    bool ReloadUploadTask(const TaskDbRecord& record);
    bool Reload(const TaskDbRecord& record);

    // Announces a download that is complete, and looks for the peers of one that is not.
    // False when `result` says that no task was made.
    bool StartDownload(const InfoHash& hash, LoadResult result, TaskKind kind);

    CTaskMgr& tasks_;
    CMsgPoolInterface& hub_;
    CDbTaskConfig& database_;
};

}  // namespace vantrel
