// A task manager on real files and a real database, with the disk workers and the hub played by the test.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "common/text.h"
#include "server/net/io_manager.h"
#include "server/task/seed_files.h"
#include "server/task/task_mgr.h"
#include "server/util/settings.h"
#include "tests/unit/support/metafiles.h"
#include "tests/unit/support/support.h"

struct sqlite3;

namespace vantrel::test {

using Texts = std::vector<std::string>;

// Carries out what was posted when it is told to.
struct ManualDisk final : IIoInterface {
    void Start(ITaskStorage& /*storage*/) override {}
    void Stop() override {}
    bool Post(IoRequest& request, char drive) override;
    bool PostIdle(IoRequest request, char drive) override;
    bool HasRoomForWrites(char /*drive*/) override { return !full; }
    std::optional<IoRequest> PopCompleted() override;
    platform::Event& GetCompletionEvent() override { return event; }
    void PushCompleted(IoRequest request) override { completed.push_back(std::move(request)); }
    void Run(ITaskStorage& storage);

    bool refusing = false;
    bool full = false;
    // The writes run as the stop's drain runs them.
    bool stopping = false;
    std::deque<IoRequest> queued, idle, completed;
    platform::Event event;
};

struct HubLog final : ITaskHub {
    void AnnounceTask(const InfoHash&) override { calls.emplace_back("announce"); }
    void ReportProgress(const InfoHash&, bool) override { calls.emplace_back("progress"); }
    void AddMasterSource(const InfoHash&) override { calls.emplace_back("source"); }
    void ResumeTask(const InfoHash&) override { calls.emplace_back("resume"); }
    void CloseTask(const InfoHash&) override { calls.emplace_back("close"); }
    void RequestMoreBlocks(const ConnKey&) override { calls.emplace_back("request"); }
    void DropConnection(const ConnKey&) override { calls.emplace_back("drop"); }

    Texts calls;
};

// Another program that holds the database in a read transaction for as long as it lives, so that no
// change of the server's can be committed meanwhile.
class DatabaseReader {
public:
    // By default the task database. A writer's hold keeps the server from writing at all, where a
    // reader's lets it write but not commit.
    enum class Hold { Read, Write };
    explicit DatabaseReader(const std::string& path = {}, Hold hold = Hold::Read);
    DatabaseReader(const DatabaseReader&) = delete;
    DatabaseReader& operator=(const DatabaseReader&) = delete;
    ~DatabaseReader();

private:
    sqlite3* connection_ = nullptr;
};

class EngineTest : public testing::Test {
protected:
    static constexpr std::uint32_t kPiece = 32768;

    EngineTest();
    ~EngineTest() override;

    // Forgets everything in memory, as a kill does.
    void ForgetTasks();
    // The same, and then makes the one task of the database again.
    LoadResult Restart();
    std::vector<TaskDbRecord> Rows();

    InfoHash Publish(const std::string& path, ByteSpan bytes, const std::string& ad = "");
    InfoHash AddShare(const InfoHash& hash, const std::string& path);
    InfoHash AddShareWithMetainfo(const Metafile& file, const std::string& path);
    AddedTask AddDownload(const Metafile& file, const std::string& metafileName = "set.torrent");

    ConnKey AddSeed(const InfoHash& hash, std::string_view peerId = "ZELK0100");
    BlockResult Answer(const InfoHash& hash, const ConnKey& conn, const BlockRange& request, ByteSpan bytes);
    // Plays an honest seed until `pieces` more are written or nothing is asked; returns their indexes.
    std::vector<std::uint32_t> Feed(const InfoHash& hash, ByteSpan bytes, std::size_t pieces = SIZE_MAX);
    // What a peer is sent for a request; nothing when it is rejected.
    std::optional<Bytes> Serve(const InfoHash& hash, const ConnKey& conn, const BlockRange& request);

    static Bytes Slice(ByteSpan bytes, std::size_t offset, std::size_t length);
    static bool Holds(const std::string& path, ByteSpan bytes) { return FileText(path) == AsText(bytes); }

    ManualClock clock_;
    const std::string folder_ = NewFolder();
    const std::string path_ = folder_ + "movie.mp4";
    const std::string partial_ = path_ + ".!mv";
    // Forty-five pieces and a short one.
    const Bytes content_ = Noise(45 * kPiece + 1000);
    Metafile metafile_{content_};

    CDbTaskConfig database_;
    CHash2ID ids_;
    ManualDisk disk_;
    HubLog hub_;
    Texts queuedPaths_;
    std::unique_ptr<CTaskMgr> tasks_;
};

}  // namespace vantrel::test
