// The agent's notices, from real transfers where they can be had, acting on a real task engine.
#include "server/msg/agent_handlers.h"

#include "common/path.h"
#include "common/sha1.h"
#include "server/net/io_manager.h"
#include "server/task/task_mgr.h"
#include "server/util/paths.h"
#include "server/util/settings.h"
#include "tests/unit/msg/agent_fixture.h"
#include "tests/unit/support/recording_hub.h"

namespace vantrel {
namespace {

using test::WaitUntil;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr std::size_t kPiece = 32768;

class AgentNotices : public test::AgentFixture {
protected:
    AgentNotices() {
        SetProgramDir(test::NewFolder());
        platform::MakeFolder(SeedDir());
        Settings().downPath.Set(downloads);
        database.Open(ProgramDir() + "tasks.dat");
        disk.Start(tasks);
        for (std::size_t start = 0; start < content.size(); start += kPiece) {
            pieceHashes_ += AsText(Sha1(AsBytes(content.substr(start, kPiece))));
        }
        hash = {Sha1(AsBytes(pieceHashes_))};
    }
    ~AgentNotices() override { disk.Stop(); }

    // What a peer does for a task that was added by its hash.
    void LearnMetainfo() {
        const std::string url(built_in::kMasterUrl);
        const std::string metainfo =
            Format("d4:infod6:lengthi%zue4:name8:clip.mp412:piece lengthi%zue6:pieces%zu:", content.size(),
                   kPiece, pieceHashes_.size()) +
            pieceHashes_ + Format("e8:announce%zu:%se", url.size(), url.c_str());
        ASSERT_TRUE(tasks.SetMetainfo(hash, AsBytes(metainfo)));
    }
    void AddTask() {
        tasks.AddShareTask(hash, downloads + "clip.mp4");
        LearnMetainfo();
    }
    void HandleNextNotice() {
        ASSERT_TRUE(WaitUntil([&] { return handlers.DispatchNextNotice(); }));
    }
    void FetchWhole(const std::string& body) {
        agent.OnClose(key, AgentClose::Erase);
        Forward();
        origin.NextRequest();
        origin.Reply("200 OK", body);
        HandleNextNotice();
    }
    void ServeRange() {
        const std::string request = origin.NextRequest();
        const auto [first, last, found] =
            SplitAtFirst(FindHttpHeader(request, "Range").value().substr(6), '-');
        const auto start = static_cast<std::size_t>(LeadingNumber(first));
        origin.Reply("206 Partial",
                     content.substr(start, static_cast<std::size_t>(LeadingNumber(last)) + 1 - start));
    }

    const std::string content = Content(4 * kPiece);
    const std::string downloads = test::NewFolder();
    InfoHash hash;
    std::vector<std::string> shared;
    std::vector<InfoHash> bound;

    CDbTaskConfig database;
    CHash2ID ids;
    CIomgr disk;
    CTaskMgr tasks{database, disk, ids};
    test::RecordingHub hub;
    AgentHandlers handlers{
        agent,
        tasks,
        hub,
        {.addLinkShare = [this](const auto& path, const auto& url,
                                const auto&) { shared.push_back(path + " " + url); },
         .addTaskByHash =
             [this](const auto& task, const auto& path) {
                 return tasks.AddShareTask(task, path) == LoadResult::Loaded;
             },
         .bindRequestToTask = [this](const auto&, const auto& task) { bound.push_back(task); }}};

private:
    std::string pieceHashes_;
};

TEST_F(AgentNotices, AWholeFileReplacesItsUnfinishedTaskAndIsPublished) {
    AddTask();
    agent.SetLinkHash(key, hash);
    FetchWhole(content);
    EXPECT_FALSE(tasks.HasTask(hash));

    FetchWhole("a later file of the same name");
    const std::string copy = downloads + "AccFile\\clip.mp4";
    EXPECT_TRUE(test::FileText(copy) == content);
    EXPECT_THAT(shared, ElementsAre(copy + " " + Url(), copy + " " + Url()));
}

TEST_F(AgentNotices, ALinkedDownloadBecomesATaskThatIsFinishedByRanges) {
    std::string start = content.substr(0, 2 * kPiece + kPiece / 2);
    start[kPiece] ^= 1;
    Forward();
    origin.NextRequest();
    origin.Send("HTTP/1.1 200 OK\r\nContent-Length: 131072\r\n\r\n" + start);
    AnswerLinkRequest("result=\"1\" hash=\"" + HashToHex(hash) + "\"><item url=\"" + Url() +
                      "\" size=\"131072\"/></Acc>");
    HandleNextNotice();
    EXPECT_EQ(tasks.GetTaskFullPath(hash), downloads + "clip.mp4");
    EXPECT_EQ(tasks.GetSourceId(hash), key);
    EXPECT_THAT(bound, ElementsAre(hash));

    LearnMetainfo();
    ASSERT_TRUE(WaitUntil([&] { return agent.GetDownloadedBytes(key) == start.size(); }));
    handlers.CloseRequest(key);
    HandleNextNotice();
    EXPECT_EQ(tasks.GetTaskBitfield(hash), test::Hex("80")) << "neither the damaged piece nor the half";
    EXPECT_FALSE(platform::PathExists(platform::TemporaryFolder() + "zelkacc\\clip.mp4"));
    ASSERT_EQ(hub.connections.size(), 1U);
    const ConnKey source = hub.connections.begin()->first;
    EXPECT_LT(source.id, ConnId{65536});
    EXPECT_EQ(AsText(tasks.GetPeerId(hash, source).value().bytes), "ZELK0000HTTPF970031D");

    for (int block = 0; block < 6; ++block) {
        ServeRange();
        HandleNextNotice();
    }
    ASSERT_TRUE(WaitUntil(
        [&] { return tasks.IsTaskComplete(hash) && platform::PathExists(downloads + "clip.mp4"); }));
    EXPECT_TRUE(test::FileText(downloads + "clip.mp4") == content);
}

TEST_F(AgentNotices, ACompleteTaskTakesOverFromTheDownload) {
    AddTask();
    for (std::uint32_t index = 0; index < 4; ++index) {
        tasks.ImportPiece(hash, index, AsBytes(content).subspan(index * kPiece, kPiece));
    }
    Forward();
    origin.NextRequest();
    origin.Send("HTTP/1.1 200 OK\r\nContent-Length: 131072\r\n\r\nstart");
    AnswerLinkRequest("result=\"1\" hash=\"" + HashToHex(hash) + "\"><item url=\"http://a/b.mp4\"/></Acc>");
    HandleNextNotice();
    EXPECT_TRUE(origin.ClientHangsUp());
    HandleNextNotice();
    EXPECT_TRUE(tasks.IsTaskComplete(hash));
    EXPECT_EQ(tasks.GetHttpSourceUrl(hash), "http://a/b.mp4");
    EXPECT_THAT(hub.connections, IsEmpty());
}

TEST_F(AgentNotices, TheLinkServerCannotChooseThePath) {
    for (const char* url : {"", "http://a/", "http://a/..", "http://a/con"}) {
        handlers.DispatchAgentResult(AgentLinkNotice{hash, key, url});
        EXPECT_FALSE(tasks.HasTask(hash)) << url;
    }
    handlers.DispatchAgentResult(AgentLinkNotice{hash, key, "http://a/..\\..\\C:b.mp4"});
    EXPECT_EQ(tasks.GetTaskFullPath(hash), downloads + ".._.._C_b.mp4");
}

TEST_F(AgentNotices, ARangeIntoAFileAnnouncesTheLengthAndThenFeedsItsTask) {
    AddTask();
    const ConnKey source{origin.Address(), ConnId{77}};
    hub.AddConnection(source, hash);
    tasks.AddPeer(hash, source, {}, std::nullopt);
    agent.AddUrlTaskWithKey(Url(), {source, 0, 70'000}, hash);
    origin.NextRequest();
    origin.Reply("206 Partial", content.substr(0, 70'000), "File-Length: 131072\r\n");

    HandleNextNotice();
    EXPECT_TRUE(tasks.IsHeadSkipEnabled(hash));
    HandleNextNotice();
    EXPECT_FALSE(tasks.IsHeadSkipEnabled(hash));
    EXPECT_EQ(tasks.GetTaskBitfield(hash), test::Hex("C0"));
    EXPECT_FALSE(tasks.FindPeer(hash, source));
    EXPECT_FALSE(hub.HasConnection(source));
}

TEST_F(AgentNotices, ARunningDownloadAppearsInTheListOfWebSources) {
    Forward();
    origin.NextRequest();
    origin.Send("HTTP/1.1 200 OK\r\nContent-Length: 256\r\n\r\n" + Content(160));
    ASSERT_TRUE(WaitUntil([&] { return agent.GetDownloadedBytes(key) == 160; }));

    const HttpActivity activity = DescribeHttpActivity(agent, 7);
    EXPECT_EQ(activity.taskTransfer(key).rate, 16U);
    EXPECT_EQ(activity.taskTransfer(key).downloadedBytes, 160U);
    ByteBuffer list;
    tasks.WriteHttpSourceTasks(activity, list);
    EXPECT_EQ(list.Release(), test::Hex("00000007" + std::string(80, '0') + HashToHex(key) +
                                        "00000010 00000000 000000A0 00000000 00000100 00000000" +
                                        ToHex(AsBytes("clip.mp4")) + "00"));
}

TEST_F(AgentNotices, WithoutATaskNoPseudoPeerIsLeftBehind) {
    const std::string path = test::NewFolder() + "part.mp4";
    test::PutFile(path, content);
    const AgentFileNotice partial{origin.Address(), key, Url(), path, 1'000'000, 4 * kPiece};
    const AgentNotice notices[] = {AgentLengthNotice{{}, key, 5}, AgentRangeNotice{{}, 0, Bytes(10)},
                                   AgentChunkFileNotice{partial}, partial};
    for (const AgentNotice& notice : notices) {
        handlers.DispatchAgentResult(notice);
    }
    EXPECT_THAT(hub.connections, IsEmpty());
    EXPECT_THAT(shared, IsEmpty());
    EXPECT_FALSE(platform::PathExists(path));
}

}  // namespace
}  // namespace vantrel
