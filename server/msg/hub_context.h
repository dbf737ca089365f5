// What the parts of the message hub work with. Each of these guards itself.
#pragma once

#include "server/msg/connection_map.h"
#include "server/msg/dispatch_mgr.h"
#include "server/msg/msg_pool_interface.h"
#include "server/msg/tracker_interface.h"
#include "server/task/task_mgr.h"

namespace vantrel {

struct HubContext {
    CMsgPoolInterface& hub;
    ConnectionMap& connections;
    const HubLinks& links;
    CDispatchMgrInterface& dispatch;
    CTrackerInterface& tracker;
    CTaskMgr& tasks;

    bool HasChannel(const InfoHash& hash) const { return links.channels && links.channels->HasChannel(hash); }
    // Asks the tracker for a new peer allowance.
    void PostAnnounceList(const InfoHash& hash) const {
        tracker.PostResourceRequest(hash, NP2TS_ANNOUNCE_LIST, true);
    }
};

}  // namespace vantrel
