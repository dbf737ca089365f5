// Turns the HTTP agent's notices into changes of tasks, and is the hub's way to the agent.
// The handlers run on the hub's network-data thread, one at a time, and hold no lock.
#pragma once

#include <functional>

#include "server/msg/http_agent.h"
#include "server/msg/msg_pool_interface.h"
#include "server/task/task_queries.h"

namespace vantrel {

class CTaskMgr;

// What the handlers need of the modules above them.
struct AgentHooks {
    // Queues a fetched file for publishing, and then for reporting to the link server.
    std::function<void(const std::string& path, const std::string& url, const RequestKey& key)> addLinkShare;
    std::function<bool(const InfoHash& hash, const std::string& path)> addTaskByHash;
    // Lets the browser that waits on `key` read from the task.
    std::function<void(const RequestKey& key, const InfoHash& hash)> bindRequestToTask;
};

class AgentHandlers final : public AgentLink {
public:
    AgentHandlers(CHttpAgentInterface& agent, CTaskMgr& tasks, CMsgPoolInterface& hub, AgentHooks hooks);

    void RemoveTask(const InfoHash& hash) override { agent_.RemoveTask(hash); }
    void CloseRequest(const InfoHash& key) override { agent_.OnClose(key, AgentClose::Initiative); }
    bool DispatchNextNotice() override;

    void DispatchAgentResult(const AgentNotice& notice);

private:
    void OnAgentFile(const AgentFileNotice& file);
    void OnAgentLink(const AgentLinkNotice& link);
    void OnAgentRange(const AgentRangeNotice& range);
    void OnAgentChunkFile(const AgentChunkFileNotice& chunk);
    void OnAgentLength(const AgentLengthNotice& length);

    void PublishWholeFile(const AgentFileNotice& file) const;
    // False when the file cannot be opened or the task has no metainfo.
    bool ImportPieces(const InfoHash& hash, const AgentFileNotice& file);
    ConnKey AddPseudoPeer(const InfoHash& hash, Endpoint server);
    void RequestNextRange(const InfoHash& hash, const ConnKey& source, std::string_view url);
    void RecordSource(const AgentLinkNotice& link);
    void DropTask(const InfoHash& hash);

    CHttpAgentInterface& agent_;
    CTaskMgr& tasks_;
    CMsgPoolInterface& hub_;
    const AgentHooks hooks_;
};

// The agent's figures, as CTaskMgr::WriteHttpSourceTasks takes them. The result refers to `agent`.
HttpActivity DescribeHttpActivity(CHttpAgentInterface& agent, std::uint32_t playerRate);

}  // namespace vantrel
