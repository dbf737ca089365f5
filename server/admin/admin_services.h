// The modules that admin commands and the browser administration act on. Each guards its own state.
#pragma once

#include <functional>
#include <string_view>

#include "server/admin/access_rules.h"
#include "server/admin/share_task_mgr.h"
#include "server/admin/task_adder.h"
#include "server/msg/tracker_interface.h"

namespace vantrel {

// What the administration needs of the media services above it. The start sequence fills them in
// before any thread runs; one that stays empty is passed over.
struct MediaHooks {
    std::function<void()> deleteAllChannels;
    std::function<void(const InfoHash& requestKey, const InfoHash& task)> bindRequestToTask;
};

struct AdminServices {
    CTaskMgr& tasks;
    CHash2ID& ids;
    CMsgPoolInterface& hub;
    CTrackerInterface& tracker;
    TaskAdder& adder;
    CShareTaskMgr& shareQueue;
    IpRules& ipRules;
    DomainRules& domainRules;
    const MediaHooks& media;

    // Queues the files in and below the folder as one batch.
    void PublishFolder(std::string_view folder, std::string_view adText) const;
    // Takes the files in and below the folder out of the queue and out of service. They stay on the disk.
    void WithdrawFolder(std::string_view folder) const;

    ServerStatusBlock GetStatus() const;
};

}  // namespace vantrel
