/*
 * Lets a test drive a task manager step by step in one thread. Requests posted to the disk wait in
 * memory until Run carries them out against real files, and their results then wait to be popped.
 * Feed and Serve join these steps: they ask the manager for a block or hand it a request, run the
 * disk, and take the completion. The database and the disk outlive each manager, so a test can
 * replace the manager and load the stored rows again.
 */
#include "tests/unit/task/engine_fixture.h"

#include <sqlite3.h>

#include "common/path.h"
#include "server/task/torrent_maker.h"
#include "server/util/cache_library.h"
#include "server/util/paths.h"

namespace vantrel::test {

// The request is moved from only when it is accepted; after a refusal the caller still holds it
// whole.
bool ManualDisk::Post(IoRequest& request, char /*drive*/) {
    if (!refusing) {
        queued.push_back(std::move(request));
    }
    return !refusing;
}

bool ManualDisk::PostIdle(IoRequest request, char /*drive*/) {
    idle.push_back(std::move(request));
    return true;
}

std::optional<IoRequest> ManualDisk::PopCompleted() {
    if (completed.empty()) {
        return std::nullopt;
    }
    IoRequest request = std::move(completed.front());
    completed.pop_front();
    return request;
}

namespace {

struct ManualSlot final : IDriveSlot {
    explicit ManualSlot(bool isStopping) : stopping(isStopping) {}
    void Release() override {}
    void Retake() override {}
    bool Stopping() const override { return stopping; }
    bool stopping;
};

}  // namespace

// Both queues are emptied before their loops start, so a request posted while one is being carried
// out waits for the next Run. Idle requests push no completion.
void ManualDisk::Run(ITaskStorage& storage) {
    ManualSlot slot(stopping);
    for (IoRequest& request : std::exchange(queued, {})) {
        // For a read this makes the buffer that is filled, and its size is what the count read is
        // compared with: a short read is a failure.
        request.data.resize(request.length);
        const bool done =
            request.op == IO_OP_WRITE
                ? storage.WriteTaskData(request.hash, request.offset, request.data, slot)
                : storage.ReadTaskData(request.hash, request.offset, request.data) == request.length;
        request.result = done ? IO_DONE : IO_FAILED;
        PushCompleted(std::move(request));
    }
    for (const IoRequest& request : std::exchange(idle, {})) {
        storage.ReadTaskDataToPeerCache(request);
    }
}

DatabaseReader::DatabaseReader(const std::string& path, Hold hold) {
    const std::string file = path.empty() ? ProgramDir() + "fileList.dat" : path;
    EXPECT_EQ(sqlite3_open(platform::NativePath(file).c_str(), &connection_), SQLITE_OK);
    // A plain begin takes no lock in SQLite until the first statement that reads, hence the
    // select. An immediate one takes the write lock at once.
    const char* begin = hold == Hold::Read ? "begin; select count(*) from fileObj;" : "begin immediate;";
    EXPECT_EQ(sqlite3_exec(connection_, begin, nullptr, nullptr, nullptr), SQLITE_OK);
}

DatabaseReader::~DatabaseReader() {
    sqlite3_exec(connection_, "rollback;", nullptr, nullptr, nullptr);
    sqlite3_close(connection_);
}

EngineTest::EngineTest() {
    // Comes first, because the database path below is built from ProgramDir().
    SetProgramDir(NewFolder());
    platform::MakeFolder(SeedDir());
    EXPECT_TRUE(database_.Open(ProgramDir() + "fileList.dat"));
    ForgetTasks();
}

// These settings are shared by the whole process and would otherwise carry over into the next
// test.
EngineTest::~EngineTest() {
    GetCacheLibrary().Attach({});
    FreePeerMemPool();
    SetTorrentMakerContinue(true);
    Settings().maxDownTaskSameTime = 20;
    Settings().canDelFile = 0;
}

// The new manager is built before the old one is destroyed, and starts without hub or publish
// queue, so both are set again. Requests still in disk_ and paths in queuedPaths_ stay.
void EngineTest::ForgetTasks() {
    tasks_ = std::make_unique<CTaskMgr>(database_, disk_, ids_);
    tasks_->SetHub(&hub_);
    tasks_->SetPublishQueue([this](const std::string& path) { queuedPaths_.push_back(path); });
}

LoadResult EngineTest::Restart() {
    ForgetTasks();
    // Throws when the database has no row; with several, only the first is loaded. Passing the row
    // on is what marks the add as a reload.
    const TaskDbRecord row = Rows().at(0);
    switch (row.type) {
        case TASK_KIND_SHARE:
            return tasks_->AddShareTask(row.hash, row.path, &row);
        case TASK_KIND_DOWNLOAD:
            return tasks_->AddDownloadTask(FileNameOf(row.path), FolderOf(row.path), &row).result;
        default:
            return tasks_->AddUploadTask(row.path, &row).result;
    }
}

std::vector<TaskDbRecord> EngineTest::Rows() {
    std::vector<TaskDbRecord> rows;
    EXPECT_EQ(database_.LoadAllTasks(rows), 0);
    return rows;
}

InfoHash EngineTest::Publish(const std::string& path, ByteSpan bytes, const std::string& ad) {
    PutFile(path, bytes);
    return tasks_->AddUploadTask(ad.empty() ? path : path + '|' + ad).hash;
}

InfoHash EngineTest::AddShare(const InfoHash& hash, const std::string& path) {
    EXPECT_EQ(tasks_->AddShareTask(hash, path), LoadResult::Loaded);
    return hash;
}

InfoHash EngineTest::AddShareWithMetainfo(const Metafile& file, const std::string& path) {
    // The share is added while the arguments are evaluated, so the task exists before its metainfo
    // is set.
    EXPECT_TRUE(tasks_->SetMetainfo(AddShare(file.Hash(), path), AsBytes(file.Text())));
    return file.Hash();
}

AddedTask EngineTest::AddDownload(const Metafile& file, const std::string& metafileName) {
    PutFile(SeedDir() + metafileName, file.Text());
    // Without its backslash, as a user may give it.
    return tasks_->AddDownloadTask(metafileName, folder_.substr(0, folder_.size() - 1));
}

ConnKey EngineTest::AddSeed(const InfoHash& hash, std::string_view peerId) {
    // The address is the same for each seed; the fresh connection id tells them apart.
    const ConnKey conn{{platform::kLoopback, 4000}, NewConnId()};
    PeerId id;
    std::ranges::copy(AsBytes(peerId), id.bytes.begin());
    tasks_->AddPeer(hash, conn, {}, id);
    tasks_->MarkPeerAsSeed(hash, conn);
    return conn;
}

BlockResult EngineTest::Answer(const InfoHash& hash, const ConnKey& conn, const BlockRange& request,
                               ByteSpan bytes) {
    // With pieces of 32768 bytes, index 2 and begin 16384 give 2 * 32768 + 16384 = 81920. Widening
    // the index first keeps the product from wrapping at 32 bits.
    const std::size_t offset = std::size_t{request.index} * tasks_->GetPieceLength(hash) + request.begin;
    return tasks_->ReceiveBlock(hash, conn, bytes.subspan(offset, request.length), request.index,
                                request.begin);
}

// Only an answer that queues a write runs the disk and counts towards `pieces`; after another
// result the next block is asked for. A failed write ends the loop and its index is left out. The
// indexes are in the order written, so the first shows where a resumed task went on.
std::vector<std::uint32_t> EngineTest::Feed(const InfoHash& hash, ByteSpan bytes, std::size_t pieces) {
    const ConnKey conn = AddSeed(hash);
    std::vector<std::uint32_t> written;
    while (written.size() < pieces) {
        const std::optional<BlockRange> request = tasks_->MakeRequestMessage(hash, conn);
        if (!request) {
            break;
        }
        if (Answer(hash, conn, *request, bytes) == BlockResult::WriteQueued) {
            disk_.Run(*tasks_);
            const CompletedIo done = tasks_->PopCompletedIo().value();
            if (done.result != IO_DONE) {
                break;
            }
            written.push_back(done.blocks.first.index);
        }
    }
    tasks_->RemovePeer(hash, conn);
    return written;
}

// A read that was accepted but failed also gives nothing. No older completion may be waiting,
// since the one popped is taken as this request's.
std::optional<Bytes> EngineTest::Serve(const InfoHash& hash, const ConnKey& conn, const BlockRange& request) {
    if (!tasks_->PostUploadRead(hash, conn, request, tasks_->FindPeer(hash, conn))) {
        return std::nullopt;
    }
    disk_.Run(*tasks_);
    CompletedIo done = tasks_->PopCompletedIo().value();
    EXPECT_EQ(done.blocks.first, request);
    return done.result == IO_DONE ? std::optional(std::move(done.data)) : std::nullopt;
}

Bytes EngineTest::Slice(ByteSpan bytes, std::size_t offset, std::size_t length) {
    return ToBytes(bytes.subspan(offset, length));
}

}  // namespace vantrel::test
