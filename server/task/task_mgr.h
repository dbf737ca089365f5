// The registry of tasks, through which every other module reaches them.
//
// Any thread may call it. It calls the hub with none of its locks held.
// An operation on a hash or a peer that is unknown changes nothing and gives false, 0, null or nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/admin_protocol.h"
#include "server/net/io_request.h"
#include "server/task/hash2id.h"
#include "server/task/task.h"
#include "server/task/task_hooks.h"
#include "server/task/task_index.h"
#include "server/task/task_queries.h"

namespace vantrel {

struct AddedTask {
    LoadResult result = LoadResult::Failed;
    // Zero after a failure.
    InfoHash hash;
};

struct ShareOptions {
    // "Pause all" and "play only" leave a pinned task alone, and the list of active tasks omits it.
    bool pinned = false;
    std::string description;
};

struct CompletedIo {
    IoOp op = IO_OP_READ;
    IoResult result = IO_DONE;
    InfoHash hash;
    ConnKey conn;
    // A write is one block: its piece.
    BlockRun blocks;
    // What was read or written.
    Bytes data;
};

struct TaskAnnounce {
    InfoHash hash;
    std::string url;
};

class CTaskMgr final : public ITaskStorage, private TaskContext {
public:
    CTaskMgr(CDbTaskConfig& database, IIoInterface& disk, CHash2ID& ids);

    // What a task would tell a hook that is not set is dropped.
    void SetHub(ITaskHub* hub) { hub_ = hub; }
    void SetPublishQueue(PublishQueue queue) { publishQueue_.Set(std::move(queue)); }

    // ---- Adding and removing (task_mgr.cpp)

    // `stored` is the task's row at a reload; a new task gets its row here, and every task its id.
    // A new task whose row cannot be stored fails and is not registered.
    // Telling the hub is left to the caller. Only Loaded and Complete register a task.
    LoadResult AddShareTask(const InfoHash& hash, std::string_view path, const TaskDbRecord* stored = nullptr,
                            const ShareOptions& options = {});
    // The metafile is in the seeds folder already. One that announces the master host fails.
    AddedTask AddDownloadTask(std::string_view metafileName, std::string_view saveFolder,
                              const TaskDbRecord* stored = nullptr);
    // "path" or "path|ad text"; hashes the file when it has no metafile. A duplicate fails.
    AddedTask AddUploadTask(std::string_view pathAndAd, const TaskDbRecord* stored = nullptr);

    // Changes the task only; its connections and sources are the caller's to deal with.
    bool SetTaskState(const InfoHash& hash, TaskStateOp operation);
    void RunAllTasks();
    void PauseAllTasks();
    // For the stop, once the drives have ended their writes: what lies on disk is in the progress files.
    void SaveAllProgress();
    // Stops and removes the task, and then closes it in the hub. False when there was no such task, or
    // its row could not be deleted, so that its files stay for the next start. `withData` as for
    // CTask::SetStopped.
    bool DeleteTask(const InfoHash& hash, bool withData = false);
    void RemoveTaskFromIndex(const InfoHash& hash);

    // Every ten seconds: expires requests, counts the running downloads, and in the cache role drops
    // those that have stalled and resumes those that wait.
    void PeriodicUpkeep();
    // The download slots that are taken.
    int RunningDownloadCount() const { return runningDownloads_; }
    void ReportProgressToTracker();
    void AnnounceServableTasks();

    // ---- Finding and counting (task_mgr.cpp)

    RefPtr<CTask> FindTask(const InfoHash& hash) const { return index_.Find(hash); }
    RefPtr<CTask> FindTaskByPath(std::string_view path) const;
    // The share and download rows that must wait as stored because they name one file or one partial name
    // as another row does, below one folder under two spellings: a link or a junction made after their
    // adds, or a folder renamed with a link left at its old name. Of each such group the one row whose
    // progress file has pieces (or a share's whole file) is made; when several have, none is. When none
    // has, the row that names the folder without a link is made, for that is the file that was listed;
    // with no such row, none is returned and the load keeps the first. Logs each. Only the rows of such
    // groups have their progress files read.
    static std::set<InfoHash> RowsOfOneFile(const std::vector<TaskDbRecord>& rows);
    bool HasTask(const InfoHash& hash) const override { return static_cast<bool>(FindTask(hash)); }
    bool IsMetafileKeyInUse(std::string_view key) const override;

    // From the moment the database opens, every stored row holds its metafile key as its task will, so
    // that an add is answered as it would be at the next start and leaves the row's files alone. A row
    // gives its key up once a registered task holds it, or once the row is deleted; one that the load
    // postpones, leaves waiting or does not reach before a stop keeps it for this run.
    void HoldKeysOfStoredRows(const std::vector<TaskDbRecord>& rows);
    void ReleaseKeyOfStoredRow(const InfoHash& hash);
    // Until a read of the rows has held their keys, no add can tell which files are theirs. A read that
    // comes after another has held them holds nothing, for the load may have given keys up since.
    bool HoldsKeysOfStoredRows() const;
    void HoldKeysOfRowsUnlessHeld(const std::vector<TaskDbRecord>& rows);
    // The rows of a read that did not reach the end hold their keys, and the rows still count as unread.
    void HoldKeysOfRowsReadSoFar(const std::vector<TaskDbRecord>& rows);
    // A database that opens anew has its rows unread.
    void ForgetThatStoredRowsWereRead();

    std::size_t GetTaskCount() const { return index_.Count(); }
    TaskList ListTasks() const { return index_.InHashOrder(); }
    std::size_t CountRegisteredTasks() const;
    std::size_t CountRunningTasks() const;
    std::size_t CountActiveDownloads() const;

    // ---- Queries, and changes to many tasks (task_mgr_queries.cpp)

    // Append an ExportLinkRecord for each share task and published file that is found.
    void ListSharedTasks(ByteBuffer& out) const;
    // By path, a text that names an existing file finds that file's task, whatever its date.
    void QueryTasksByPath(const TaskPathFilter& filter, ByteBuffer& out) const;

    std::vector<ExportLinkRecord> ListSharedTaskRecords(std::size_t limit = kQueryResultLimit) const;
    std::vector<ExportLinkRecord> QueryTasksByFilter(const TaskPathFilter& filter,
                                                     std::size_t limit = kQueryResultLimit) const;
    std::vector<ExportLinkRecord> QueryTasksByType(const TaskQueryFilter& filter,
                                                   std::size_t limit = kQueryResultLimit) const;

    // In exactly that folder, named with its backslash.
    std::size_t CountTasksInDir(std::string_view folder) const { return index_.CountInFolder(folder); }
    // Withdraws the published files of every folder that begins with the text, in the hub too.
    void DeleteUploadTasksUnderPath(std::string_view folder);

    // These three change the task with that hash; without a hash, the task whose full path is `path`,
    // or else those of the folders that begin with it (for the ad address: that contain it).
    bool SetTaskLimits(const std::optional<InfoHash>& hash, const TaskLimits& limits, std::string_view path);
    // Not saved.
    void SetTaskFlags(TaskFlags mask, TaskFlags values, std::string_view path,
                      const std::optional<InfoHash>& hash);
    void RewriteAdUrls(std::string_view path, std::string_view adUrl, const std::optional<InfoHash>& hash);

    // ---- Status records (task_mgr_status.cpp)

    // TaskRecords, of exactly that folder or, for an empty text, of all. Returns their number.
    std::uint32_t WriteTasksByKind(TaskListMode mode, std::string_view folder, ByteBuffer& out) const;
    void WriteTasksByPath(std::string_view path, ByteBuffer& out) const;
    // A count, then a TaskStatusRecord for each download and each share task that is not pinned.
    void WriteActiveTasksStatus(ByteBuffer& out) const;
    bool WriteTaskStatus(const InfoHash& hash, ByteBuffer& out) const;
    // PeerStatusRecords, without a count.
    bool WritePeerList(const InfoHash& hash, ByteBuffer& out) const;
    // A count, then FileStatusRecords.
    bool WriteFileList(const InfoHash& hash, ByteBuffer& out) const;
    // Also moves the read position to `offset`.
    bool WriteProgress(const InfoHash& hash, std::uint32_t offset, ByteBuffer& out);
    bool WriteFirstPiece(const InfoHash& hash, ByteBuffer& out) const;
    void WriteHttpSourceTasks(const HttpActivity& activity, ByteBuffer& out) const;

    // ---- One task's facts (task_mgr_forwarding.cpp)

    std::optional<TaskState> GetTaskState(const InfoHash& hash) const;
    TaskKind GetTaskKind(const InfoHash& hash) const;
    std::optional<std::string> GetTaskFullPath(const InfoHash& hash) const;
    std::optional<std::uint32_t> GetTaskCreateTime(const InfoHash& hash) const;
    bool SetTaskDescription(const InfoHash& hash, std::string text);
    void AppendTaskDescription(const InfoHash& hash, ByteBuffer& out) const;
    bool SetTaskRegistered(const InfoHash& hash, bool value);
    bool IsProgressReported(const InfoHash& hash) const;
    void SetProgressReported(const InfoHash& hash, bool value);

    bool EnsureMetainfo(const InfoHash& hash);
    bool SetMetainfo(const InfoHash& hash, ByteSpan raw);
    std::optional<Bytes> GetMetainfoBytes(const InfoHash& hash) const;
    // The announce URL and the announce list, each URL once.
    std::vector<std::string> GetTaskTrackers(const InfoHash& hash) const;
    std::vector<TaskAnnounce> ListTaskAnnounces() const;
    std::uint32_t GetPieceLength(const InfoHash& hash) const;
    std::uint64_t GetTotalLength(const InfoHash& hash) const;
    // Stands only until the metainfo is known.
    void SetTotalLength(const InfoHash& hash, std::uint32_t length);
    std::optional<std::uint64_t> GetFileLength(const InfoHash& hash, std::size_t index) const;

    bool IsTaskComplete(const InfoHash& hash) const;
    // Empty, and 0, without metainfo.
    Bytes GetTaskBitfield(const InfoHash& hash) const;
    std::size_t GetBitfieldLength(const InfoHash& hash) const;

    bool SelectTaskFile(const InfoHash& hash, std::size_t index);
    bool UpdateAvailableEnd(const InfoHash& hash, std::uint64_t offset);
    std::optional<std::uint32_t> GetAvailableEnd(const InfoHash& hash) const;
    void EnableHeadSkip(const InfoHash& hash);
    void DisableHeadSkip(const InfoHash& hash);
    bool IsHeadSkipEnabled(const InfoHash& hash) const;

    // ---- Rates and pacing; rates are in bytes a second, limits in bytes a millisecond

    // A negative count takes an expired sample off the rates.
    void AddDownloadedBytes(const InfoHash& hash, const ConnKey& conn, std::int32_t bytes);
    void AddUploadedBytes(const InfoHash& hash, const ConnKey& conn, std::int32_t bytes);
    std::uint32_t GetTaskDownloadRate(const InfoHash& hash) const;
    std::uint32_t GetTaskUploadRate(const InfoHash& hash) const;

    void SetDownloadLimit(const InfoHash& hash, std::uint32_t limit);
    void SetUploadLimit(const InfoHash& hash, std::uint32_t limit);
    // Whether there is one.
    bool GetDownloadLimit(const InfoHash& hash) const;
    // Puts the task's upLimit in force, or in the cache role the global one. True when there is a limit.
    bool ApplyUploadLimit(const InfoHash& hash);
    bool DownloadMustWait(const InfoHash& hash) const;
    bool UploadMustWait(const InfoHash& hash) const;
    void AdvanceDownloadPacing(const InfoHash& hash);
    void AdvanceUploadPacing(const InfoHash& hash);

    // ---- Web sources

    bool HasHttpSource(const InfoHash& hash) const;
    bool SetSourceId(const InfoHash& hash, const InfoHash& id);
    std::optional<InfoHash> GetSourceId(const InfoHash& hash) const;
    bool SetHttpSourceUrl(const InfoHash& hash, std::string url);
    std::optional<std::string> GetHttpSourceUrl(const InfoHash& hash) const;
    bool AddHttpBytes(const InfoHash& hash, std::uint32_t bytes);

    // ---- Peers (task_mgr_peers.cpp); a peer's address is that of its connection

    bool AddPeer(const InfoHash& hash, const ConnKey& conn, const PeerOrigin& origin,
                 const std::optional<PeerId>& id);
    bool RemovePeer(const InfoHash& hash, const ConnKey& conn);
    void PurgeIdlePeers(std::uint32_t timeoutSeconds, std::size_t limit);
    // Every five seconds: each peer's read-ahead block that has gone unused for as long goes back to the
    // pool.
    void GiveBackIdleReadAhead();
    std::size_t GetPeerCount(const InfoHash& hash) const;

    RefPtr<CPeer> FindPeer(const InfoHash& hash, const ConnKey& conn) const;
    RefPtr<CPeer> FindPeerIf(const InfoHash& hash, const PeerIdAddress& address) const;
    std::optional<ConnKey> FindPeerKeyIf(const InfoHash& hash, const PeerIdAddress& address) const;
    RefPtr<CPeer> FindPeerByAddress(const InfoHash& hash, const Endpoint& remote) const;

    void SetPeerId(const InfoHash& hash, const ConnKey& conn, const PeerId& id);
    std::optional<PeerId> GetPeerId(const InfoHash& hash, const ConnKey& conn) const;
    void SetPeerKind(const InfoHash& hash, const ConnKey& conn, PeerKind kind);
    std::optional<PeerKind> GetPeerKind(const InfoHash& hash, const ConnKey& conn) const;
    bool SetPeerState(const InfoHash& hash, const ConnKey& conn, PeerState state);
    std::optional<PeerState> GetPeerState(const InfoHash& hash, const ConnKey& conn) const;
    std::uint8_t GetPeerNatType(const InfoHash& hash, const ConnKey& conn) const;
    std::optional<TransportKind> GetPeerTransport(const InfoHash& hash, const ConnKey& conn) const;
    std::uint32_t GetPeerVersion(const InfoHash& hash, const ConnKey& conn) const;
    bool GetPeerLargeBlocks(const InfoHash& hash, const ConnKey& conn) const;
    bool IsPeerOutgoing(const InfoHash& hash, const ConnKey& conn) const;
    std::uint32_t GetPeerDownloadRate(const InfoHash& hash, const ConnKey& conn) const;
    std::uint32_t GetPeerUploadRate(const InfoHash& hash, const ConnKey& conn) const;

    bool SetPeerBitfield(const InfoHash& hash, const ConnKey& conn, ByteSpan bitfield);
    bool InitPeerBitfield(const InfoHash& hash, const ConnKey& conn);
    bool MarkPeerAsSeed(const InfoHash& hash, const ConnKey& conn);
    bool SetPeerHave(const InfoHash& hash, const ConnKey& conn, std::uint32_t index);
    bool PeerHasPiece(const InfoHash& hash, const ConnKey& conn, std::uint32_t index) const;
    // Whether the peer is to be told that we have the piece.
    bool PeerMayHavePiece(const InfoHash& hash, const ConnKey& conn, std::uint32_t index) const;

    // ---- Moving content (task_mgr_transfer.cpp)

    int GetFreeRequestSlots(const InfoHash& hash, const ConnKey& conn) const;
    // The next request, which is recorded as outstanding; the caller frames and sends it.
    std::optional<BlockRange> MakeRequestMessage(const InfoHash& hash, const ConnKey& conn);
    std::optional<ByteRange> NextHttpRange(const InfoHash& hash, const ConnKey& conn);
    bool CancelRequest(const InfoHash& hash, const ConnKey& conn, const BlockRange& request);
    // All that are outstanding, as after a choke. Like any freed slot it leaves the peer ready.
    void CancelPeerRequests(const InfoHash& hash, const ConnKey& conn);
    // A block that answers no request of this peer is passed over.
    BlockResult ReceiveBlock(const InfoHash& hash, const ConnKey& conn, ByteSpan data, std::uint32_t index,
                             std::uint32_t begin);
    // Writes a whole piece that came another way, on this thread, if it has the right hash.
    bool ImportPiece(const InfoHash& hash, std::uint32_t index, ByteSpan data);

    // The answer comes through PopCompletedIo. False, and none comes, when the range is not wholly
    // inside the task or the disk queue is full. With `peer`, its read-ahead block is used.
    bool PostUploadRead(const InfoHash& hash, const ConnKey& conn, const BlockRange& request,
                        const RefPtr<CPeer>& peer);
    // Passes over the operations of tasks that are gone.
    std::optional<CompletedIo> PopCompletedIo();
    // Reads for a player, on this thread.
    ReadResult ReadContent(const InfoHash& hash, std::uint64_t offset, MutableByteSpan buffer);

    // For the disk workers.
    bool WriteTaskData(const InfoHash& hash, std::uint64_t offset, MutableByteSpan data) override;
    bool WriteTaskData(const InfoHash& hash, std::uint64_t offset, MutableByteSpan data,
                       IDriveSlot& slot) override;
    std::size_t ReadTaskData(const InfoHash& hash, std::uint64_t offset, MutableByteSpan buffer) override;
    void ReadTaskDataToPeerCache(const IoRequest& request) override;

private:
    TaskContext& Context() { return *this; }
    CDbTaskConfig& Database() override { return database_; }
    IIoInterface& Disk() override { return disk_; }
    bool IsDataFile(std::string_view path) const override { return index_.IsDataFile(path); }
    bool LeadsToDataFile(const std::string& path) const override;
    std::optional<std::string> DataFileNamedBy(const std::string& path) const override;
    void AnnounceTask(const InfoHash& hash) override;
    void QueueForPublishing(const std::string& path) override;
    void QueueForPublishing(const std::string& path, const ReplacedRow& replaced) override;
    void WaitForDriveRoom(const InfoHash& hash) override;
    // Asks the peers of the tasks that waited for their drive, where it has room again, for blocks.
    void WakeTasksWaitingForDrive();

    // What `operation` gives for the task or the peer; for an unknown one, its result type's zero.
    template <typename Operation>
    auto WithTask(const InfoHash& hash, Operation operation) const {
        const RefPtr<CTask> task = FindTask(hash);
        return task ? operation(*task) : decltype(operation(*task))();
    }
    template <typename Operation>
    auto WithPeer(const InfoHash& hash, const ConnKey& conn, Operation operation) const {
        const RefPtr<CPeer> peer = FindPeer(hash, conn);
        return peer ? operation(*peer) : decltype(operation(*peer))();
    }
    // For an action without a result: whether there was something to do it to.
    template <typename Action>
    bool IfTask(const InfoHash& hash, Action action) const {
        return WithTask(hash, [&](CTask& task) { return action(task), true; });
    }
    template <typename Action>
    bool IfPeer(const InfoHash& hash, const ConnKey& conn, Action action) const {
        return WithPeer(hash, conn, [&](CPeer& peer) { return action(peer), true; });
    }
    template <typename Call>
    void TellHub(Call call) {
        if (ITaskHub* hub = hub_) {
            call(*hub);
        }
    }

    // The add lock is held for these three.
    LoadResult LoadAndAdmit(const RefPtr<CTask>& task, bool reload);
    void Register(const RefPtr<CTask>& task);
    // Whether the task took a download slot.
    bool Admit(CTask& task, bool reload);
    // A longer key names no file.
    static bool CanStoreMetafile(const CTask& task);

    // Logs the share task that it finds.
    bool IsClaimedByShare(const CTask& upload) const;
    // Stores the row of a new published file, in place of the row that a queued publish replaces.
    int StorePublishedRow(const CTask& upload, std::string_view pathAndAd);
    bool Stop(const RefPtr<CTask>& task, bool withData = false);
    void PauseAllBut(const RefPtr<CTask>& spared);
    void ResumeWaiting(CTask& task);
    // A stored row's key, taken while a task is made from the row, so that the task's own checks do not
    // meet it. It goes back at the end unless the task was registered or the row was deleted.
    class StoredRowKey {
    public:
        StoredRowKey(CTaskMgr& tasks, const std::optional<InfoHash>& hash);
        ~StoredRowKey();
        StoredRowKey(const StoredRowKey&) = delete;
        StoredRowKey& operator=(const StoredRowKey&) = delete;
        void GiveUp() { key_.reset(); }

    private:
        CTaskMgr& tasks_;
        InfoHash hash_;
        std::optional<std::string> key_;
    };
    std::optional<InfoHash> ReplacedRowOf(std::string_view path);
    // Whether a share or a download row has pieces on disk, by its progress file; `layout` is a download's.
    static bool RecordsPieces(const TaskDbRecord& row, std::optional<PieceLayout> layout);
    // Under heldKeysMutex_.
    void HoldKeys(const std::vector<TaskDbRecord>& rows);

    CDbTaskConfig& database_;
    IIoInterface& disk_;
    CHash2ID& ids_;
    std::atomic<ITaskHub*> hub_ = nullptr;
    Guarded<PublishQueue> publishQueue_;
    // The stored rows that queued publishes replace, by the comparable path of their file.
    std::mutex replacedRowsMutex_;
    std::map<std::string, ReplacedRow> replacedRows_;

    // Tasks are registered one at a time. Downloads also load under it, since a load deletes files
    // that it takes for left over.
    // Taken before every other lock of the engine.
    std::mutex addMutex_;
    TaskIndex index_;
    std::atomic<int> runningDownloads_ = 0;

    // A leaf lock. The comparable keys of the rows that the load has yet to reach, by their hashes.
    mutable std::mutex heldKeysMutex_;
    std::map<InfoHash, std::string> heldKeys_;
    std::multiset<std::string> heldKeyNames_;
    bool storedRowsRead_ = false;

    // A leaf lock.
    std::mutex driveWaitMutex_;
    std::set<InfoHash> waitingForDrive_;
};

// On the process's database, disk IO manager and id table.
CTaskMgr& GetTaskMgr();

}  // namespace vantrel
