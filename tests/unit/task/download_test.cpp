#include <sqlite3.h>

#include "server/util/paths.h"
#include "tests/unit/task/engine_fixture.h"

namespace vantrel::test {
namespace {

using namespace std::chrono_literals;
using Indexes = std::vector<std::uint32_t>;

class Download : public EngineTest {
protected:
    BlockRange Next(const ConnKey& conn) { return tasks_->MakeRequestMessage(hash_, conn).value(); }
    // Its piece hashes are made up, so that no content is needed.
    InfoHash AddLargeShare(std::uint32_t pieces, std::uint32_t pieceLength) {
        Metafile large(Bytes(1), pieceLength);
        large.length = std::int64_t{pieces} * pieceLength;
        large.pieces.resize(pieces * sizeof(Sha1Digest));
        return AddShareWithMetainfo(large, path_);
    }

    const InfoHash hash_ = metafile_.Hash();
};

TEST_F(Download, EndsAsAPublishedFileAndCompletesOnce) {
    AddShareWithMetainfo(metafile_, path_);
    EXPECT_EQ(platform::FileSize(partial_), content_.size());
    EXPECT_EQ(Feed(hash_, content_).size(), 46U);
    EXPECT_TRUE(tasks_->ImportPiece(hash_, 0, Slice(content_, 0, kPiece)));

    EXPECT_TRUE(Holds(path_, content_));
    EXPECT_FALSE(platform::PathExists(partial_));
    EXPECT_EQ(hub_.calls, Texts{"announce"});
    EXPECT_EQ(Rows().at(0).type, TASK_KIND_UPLOAD);
    EXPECT_EQ(Restart(), LoadResult::Loaded);
    EXPECT_TRUE(tasks_->IsTaskComplete(hash_));
}

TEST_F(Download, WrongMetainfoChangesNothing) {
    AddShare(hash_, path_);
    for (const std::string& wrong : {Metafile(Noise(100)).Text(), metafile_.Text().substr(0, 500)}) {
        EXPECT_FALSE(tasks_->SetMetainfo(hash_, AsBytes(wrong)));
    }
    EXPECT_FALSE(tasks_->EnsureMetainfo(hash_));
    EXPECT_TRUE(platform::ListFolder(SeedDir())->empty() && platform::ListFolder(folder_)->empty());
    EXPECT_TRUE(tasks_->SetMetainfo(hash_, AsBytes(metafile_.Text())));
}

TEST_F(Download, ABadPieceIsNeverWrittenAndARefusedWriteIsFetchedAgain) {
    AddShareWithMetainfo(metafile_, path_);
    const ConnKey conn = AddSeed(hash_, "ZELK12\6");
    const Bytes wrong = Noise(kPiece, 2);
    for (int attempt = 0; attempt < 10; ++attempt) {
        ASSERT_EQ(Next(conn), (BlockRange{0, 0, kPiece}));
        EXPECT_EQ(Answer(hash_, conn, {0, 0, kPiece}, wrong), BlockResult::Stored);
    }
    EXPECT_FALSE(tasks_->ImportPiece(hash_, 0, wrong));
    EXPECT_EQ(Answer(hash_, conn, {1, 0, kPiece}, content_), BlockResult::Stored) << "nobody asked for it";
    EXPECT_TRUE(disk_.queued.empty());

    disk_.refusing = true;
    EXPECT_EQ(Answer(hash_, conn, Next(conn), content_), BlockResult::WriteRefused);
    disk_.refusing = false;
    Feed(hash_, content_);
    EXPECT_TRUE(Holds(path_, content_));
}

TEST_F(Download, PiecesAreFetchedFromTheReadPositionOnAndThenFromTheStart) {
    AddShareWithMetainfo(metafile_, path_);
    tasks_->UpdateAvailableEnd(hash_, 43 * kPiece + 5);
    EXPECT_EQ(Feed(hash_, content_, 5), (Indexes{43, 44, 45, 0, 1}));

    const ConnKey conn = AddSeed(hash_);
    tasks_->SetPeerBitfield(hash_, conn, Hex("FF"));
    EXPECT_FALSE(tasks_->MakeRequestMessage(hash_, conn)) << "a bitfield of another length";
    tasks_->SetPeerBitfield(hash_, conn, Hex("C0 00 00 00 00 1F"));
    EXPECT_FALSE(tasks_->MakeRequestMessage(hash_, conn)) << "only what is present, and spare bits";
    tasks_->SetPeerHave(hash_, conn, 9);
    EXPECT_EQ(tasks_->NextHttpRange(hash_, conn).value().offset, 9 * kPiece);
}

TEST_F(Download, HeadSkipStartsAtFiveMebibytesAndMemoryIsCappedAtThirty) {
    constexpr std::uint32_t kLargePiece = 4 << 20;
    const InfoHash hash = AddLargeShare(20, kLargePiece);
    const ConnKey conn = AddSeed(hash);
    tasks_->EnableHeadSkip(hash);
    EXPECT_EQ(tasks_->MakeRequestMessage(hash, conn).value().index, 1U);
    tasks_->CancelPeerRequests(hash, conn);
    tasks_->DisableHeadSkip(hash);

    // A player that jumps about leaves pieces behind that lack their last block.
    const Bytes mostOfAPiece(kLargePiece - kBlockSize);
    for (std::uint32_t index = 2; index <= 10; ++index) {
        tasks_->UpdateAvailableEnd(hash, std::uint64_t{index} * kLargePiece);
        const BlockRange request = tasks_->MakeRequestMessage(hash, conn).value();
        EXPECT_EQ(request.index, index < 10 ? index : 1);
        tasks_->ReceiveBlock(hash, conn, mostOfAPiece, request.index, request.begin);
    }
}

TEST_F(Download, PiecesThatWereBegunEmptyDoNotGetRoundTheMemoryCap) {
    constexpr std::uint32_t kLargePiece = 16 << 20;
    const InfoHash hash = AddLargeShare(8, kLargePiece);
    const ConnKey conn = AddSeed(hash);
    const auto offerOnly = [&](std::uint32_t index) {
        tasks_->CancelPeerRequests(hash, conn);
        tasks_->SetPeerBitfield(hash, conn, Bytes{std::byte{0x80} >> index});
        return tasks_->MakeRequestMessage(hash, conn).has_value();
    };
    for (std::uint32_t index = 0; index < 8; ++index) {
        ASSERT_TRUE(offerOnly(index));
    }
    const Bytes mostOfAPiece(kLargePiece - kBlockSize);
    for (std::uint32_t index = 0; index < 4; ++index) {
        ASSERT_TRUE(offerOnly(index));
        tasks_->ReceiveBlock(hash, conn, mostOfAPiece, index, 0);
    }
    EXPECT_FALSE(offerOnly(4));
    EXPECT_TRUE(offerOnly(0));

    tasks_->CancelPeerRequests(hash, conn);
    tasks_->PeriodicUpkeep();
    EXPECT_EQ(hub_.calls, Texts{"request"});
    EXPECT_TRUE(offerOnly(4)) << "the piece that nobody brought has made room";
}

TEST_F(Download, SlotsComeBackByRejectionAndByExpiry) {
    AddShareWithMetainfo(metafile_, path_);
    const ConnKey first = AddSeed(hash_);
    const ConnKey second = AddSeed(hash_);
    tasks_->UpdateAvailableEnd(hash_, kPiece);
    for (const ConnKey& conn : {first, first, second, second}) {
        Next(conn);
    }
    EXPECT_EQ(tasks_->GetPeerState(hash_, first), PEER_STATE_BUSY);

    // The first peer has the priority piece 1, the second piece 2.
    clock_.Advance(5001ms);
    tasks_->PeriodicUpkeep();
    EXPECT_EQ(hub_.calls, Texts{"request"});
    EXPECT_EQ(tasks_->GetPeerState(hash_, first), PEER_STATE_READY);
    EXPECT_EQ(tasks_->GetFreeRequestSlots(hash_, second), 0);
    EXPECT_EQ(Next(first), (BlockRange{1, 0, kBlockSize}));

    tasks_->ImportPiece(hash_, 2, Slice(content_, 2 * kPiece, kPiece));
    EXPECT_FALSE(tasks_->CancelRequest(hash_, second, {2, 0, kBlockSize}));
    EXPECT_EQ(tasks_->GetFreeRequestSlots(hash_, second), 1);
    clock_.Advance(27s);
    tasks_->PeriodicUpkeep();
    EXPECT_EQ(tasks_->GetFreeRequestSlots(hash_, second), 2);
}

TEST_F(Download, StoppingDeletesItsFilesAtOnceAndLateWritesComeToNothing) {
    AddShareWithMetainfo(metafile_, path_);
    const ConnKey conn = AddSeed(hash_, "ZELK12\6");
    ASSERT_EQ(Answer(hash_, conn, Next(conn), content_), BlockResult::WriteQueued);
    RefPtr<CTask> held = tasks_->FindTask(hash_);
    tasks_->SetTaskState(hash_, TaskStateOp::Delete);

    disk_.Run(*tasks_);
    EXPECT_FALSE(tasks_->PopCompletedIo());
    Bytes piece = Slice(content_, 0, kPiece);
    EXPECT_FALSE(held->WriteData(0, piece));
    EXPECT_TRUE(platform::ListFolder(SeedDir())->empty() && platform::ListFolder(folder_)->empty());

    AddShareWithMetainfo(metafile_, path_);
    held = nullptr;
    EXPECT_TRUE(platform::PathExists(partial_));
}

TEST_F(Download, NothingIsAskedForWhileTheDriveHasTooMuchToWriteAndThePeersAreAskedAgainAfter) {
    AddShareWithMetainfo(metafile_, path_);
    const ConnKey conn = AddSeed(hash_, "ZELK12\6");
    disk_.full = true;
    EXPECT_FALSE(tasks_->MakeRequestMessage(hash_, conn));
    disk_.PushCompleted({.op = IO_OP_WRITE});
    tasks_->PopCompletedIo();
    EXPECT_TRUE(hub_.calls.empty()) << "the drive is still full";

    disk_.full = false;
    disk_.PushCompleted({.op = IO_OP_WRITE});
    tasks_->PopCompletedIo();
    EXPECT_EQ(hub_.calls, Texts{"request"});
    EXPECT_EQ(Next(conn), (BlockRange{0, 0, kPiece}));
    disk_.PushCompleted({.op = IO_OP_WRITE});
    tasks_->PopCompletedIo();
    EXPECT_EQ(hub_.calls.size(), 1U) << "each wait is told once";
}

TEST_F(Download, APieceThatAFullDriveRefusesIsAskedForAgainOnceTheDriveHasRoom) {
    AddShareWithMetainfo(metafile_, path_);
    const ConnKey conn = AddSeed(hash_, "ZELK12\6");
    const BlockRange request = Next(conn);
    // The last block that the peer was asked for completes a piece while the drive is past its bound.
    disk_.full = true;
    disk_.refusing = true;
    EXPECT_EQ(Answer(hash_, conn, request, content_), BlockResult::WriteRefused);
    EXPECT_TRUE(hub_.calls.empty());

    disk_.full = false;
    disk_.refusing = false;
    disk_.PushCompleted({.op = IO_OP_WRITE});
    tasks_->PopCompletedIo();
    EXPECT_EQ(hub_.calls, Texts{"request"});
    EXPECT_EQ(Next(conn), request) << "the piece is fetched again";
}

TEST_F(Download, AStopWhoseRowCannotBeDeletedLeavesTheFilesToTheTaskThatComesBack) {
    AddShareWithMetainfo(metafile_, path_);
    ASSERT_EQ(Feed(hash_, content_, 20).size(), 20U);
    database_.Close();
    tasks_->SetTaskState(hash_, TaskStateOp::Delete);
    EXPECT_FALSE(tasks_->FindTask(hash_));
    EXPECT_TRUE(platform::PathExists(partial_));

    ASSERT_TRUE(database_.Open(ProgramDir() + "fileList.dat"));
    EXPECT_EQ(Restart(), LoadResult::Loaded);
    EXPECT_EQ(tasks_->FindTask(hash_)->Summary().presentBytes, 20U * kPiece);
    EXPECT_EQ(Feed(hash_, content_).size(), 26U);
    EXPECT_TRUE(Holds(path_, content_));
}

int CountRows(sqlite3* database) {
    int count = -1;
    const auto take = [](void* out, int, char** values, char**) {
        *static_cast<int*>(out) = std::atoi(values[0]);
        return 0;
    };
    sqlite3_exec(database, "select count(*) from fileObj;", take, &count, nullptr);
    return count;
}

// A stop inside a batch (a folder's withdrawal, say) commits the row's deletion before the files go: seen
// by another connection at once, or, when that commit fails, the files stay for the task that comes back.
TEST_F(Download, AStopInsideABatchDeletesTheFilesOnlyOnceTheRowsDeletionIsCommitted) {
    for (const bool commitFails : {false, true}) {
        SCOPED_TRACE(commitFails ? "the commit fails" : "the commit works");
        AddShareWithMetainfo(metafile_, path_);
        ASSERT_EQ(Feed(hash_, content_, 20).size(), 20U);
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(platform::NativePath(ProgramDir() + "fileList.dat").c_str(), &other),
                  SQLITE_OK);
        {
            const CDbTaskConfig::Batch batch(database_);
            if (commitFails) {
                ASSERT_EQ(
                    sqlite3_exec(other, "begin; select count(*) from fileObj;", nullptr, nullptr, nullptr),
                    SQLITE_OK);
            }
            tasks_->SetTaskState(hash_, TaskStateOp::Delete);
            EXPECT_EQ(platform::PathExists(partial_), commitFails);
            sqlite3_exec(other, "rollback;", nullptr, nullptr, nullptr);
            EXPECT_EQ(CountRows(other), commitFails ? 1 : 0);
        }
        sqlite3_close(other);
        if (commitFails) {
            EXPECT_EQ(Restart(), LoadResult::Loaded);
            ASSERT_TRUE(tasks_->FindTask(hash_)) << "the row came back";
            EXPECT_EQ(tasks_->FindTask(hash_)->Summary().presentBytes, 20U * kPiece);
            tasks_->SetTaskState(hash_, TaskStateOp::Delete);
        }
        EXPECT_TRUE(Rows().empty());
        EXPECT_FALSE(platform::PathExists(partial_));
    }
}

TEST_F(Download, AFileInTheWayIsKeptAndTheTaskStaysADownload) {
    AddShareWithMetainfo(metafile_, path_);
    PutFile(path_, "the provider's");
    Feed(hash_, content_);
    EXPECT_EQ(FileText(path_), "the provider's");
    EXPECT_TRUE(Holds(partial_, content_));
    EXPECT_EQ(tasks_->GetTaskKind(hash_), TASK_KIND_SHARE);
    EXPECT_EQ(Rows().at(0).type, TASK_KIND_SHARE);

    EXPECT_EQ(Restart(), LoadResult::Complete);
    EXPECT_EQ(FileText(path_), "the provider's");
    platform::RemoveFile(path_);
    EXPECT_EQ(Restart(), LoadResult::Complete);
    EXPECT_TRUE(Holds(path_, content_));
}

// The slot of the drive that writes the last piece. The test acts just before it is taken back.
struct WatchedSlot final : IDriveSlot {
    void Release() override { calls.emplace_back("release"); }
    void Retake() override {
        calls.emplace_back("retake");
        meanwhile();
    }
    bool Stopping() const override { return stopping; }

    std::function<void()> meanwhile;
    bool stopping = false;
    Texts calls;
};

TEST_F(Download, AFileOfTheSameSizeInTheWayIsComparedWithTheDriveLetGoAndLookedAtAgainAfter) {
    const Bytes other = Noise(content_.size(), 9);
    const struct {
        const char* what;
        std::function<void(const std::string& path)> meanwhile;
        bool stopping;
        bool finished;
        const Bytes& finalHolds;
    } cases[] = {
        {"left alone", [](const std::string&) {}, false, true, content_},
        {"replaced",
         [&](const std::string& path) {
             PutFile(path + ".new", other);
             platform::RenameFile(path + ".new", path, platform::IfExists::Replace);
         },
         false, false, other},
        {"removed", [](const std::string& path) { platform::RemoveFile(path); }, false, true, content_},
        {"stopping", [](const std::string&) {}, true, false, content_},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        const std::string path = NewFolder() + "movie.mp4";
        AddShareWithMetainfo(metafile_, path);
        PutFile(path, content_);
        const std::vector<std::uint32_t> fed = Feed(hash_, content_, 45);
        ASSERT_EQ(fed.size(), 45U);
        std::uint32_t last = 0;
        while (std::ranges::count(fed, last) != 0) {
            ++last;
        }

        WatchedSlot slot;
        slot.meanwhile = [&] { row.meanwhile(path); };
        slot.stopping = row.stopping;
        Bytes piece =
            Slice(content_, last * kPiece, std::min<std::size_t>(kPiece, content_.size() - last * kPiece));
        EXPECT_TRUE(tasks_->FindTask(hash_)->WriteData(last, piece, slot));
        EXPECT_EQ(slot.calls, (Texts{"release", "retake"}));
        EXPECT_EQ(platform::PathExists(path + ".!mv"), !row.finished);
        EXPECT_TRUE(Holds(path, row.finalHolds));
        EXPECT_EQ(tasks_->GetTaskKind(hash_), row.finished ? TASK_KIND_UPLOAD : TASK_KIND_SHARE);
        if (row.stopping) {
            EXPECT_EQ(Restart(), LoadResult::Complete) << "the next start finishes";
            EXPECT_FALSE(platform::PathExists(path + ".!mv"));
        }
        tasks_->SetTaskState(hash_, TaskStateOp::Delete);
    }
}

TEST_F(Download, AFailedWriteIsNoProgress) {
    metafile_.announce = Metafile::kOtherTracker;
    const InfoHash hash = AddDownload(metafile_).hash;
    platform::MakeFolder(partial_);
    EXPECT_TRUE(Feed(hash, content_).empty());
    platform::RemoveEmptyFolder(partial_);
    EXPECT_EQ(Feed(hash, content_).size(), 46U);
}

TEST_F(Download, AProtectedTaskKeepsItsFirstPieceOffTheDisk) {
    AddShare(hash_, path_);
    tasks_->SetTaskLimits(hash_, {.antiDownload = FlagChange::Set}, "");
    tasks_->SetMetainfo(hash_, AsBytes(metafile_.Text()));
    Feed(hash_, content_);
    EXPECT_TRUE(Holds(path_, ByteSpan(content_).subspan(kPiece)));
    EXPECT_EQ(Serve(hash_, {}, {0, kPiece - 4, 10}), Slice(content_, kPiece - 4, 10));

    EXPECT_EQ(Rows().at(0).type, TASK_KIND_SHARE);
    EXPECT_EQ(Restart(), LoadResult::Failed);
    EXPECT_FALSE(platform::PathExists(path_));
}

class MultiFileDownload : public EngineTest {
protected:
    MultiFileDownload() {
        metafile_.announce = Metafile::kOtherTracker;
        metafile_.files = {
            {{"a.!mv.avi"}, 100}, {{"sub", "empty"}, 0}, {{"sub", "b"}, std::ssize(content_) - 100}};
    }

    bool IsOnDisk() const {
        return Holds(first_, Slice(content_, 0, 100)) && Holds(folder_ + "set\\sub\\empty", {}) &&
               Holds(folder_ + "set\\sub\\b", ByteSpan(content_).subspan(100));
    }

    const std::string first_ = folder_ + "set\\a.!mv.avi";
};

TEST_F(MultiFileDownload, SpreadsOverItsFilesAndComesBackComplete) {
    const InfoHash hash = AddDownload(metafile_).hash;
    Feed(hash, content_);
    EXPECT_TRUE(IsOnDisk());

    EXPECT_EQ(Restart(), LoadResult::Complete);
    EXPECT_EQ(tasks_->GetTaskKind(hash), TASK_KIND_UPLOAD);
    EXPECT_EQ(Serve(hash, {}, {0, 50, 100}), Slice(content_, 50, 100));
    tasks_->DeleteTask(hash);
    EXPECT_TRUE(IsOnDisk());
}

TEST_F(MultiFileDownload, StartsAgainWhenAFileHasGone) {
    const InfoHash hash = AddDownload(metafile_).hash;
    Feed(hash, content_);
    platform::RemoveFile(first_);
    EXPECT_EQ(Restart(), LoadResult::Loaded);
    EXPECT_EQ(Feed(hash, content_).size(), 46U);
    EXPECT_TRUE(IsOnDisk());
    EXPECT_EQ(platform::ListFolder(folder_ + "set\\sub")->size(), 2U);
}

TEST_F(MultiFileDownload, TakesItsFoldersWithItWhenStopped) {
    const InfoHash hash = AddDownload(metafile_).hash;
    Feed(hash, content_, 3);
    tasks_->DeleteTask(hash);
    EXPECT_TRUE(platform::ListFolder(SeedDir())->empty() && platform::ListFolder(folder_).value().empty());
}

TEST_F(MultiFileDownload, ARefusedOneIsNotRegisteredAndHarmsNoOther) {
    EXPECT_EQ(AddDownload(metafile_, "...torrent").result, LoadResult::Failed);
    EXPECT_EQ(tasks_->AddDownloadTask("missing.torrent", folder_).result, LoadResult::Failed);
    EXPECT_EQ(AddDownload(Metafile(content_), "ours.torrent").result, LoadResult::Failed);
    for (const Texts& path : {Texts{"SUB", "B"}, Texts{"sub. ", "b"}, Texts{"sub", "b.!MV"}}) {
        Metafile twice = metafile_;
        twice.files[1].path = path;
        EXPECT_EQ(AddDownload(twice).result, LoadResult::Failed) << path[0] << path[1];
    }
    EXPECT_EQ(tasks_->GetTaskCount(), 0U);

    const RefPtr<CTask> live = tasks_->FindTask(AddDownload(metafile_).hash);
    EXPECT_EQ(AddDownload(metafile_, "again.torrent").result, LoadResult::Duplicate);
    EXPECT_EQ(tasks_->AddShareTask(InfoHash{}, first_), LoadResult::Failed);
    EXPECT_EQ(tasks_->FindTask(metafile_.Hash()), live);

    Metafile single(Noise(100));
    single.announce = Metafile::kOtherTracker;
    single.name = "b";
    PutFile(SeedDir() + "single.torrent", single.Text());
    EXPECT_EQ(tasks_->AddDownloadTask("single.torrent", folder_ + "x\\..\\.\\set/sub").result,
              LoadResult::Failed);
}

}  // namespace
}  // namespace vantrel::test
