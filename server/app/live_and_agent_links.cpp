#include "server/app/live_and_agent_links.h"

#include "server/admin/admin.h"
#include "server/media/tarvo_wire.h"
#include "server/msg/agent_handlers.h"
#include "server/msg/tracker_interface.h"
#include "server/task/task_mgr.h"

namespace vantrel {
namespace {

void AddLinkShare(const std::string& path, const std::string& url, const RequestKey& key) {
    GetShareTaskMgr().AddLinkShare({path, url, key});
}

}  // namespace

void ConnectLiveChannels() {
    static CMsgLiveHandle wire(GetChannelMgr(), GetMsgPool(), [] { return GetTrackerMgr().GetClientId(); });
    GetMsgPool().Links().channels = &wire;
    GetMediaHooks().deleteAllChannels = [] { GetChannelMgr().DeleteAllChannels(); };
}

void ConnectHttpAgent() {
    static AgentHandlers handlers(
        GetHttpAgent(), GetTaskMgr(), GetMsgPool(),
        {AddLinkShare, GetMsgPool().Links().addTaskByHash, GetMediaHooks().bindRequestToTask});
    GetMsgPool().Links().agent = &handlers;
    GetHttpAgent().SetNoticeWake([] { GetMsgPool().WakeNetworkData(); });
}

}  // namespace vantrel
