#include "server/app/init_app.h"

#include <system_error>

#include "platform/file.h"
#include "platform/service.h"
#include "server/admin/admin.h"
#include "server/app/host_environment.h"
#include "server/app/live_and_agent_links.h"
#include "server/app/main_config.h"
#include "server/media/http_server.h"
#include "server/media/live_server.h"
#include "server/msg/dispatch_mgr.h"
#include "server/msg/msg_pool_interface.h"
#include "server/msg/tracker_interface.h"
#include "server/net/drive_io_worker.h"
#include "server/util/cache_library.h"
#include "server/util/log.h"
#include "server/util/mem_pool.h"
#include "server/util/paths.h"
#include "server/util/settings.h"

namespace vantrel {
namespace {

void InitDefaults() {
    InitNetworkEnvironment();
    State().localAddress = GetPublicLocalAddress();
}

void PrepareFoldersAndSettings() {
    platform::MakeFolder(SeedDir());
    platform::MakeFolder(LogDir());
    LoadMainConfig(MainIniPath());
    GetIpRules().LoadIpRules();
    GetDomainRules().LoadDomainRules();
}

// Gives each module what it needs of the ones above it. Nothing runs yet.
void ConnectModules() {
    const auto queueForPublishing = [](const std::string& path) { GetShareTaskMgr().AddPath(path); };
    GetTaskMgr().SetPublishQueue(queueForPublishing);

    HubLinks& links = GetMsgPool().Links();
    links.isClientIpAllowed = std::bind_front(&IpRules::IsClientIpAllowed, &GetIpRules());
    links.addTaskByHash = std::bind_front(&TaskAdder::AddTaskByHash, &GetTaskAdder());
    links.addSharePath = queueForPublishing;
    GetMediaHooks().bindRequestToTask =
        std::bind_front(&CHttpServerMgr::BindRequestToTask, &GetHttpServerMgr());
    ConnectLiveChannels();
    ConnectHttpAgent();
}

// Logs the line of a step that has failed.
bool Succeeded(bool result, const char* failureLine) {
    if (!result) {
        LogMessage(LOG_ERROR, "%s\n", failureLine);
    }
    return result;
}

bool LoadTasks() {
    return Succeeded(GetTaskAdder().LoadTasksFromDb(platform::IsStopRequested), "Load Task Failed!");
}

void SetNatType() {
    LogMessage(LOG_INFO, "now [NAT_TYPE]: %d\n", 0);
    State().natType = Settings().tcp_udp ? 1 : 0;
}

bool StartTrackerClient() {
    CTrackerInterface& tracker = GetTrackerMgr();
    if (const HostAndPort master = Settings().master.Get(); !master.host.empty()) {
        tracker.SetMasterServer(master);
    }
    if (const HostAndPort stun = Settings().stunServer.Get(); !stun.host.empty()) {
        tracker.SetStunServer(stun);
    }
    return tracker.Start();
}

void LogStep(const char* line) {
    LogMessage(LOG_INFO, "%s\n", line);
}

bool StartModules() {
    InitDefaults();
    PrepareFoldersAndSettings();
    ConnectModules();
    if (Settings().isRemoteAdmin && !GetWebAdminServer().Start(kWebAdminPort)) {
        // The line before says why: the port was taken, or its thread could not be made.
        LogMessage(LOG_ERROR, "There is no browser administration on port %d.\n", kWebAdminPort);
    }
    LogStep("App Initialing...Load config from file...Finish.");

    // A cache node loads its tasks before it goes on the network, so that it registers with all of them.
    const bool isCacheNode = GetCacheLibrary().IsLoaded();
    if (isCacheNode) {
        GetCacheLibrary().Init(State().cacheTaskCount);
        if (!LoadTasks()) {
            return false;
        }
    }

    if (!Succeeded(GetHttpServerMgr().Start(Settings().htpPort), "_____Init CHttpServerMgr is Fail!")) {
        return false;
    }

    if (Settings().isUseMemPoolMode) {
        AllocPeerMemPool(Settings().memPoolBlockNum);
    }

    // The console's adds are answered from here on, and a task that it is told of must have its row, so
    // the database cannot wait for the task load. A failure is logged there, when the load tries again.
    GetTaskAdder().OpenDatabase();
    if (!Succeeded(GetServerFrame().Start(kAdminPort), "_____Init IAppFrame is Fail!")) {
        return false;
    }

    SetNatType();
    if (!GetDispatchMgr().Start()) {
        // Players and outgoing connections are served all the same.
        LogMessage(LOG_ERROR, "The peer port %d is not available.\n", kPeerPort);
    }
    if (!Succeeded(StartTrackerClient(), "_____Init CTrackerInterface is Fail!")) {
        return false;
    }
    GetMsgPool().Start();
    if (!GetHttpServer2().Start()) {
        // The line before says why: the port was taken, or its thread could not be made.
        LogMessage(LOG_ERROR, "There are no live channels on port %d.\n", kLivePort);
    }

    if (!isCacheNode && !LoadTasks()) {
        return false;
    }
    GetShareTaskMgr().Start();

    LogStep("App Initialing...Start all modules...Finish.");
    return true;
}

}  // namespace

bool CInitApp::Start() {
    // The steps that make their threads on demand refuse that work when the system has none to give; a
    // module's own threads are made here, and one that cannot be made ends the start, not the process.
    try {
        return StartModules();
    } catch (const std::system_error& error) {
        LogMessage(LOG_ERROR, "A thread of the start could not be made (%s).\n", error.what());
        return false;
    }
}

void CInitApp::Stop() {
    // A batch's step that another program's hold on the task database keeps open is tried again until the
    // drives' writing time, counted from here, is up: a held file makes the stop last no longer than a slow
    // drive does, and one busy wait more.
    const auto retryCommitUntil =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(DriveIoWorker::kStopWritingTime);
    GetCacheLibrary().Stop();

    GetHttpServerMgr().Stop();
    LogStep("HTTP Server Module Stop()!");

    GetServerFrame().Stop();
    GetWebAdminServer().Stop();
    LogStep("App Frame Stop()!");

    GetShareTaskMgr().Stop();
    LogStep("Share Task Mgr Module Routine Stop()!");

    GetHttpServer2().Stop();
    LogStep("Live Service Module Routine Stop()!");

    // The hub's stop ends with the drives' writes, after which no piece is half written.
    GetMsgPool().Stop();
    LogStep("Msg Mgr Module Routine Stop()!");
    GetTaskMgr().SaveAllProgress();
    LogStep("Progress files saved!");

    GetDispatchMgr().Stop();
    LogStep("Dispatch Mgr Module Routine service Stop()!");

    GetTrackerMgr().Stop();
    LogStep("Tracker Client Net Module Routine Stop()!");

    GetDbTaskConfig().Close(retryCommitUntil);
    LogStep("Close DB connect Module!");

    LogStep("Share Task Mgr Module __distruct_OBJ()!");

    LogStep("App Frame Module __distruct_OBJ()!");

    LogStep("Tracker Client Net Module __distruct_OBJ()!");

    LogStep("Dispatch Mgr Module __distruct_OBJ()!");

    LogStep("Task Mgr Module __distruct_OBJ()!");

    LogStep("NetAdmin Module __distruct_OBJ()!");

    FreePeerMemPool();
    LogStep("Free Peer Mem Pool !");
}

}  // namespace vantrel
