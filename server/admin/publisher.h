// Does the share queue's work on the task engine. It runs on that queue's worker.
#pragma once

#include "server/admin/admin_services.h"
#include "server/msg/http_agent.h"

namespace vantrel {

class Publisher final : public IPublisher {
public:
    Publisher(CTaskMgr& tasks, TaskAdder& adder, CHttpAgentInterface& agent, const MediaHooks& media)
        : tasks_(tasks), adder_(adder), agent_(agent), media_(media) {}

    std::optional<InfoHash> FindPublished(const std::string& path) override;
    std::optional<InfoHash> Publish(const std::string& pathAndAd) override;
    void Retract(const InfoHash& hash) override;
    void ShareLink(const LinkShareItem& item, const InfoHash& hash) override;

private:
    CTaskMgr& tasks_;
    TaskAdder& adder_;
    CHttpAgentInterface& agent_;
    const MediaHooks& media_;
};

}  // namespace vantrel
