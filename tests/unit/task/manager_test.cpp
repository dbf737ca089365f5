#include <functional>
#include <thread>

#include "common/link_code.h"
#include "tests/unit/task/engine_fixture.h"

namespace vantrel::test {
namespace {

using namespace std::chrono_literals;

using Manager = EngineTest;

TEST_F(Manager, DownloadsBeyondTheSlotsWaitAndAFinishedOneFreesItsSlot) {
    Settings().maxDownTaskSameTime = 1;
    const InfoHash first = AddShareWithMetainfo(metafile_, path_);
    EXPECT_EQ(tasks_->AddShareTask(first, folder_ + "again.mp4"), LoadResult::Duplicate);
    const InfoHash second = AddShare({std::byte{2}}, folder_ + "2.mp4");
    EXPECT_EQ(Rows().at(1).state, TASK_STATE_PAUSED);

    Feed(first, content_);
    tasks_->PeriodicUpkeep();
    EXPECT_EQ(tasks_->GetTaskState(second), TASK_STATE_PAUSED) << "only a cache node resumes by itself";
    EXPECT_EQ(tasks_->GetTaskState(AddShare({std::byte{3}}, folder_ + "3.mp4")), TASK_STATE_RUNNING);
}

TEST_F(Manager, PlayOnlyPausesAllOthersButThePinned) {
    const InfoHash played = AddShare({std::byte{1}}, folder_ + "1.mp4");
    AddShare({std::byte{2}}, folder_ + "2.mp4");
    tasks_->AddShareTask({std::byte{3}}, folder_ + "3.mp4", nullptr, {.pinned = true});
    tasks_->PauseAllTasks();
    EXPECT_EQ(tasks_->CountRunningTasks(), 1U);
    tasks_->RunAllTasks();
    EXPECT_TRUE(tasks_->SetTaskState(played, TaskStateOp::PlayOnly));
    EXPECT_FALSE(tasks_->SetTaskState(played, TaskStateOp{5}));
    EXPECT_EQ(tasks_->CountRunningTasks(), 2U);
    EXPECT_EQ(Rows().at(0).state, TASK_STATE_RUNNING);
    EXPECT_EQ(Rows().at(1).state, TASK_STATE_PAUSED);
}

// What is listed is what the next start makes again.
TEST_F(Manager, AChangeThatCannotBeStoredIsNotTaken) {
    using Hold = DatabaseReader::Hold;
    struct Case {
        const char* change;
        Hold hold;
        std::function<void(CTaskMgr&, const InfoHash&, const std::string&)> make;
    };
    const Case cases[] = {
        {"pause all", Hold::Write,
         [](CTaskMgr& tasks, const InfoHash&, const std::string&) { tasks.PauseAllTasks(); }},
        {"pause", Hold::Read,
         [](CTaskMgr& tasks, const InfoHash& hash, const std::string&) {
             tasks.SetTaskState(hash, TaskStateOp::Pause);
         }},
        {"limits of one", Hold::Write,
         [](CTaskMgr& tasks, const InfoHash& hash, const std::string& folder) {
             tasks.SetTaskLimits(hash, {.upLimit = 9, .antiLeech = FlagChange::Set}, folder);
         }},
        {"limits of a folder", Hold::Write,
         [](CTaskMgr& tasks, const InfoHash&, const std::string& folder) {
             tasks.SetTaskLimits(std::nullopt, {.upLimit = 9, .antiLeech = FlagChange::Set}, folder);
         }},
    };
    const auto listed = [this](const InfoHash& hash) {
        const TaskDbRecord record = tasks_->FindTask(hash)->Record();
        return std::tuple(record.state, record.uplimit, record.isverify);
    };
    const auto stored = [this](const InfoHash& hash) {
        for (const TaskDbRecord& record : Rows()) {
            if (record.hash == hash) {
                return std::tuple(record.state, record.uplimit, record.isverify);
            }
        }
        ADD_FAILURE() << "no row";
        return std::tuple(TASK_STATE_STOPPED, std::uint8_t{0}, TaskFlags{0});
    };
    std::uint8_t first = 0;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.change);
        const std::string folder = NewFolder();
        const InfoHash hash = AddShare({std::byte{++first}}, folder + "1.mp4");
        const auto before = stored(hash);
        {
            const DatabaseReader holder({}, row.hold);
            row.make(*tasks_, hash, folder);
            EXPECT_EQ(listed(hash), before);
        }
        tasks_->PeriodicUpkeep();
        EXPECT_EQ(stored(hash), before);
        row.make(*tasks_, hash, folder);
        EXPECT_NE(stored(hash), before);
        EXPECT_EQ(listed(hash), stored(hash));
    }
}

TEST_F(Manager, ProgressIsReportedOnceAndOnlyCompleteTasksAreAnnounced) {
    const InfoHash hash = AddShareWithMetainfo(metafile_, path_);
    Feed(hash, content_, 9);
    tasks_->ReportProgressToTracker();
    tasks_->AnnounceServableTasks();
    EXPECT_TRUE(hub_.calls.empty());

    Feed(hash, content_, 1);
    Publish(folder_ + "whole.mp4", Noise(10));
    tasks_->ReportProgressToTracker();
    tasks_->ReportProgressToTracker();
    tasks_->AnnounceServableTasks();
    EXPECT_EQ(hub_.calls, (Texts{"progress", "announce"}));
}

TEST_F(Manager, DescribesADownloadItsPeersAndItsFiles) {
    metafile_.announce = Metafile::kOtherTracker;
    metafile_.more = "5:adurl2:ad";
    const InfoHash hash = AddDownload(metafile_).hash;
    Publish(folder_ + "unlisted.mp4", Noise(10));
    Feed(hash, content_, 2);
    tasks_->AddDownloadedBytes(hash, AddSeed(hash), 999);
    clock_.Advance(239s);

    ByteBuffer out;
    tasks_->WriteActiveTasksStatus(out);
    tasks_->WritePeerList(hash, out);
    tasks_->WriteFileList(hash, out);
    tasks_->WriteProgress(hash, 9 * kPiece, out);
    tasks_->WriteFirstPiece(hash, out);
    WireReader in(out.View());
    EXPECT_EQ(in.U32(), 1U);
    const TaskStatusRecord status = TaskStatusRecord::Read(in).value();
    EXPECT_EQ(status.text, path_ + "|ad");
    EXPECT_EQ(
        std::tie(status.task.id, status.task.presentBytes, status.task.downloadRate, status.task.peerCount),
        std::tuple(1000U, 2 * kPiece, 99U, 1));
    EXPECT_EQ(PeerStatusRecord::Read(in).value().minutesConnected, 3);
    EXPECT_EQ(in.U32(), 1U);
    EXPECT_EQ(FileStatusRecord::Read(in).value().path, partial_);
    EXPECT_EQ(ToBytes(in.Take(33)),
              Hex("00008000 0000002E 0000000000010000 00000063 000000 C00000000000 00008000"));
    EXPECT_EQ(ToBytes(in.TakeRest()), Slice(content_, 0, kPiece));
    EXPECT_EQ(tasks_->GetAvailableEnd(hash), 9 * kPiece);
}

TEST_F(Manager, ListsTheDownloadsThatAWebSourceFeeds) {
    const InfoHash hash = AddShareWithMetainfo(metafile_, path_);
    Feed(hash, content_, 1);
    tasks_->SetSourceId(hash, {std::byte{'k'}});
    tasks_->AddHttpBytes(hash, 0x1000);
    ByteBuffer out;
    const auto transfer = [](const InfoHash& task) { return HttpActivity::Transfer{task, 2, 3}; };
    tasks_->WriteHttpSourceTasks({.playerRate = 1, .taskTransfer = transfer}, out);
    EXPECT_EQ(
        ToBytes(out.View()),
        Hex("00000001" + ToHex(AsBytes(HashToHex(hash))) + "6B" + std::string(38, '0') +
            "00000002 00000000 00001003 00007000 001683E8 00000000" + ToHex(AsBytes("movie.mp4")) + "00"));
}

TEST_F(Manager, OfThreadsThatPublishOneContentOneWins) {
    std::vector<std::jthread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([this, i] { Publish(folder_ + std::to_string(i) + ".mp4", content_); });
    }
    threads.clear();
    EXPECT_EQ(tasks_->CountTasksInDir(folder_), 1U);
    EXPECT_EQ(Rows().size(), 1U);
}

// Three published files, made a minute apart, and a share task that has no metainfo yet.
class Queries : public EngineTest {
protected:
    static constexpr std::uint32_t kFirstDate = 1'700'000'000;

    Queries() {
        std::uint32_t seed = 0;
        for (const char* name : {"media\\old\\B.mp4", "media\\a.mp4", "media2\\c.mp4"}) {
            Publish(folder_ + name, Noise(10, ++seed));
            clock_.Advance(60s);
        }
        AddShare({}, folder_ + "media\\d.mp4");
    }

    // The first letters of the file names.
    static std::string Initials(const std::vector<ExportLinkRecord>& links) {
        std::string initials;
        for (const ExportLinkRecord& link : links) {
            initials += link.path[link.path.size() - 5];
        }
        return initials;
    }
    std::string InitialsWhere(bool (*holds)(CTask&)) const {
        std::vector<ExportLinkRecord> links = tasks_->ListSharedTaskRecords();
        std::erase_if(links, [&](const auto& link) { return !holds(*tasks_->FindTaskByPath(link.path)); });
        return Initials(links);
    }
};

TEST_F(Queries, SelectByPathDateAndName) {
    const DateWindow firstTwo{kFirstDate, kFirstDate + 60};
    const std::pair<TaskPathFilter, const char*> byPath[] = {
        {{{}, 0, ""}, ""},
        {{{}, 1, folder_ + "media\\"}, "adB"},
        {{{}, 1, folder_ + "med"}, "cadB"},
        {{firstTwo, 3, folder_}, "aB"},
        {{firstTwo, 3, folder_ + "media2\\c.mp4"}, "c"},
        {{firstTwo, 2, "ignored"}, "aB"},
        {{firstTwo, 6, "b.mp4"}, ""},
        {{{}, 4, "OLD\\b.MP4"}, "B"},
    };
    for (const auto& [filter, initials] : byPath) {
        ByteBuffer out;
        tasks_->QueryTasksByPath(filter, out);
        EXPECT_EQ(Initials(ReadRecords<ExportLinkRecord>(out.View())), initials) << filter.text;
    }
    const std::pair<TaskQueryFilter, const char*> byType[] = {
        {{{}, TaskQueryType::All, folder_ + "media2\\"}, "c"},
        {{firstTwo, TaskQueryType::Window, folder_ + "media\\old\\"}, "B"},
        {{{}, TaskQueryType::Key, "", "A.MP4"}, "a"},
        {{{}, TaskQueryType{3}}, ""},
    };
    for (const auto& [filter, initials] : byType) {
        EXPECT_EQ(Initials(tasks_->QueryTasksByType(filter)), initials);
    }
}

TEST_F(Queries, ALimitedResultEndsWithAWholeRecord) {
    const std::string path = folder_ + "media2\\c.mp4";
    EXPECT_TRUE(tasks_->ListSharedTaskRecords(51 + path.size()).empty());
    const std::vector<ExportLinkRecord> links = tasks_->ListSharedTaskRecords(52 + path.size());
    ASSERT_EQ(links.size(), 1U);
    EXPECT_EQ(UnscrambleLinkHash(links[0].linkHash), tasks_->FindTaskByPath(path)->Hash());
    EXPECT_EQ(std::tie(links[0].fileSize, links[0].creationDate), std::tuple(10U, kFirstDate + 120));
}

TEST_F(Queries, ChangesReachAFolderOrOneFile) {
    tasks_->SetTaskLimits(std::nullopt, {.upLimit = 9, .antiLeech = FlagChange::Set}, folder_ + "media\\");
    tasks_->SetTaskFlags(TASK_FLAG_ANTI_LEECH, TASK_FLAG_ANTI_DOWNLOAD, folder_ + "media\\a.mp4",
                         std::nullopt);
    tasks_->RewriteAdUrls("dia\\o", "ad", std::nullopt);
    EXPECT_EQ(InitialsWhere([](CTask& task) { return task.UpLimit() == 9; }), "adB");
    EXPECT_EQ(InitialsWhere([](CTask& task) { return task.Flags() != 0; }), "dB");
    EXPECT_EQ(InitialsWhere([](CTask& task) { return task.GetAdUrl() == "ad"; }), "B");
    EXPECT_EQ(Rows().at(1).isverify, TASK_FLAG_ANTI_LEECH) << "flags alone are not saved";

    ByteBuffer out;
    EXPECT_EQ(tasks_->WriteTasksByKind(TaskListMode::Active, "", out), 0U);
    EXPECT_EQ(tasks_->WriteTasksByKind(TaskListMode::Active, folder_ + "media\\", out), 2U);
    EXPECT_EQ(tasks_->WriteTasksByKind(TaskListMode::UnfinishedShares, "", out), 1U);

    tasks_->DeleteUploadTasksUnderPath(folder_ + "media\\");
    EXPECT_EQ(Initials(tasks_->ListSharedTaskRecords()), "cd");
    EXPECT_EQ(hub_.calls, (Texts{"close", "close"}));
    EXPECT_EQ(Rows().size(), 2U);
}

}  // namespace
}  // namespace vantrel::test
