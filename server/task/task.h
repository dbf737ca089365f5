// What all tasks share: the stored record, the metainfo, the data files, the peers and the pieces that
// are on their way. Other modules get a task from the task manager, and any thread may call it.
//
// Lock order: the write lock, the record lock, the pieces lock, then the locks of the parts (peers,
// piece map, files, database). The hooks are called with none of them held.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/lock.h"
#include "common/metainfo.h"
#include "server/net/io_request.h"
#include "server/task/data_file.h"
#include "server/task/peer.h"
#include "server/task/piece.h"
#include "server/task/piece_map.h"
#include "server/task/task_db.h"

namespace vantrel {

class CTask;
class IIoInterface;

enum class LoadResult {
    Failed = -1,
    Loaded = 0,     // a published file, or a download that has yet to be completed
    Complete = 1,   // a download whose data is all there
    Duplicate = 2,  // a task with this hash exists
    // Given up on what an earlier run left, but its row could not be deleted, so nothing was; or its
    // file is to be published instead, whose row takes the old one's place. The row stays until then,
    // and the next start decides again.
    Postponed = 3,
};

enum class BlockResult {
    UnknownTask = -1,
    Stored = 0,  // or passed over; there is nothing to write
    WriteQueued = 2,
    WriteRefused = 3,
};

struct ReadResult {
    enum class Status {
        Done,
        NotPresent,  // not downloaded yet
        PastEnd,
        Failed,  // also for an unknown task and for one without metainfo
    };

    Status status = Status::Failed;
    // Below the buffer's size only at the end of the content; 0 unless done.
    std::size_t bytes = 0;
};

// The values are those of the admin protocol, where any other means Keep.
enum class FlagChange : std::uint8_t { Keep = 0, Set = 1, Clear = 2 };

struct TaskLimits {
    std::uint8_t upLimit = 0;
    std::uint8_t npLimit = 0;
    std::uint8_t srcLimit = 0;
    FlagChange antiLeech = FlagChange::Keep;
    FlagChange antiDownload = FlagChange::Keep;
};

// The web source of a task.
struct HttpSource {
    InfoHash id;  // the HTTP agent's request key
    std::string url;
};

struct ByteRange {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

// What a task needs of the manager that holds it.
// A stored row that a queued publish replaces.
struct ReplacedRow {
    InfoHash hash;
    // The share's progress file, which goes once the new row is stored.
    bool progressGoes = false;
    // The share had no metafile, so one that the publish makes goes when its row cannot be stored: the
    // next start would take it for the share's and start that over from nothing, deleting the file.
    bool hadNoMetafile = false;
};

class TaskContext {
public:
    virtual ~TaskContext() = default;

    virtual CDbTaskConfig& Database() = 0;
    virtual IIoInterface& Disk() = 0;
    virtual bool HasTask(const InfoHash& hash) const = 0;
    // Whether a registered task's metafile is stored under that key, or that of a stored row that the
    // start's load has yet to reach. Two paths can have one key.
    virtual bool IsMetafileKeyInUse(std::string_view key) const = 0;
    // Whether a registered task keeps its content in that file.
    virtual bool IsDataFile(std::string_view path) const = 0;
    // The same by what lies there and not by the text: an existing file under any of its names, or a
    // name in a folder that is a task's folder under another name, before either file exists, or a
    // name of a task's file whose folder is now a link to nothing. This one walks all tasks.
    virtual bool LeadsToDataFile(const std::string& path) const = 0;
    // The registered task's data file that the path names by the same name below its folder under
    // another name, or nothing. It looks only at tasks with a file of that name, so that the start's
    // load can ask it for every row.
    virtual std::optional<std::string> DataFileNamedBy(const std::string& path) const = 0;
    virtual void AnnounceTask(const InfoHash& hash) = 0;
    // `replaced` names the stored row of the file, which stays until the publish's row takes its place.
    virtual void QueueForPublishing(const std::string& path) = 0;
    virtual void QueueForPublishing(const std::string& path, const ReplacedRow& replaced) = 0;
    // The task asked a peer for nothing because its drive has too much to write, and wants to be
    // told when there is room.
    virtual void WaitForDriveRoom(const InfoHash& hash) = 0;
};

class CTask : public RefCountedObject {
public:
    // Meets the files that an earlier run left behind. It runs once, before another thread sees the task.
    virtual LoadResult Load(bool reload) = 0;

    // Identity; fixed once the task is loaded.
    const InfoHash& Hash() const { return hash_; }
    const std::string& GetDirectory() const { return directory_; }
    const std::string& GetName() const { return name_; }
    std::string GetFullPath() const { return directory_ + name_; }
    // The name of the metafile and the progress file.
    const std::string& GetKey() const { return key_; }
    // The final paths of the files that hold, or will hold, the content.
    virtual std::vector<std::string> DataPaths() const { return {GetFullPath()}; }

    // State and record.
    TaskKind Kind() const { return kind_; }
    bool IsDownload() const { return Kind() == TASK_KIND_SHARE || Kind() == TASK_KIND_DOWNLOAD; }
    TaskState State() const { return state_; }
    TaskFlags Flags() const;
    std::uint8_t UpLimit() const;
    // The row that makes this task again, limits included.
    TaskDbRecord Record() const;
    std::time_t StartTime() const { return startTime_; }

    // Each saves the change. A stopped task stays stopped; its row is gone, and once that is so, its
    // unfinished files.
    void SetRunning();
    void SetPaused();
    // False when the row could not be deleted: the files then stay for the task that comes back. With
    // `withData` the data file goes too, as a cache file's does when it is evicted.
    bool SetStopped(bool withData = false);
    bool SaveLimits(const TaskLimits& limits);
    // In memory only.
    void SetFlags(TaskFlags mask, TaskFlags values);

    // Null until a share task has learnt it.
    std::shared_ptr<const CMetaInfo> Metainfo() const { return metainfo_.Get(); }
    bool HasMetainfo() const { return hasContent_; }
    virtual bool EnsureMetainfo() { return HasMetainfo(); }
    // Takes a metafile from a peer. False, and nothing changes, unless it has this task's hash.
    virtual bool SetMetainfo(ByteSpan raw);
    bool RewriteAdUrl(std::string_view adUrl);
    std::string GetAdUrl() const;
    std::uint32_t GetCreationDate() const;

    PieceLayout Layout() const { return HasMetainfo() ? layout_ : PieceLayout{}; }
    // Without metainfo, the length that a web source announced.
    std::uint64_t GetTotalLength() const {
        return HasMetainfo() ? layout_.totalLength : announcedLength_.load();
    }
    void SetTotalLength(std::uint32_t length) { announcedLength_ = length; }
    std::uint64_t GetFileLength(std::size_t index) const;
    const CPieceMap& PieceMap() const { return pieceMap_; }
    bool IsComplete() const { return HasMetainfo() && pieceMap_.IsComplete(); }
    // Writes the progress file when pieces on disk are missing from it. A piece counts once its bytes
    // are written, so one whose write is running is left for that write to record.
    void SaveProgress();

    CPeerGroup& Peers() { return peers_; }
    bool MarkPeerAsSeed(const ConnKey& conn);
    Pacer& DownloadPacer() { return downloadPacer_; }
    Pacer& UploadPacer() { return uploadPacer_; }

    // Asking for blocks and receiving them.
    std::optional<BlockRange> BuildPieceRequest(const ConnKey& conn);
    std::optional<ByteRange> BuildHttpRange(const ConnKey& conn);
    // Always frees the peer's slot; false when the piece is no longer in progress.
    bool CancelRequest(const ConnKey& conn, const BlockRange& request);
    bool MatchReceivedBlock(const ConnKey& conn, const BlockRange& block);
    BlockResult StoreBlock(const ConnKey& conn, ByteSpan data, std::uint32_t index, std::uint32_t begin);
    // Returns the peers that are worth asking again.
    std::vector<ConnKey> ExpireRequests();

    // The read position, from which pieces are fetched first.
    bool SelectFile(std::size_t index);
    // `offset` counts from the start of the selected file. Returns where the data that follows it ends.
    std::uint64_t UpdateAvailableEnd(std::uint64_t offset);
    std::uint32_t ReadPosition() const { return readPosition_; }

    // Reading and writing content.
    ReadResult ReadData(std::uint64_t offset, MutableByteSpan buffer, bool countAsUpload);
    // False when the range is not wholly inside the task, or the disk queue refuses the read.
    bool PostUploadRead(const ConnKey& conn, const BlockRun& requests, const RefPtr<CPeer>& peer);
    void FillPeerCache(std::uint64_t offset, CPeer& peer);
    // One whole piece that has passed its hash. The bytes may be scrambled in place. The last piece
    // of a download lets go of the drive's `slot` while the files are compared with what lies under
    // their final names.
    virtual bool WriteData(std::uint32_t index, MutableByteSpan data, IDriveSlot& slot) = 0;
    bool WriteData(std::uint32_t index, MutableByteSpan data) {
        NoDriveSlot none;
        return WriteData(index, data, none);
    }
    bool MatchesPieceHash(std::uint32_t index, ByteSpan data) const;

    // For the status records; the id is left to the caller.
    TaskSummary Summary() const;
    std::size_t FileCount() const { return HasMetainfo() ? files_.Count() : 0; }
    FileStatusRecord FileStatus(std::size_t index) const;

    // Kept here for other modules, which change them as they please.
    std::atomic<std::uint32_t> peerAllowance = 0;
    std::atomic<bool> registered = false;
    std::atomic<bool> progressReported = false;
    std::atomic<bool> pinned = false;
    // Pieces are fetched from 5 MiB on, since a web source is bringing the start.
    std::atomic<bool> headSkip = false;
    std::atomic<std::uint32_t> httpBytes = 0;
    Guarded<std::string> description;

    std::optional<HttpSource> GetHttpSource() const;
    void SetSourceId(const InfoHash& id);
    void SetHttpSourceUrl(std::string url);

protected:
    struct Place {
        std::string directory;
        std::string name;
        std::string key;

        static Place OfDataFile(std::string_view path);
    };

    // `stored` is the task's row at a reload, and null for a new task.
    CTask(TaskContext& context, TaskKind kind, Place place, const TaskDbRecord* stored);

    // What is the task's to delete when it is stopped. Runs under the write lock. False when a file
    // that should go stays.
    virtual bool DeleteFiles() = 0;

    std::optional<CMetaInfo> LoadStoredMetafile() const;
    bool DeleteSeedFiles();
    // A reload that gives the task up deletes its row for good before any of its files, so that a kill
    // or a failed commit never brings the row back without them. False when the row is still there.
    bool ForgetStoredRow(bool reload);
    // Makes the content visible to other threads, once; the piece map is ready before.
    void Adopt(CMetaInfo metainfo, DataFiles files);
    // The piece leaves memory; unless it is on disk now, it will be asked for again.
    void ErasePiece(std::uint32_t index);
    std::uint64_t ComputeAvailableEnd(std::uint64_t offset);

    TaskContext& context_;
    const std::string directory_;
    const std::string name_;
    const std::string key_;
    // What the data file is scrambled with, when it is a cache node's.
    std::optional<InfoHash> cacheHash_;
    InfoHash hash_;
    std::atomic<TaskKind> kind_;
    std::atomic<TaskState> state_ = TASK_STATE_RUNNING;

    // Held while anything of the task on disk is changed.
    std::mutex writeMutex_;
    CPieceMap pieceMap_;
    // These two never change once `hasContent_` is set.
    PieceLayout layout_;
    DataFiles files_;
    std::atomic<std::uint64_t> downloadedBytes_ = 0;

    // Keeps the row in step with the changes. The hash and the state are not kept in `record_`.
    mutable std::mutex recordMutex_;
    TaskDbRecord record_;

private:
    enum class Source { Peer, Web };

    // The state in memory changes in both of the last two.
    enum class StateChange { None, Saved, NotSaved };
    StateChange SaveState(TaskState state);
    TaskDbRecord RecordLocked() const;

    std::optional<BlockRange> BuildRequest(const ConnKey& conn, Source source);
    // The pieces lock is held for these four.
    std::optional<std::uint32_t> PickPiece(const PieceBitfield& offered, std::uint32_t start) const;
    std::optional<std::uint32_t> PickPieceInProgress(const PieceBitfield& offered) const;
    std::optional<std::uint32_t> PickFullestPiece(const PieceBitfield& offered) const;
    std::uint64_t InProgressBytes() const;
    std::uint32_t ComputeSelectedEndPiece() const;

    bool ReadPlain(std::uint64_t offset, MutableByteSpan buffer) const;
    bool CanReadAhead(std::uint64_t offset) const;

    std::atomic<std::time_t> startTime_;
    std::optional<HttpSource> httpSource_;  // under the record lock

    std::atomic<bool> hasContent_ = false;
    Guarded<std::shared_ptr<const CMetaInfo>> metainfo_;
    std::atomic<std::uint32_t> announcedLength_ = 0;
    std::atomic<std::uint64_t> uploadedBytes_ = 0;
    std::atomic<std::size_t> selectedFile_ = 0;
    std::atomic<std::uint32_t> readPosition_ = 0;

    CPeerGroup peers_;
    Pacer downloadPacer_;
    Pacer uploadPacer_;

    mutable std::mutex piecesMutex_;
    std::map<std::uint32_t, CPiece> pieces_;
    // The pieces in progress of which every block is requested or received.
    PieceBitfield requested_;
};

}  // namespace vantrel
