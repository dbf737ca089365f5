// The HTTP agent itself: its requests, their connections, and the thread that drives them.
//
// One lock guards everything, the requests' files included. Names are resolved and speed samples
// recorded without it.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "server/msg/agent_request.h"
#include "server/net/socket_loop.h"
#include "server/util/speed_counter.h"

namespace vantrel {

class CHttpAgent final : public CHttpAgentInterface {
public:
    static constexpr std::size_t kMaxConnections = 64;

    // `onSampleExpired` passes the sample's negative count to this agent's AddBytes.
    CHttpAgent(HostResolver resolve, SpeedSample::Callback onSampleExpired);
    ~CHttpAgent() override { Stop(); }

    void Start() override;
    void Stop() override;

    AgentAddResult AddTask(std::string_view request, std::string_view url, const RequestKey& key,
                           std::uint32_t startOffset) override;
    AgentRead ReadData(const RequestKey& key, MutableByteSpan buffer, std::uint32_t offset) override;
    Bytes GetRawReply(const RequestKey& key) override;
    bool OnClose(const RequestKey& key, AgentClose how) override;

    bool AddUrlTask(std::string_view url, const HttpRangeRequest& range) override;
    bool AddUrlTaskWithKey(std::string_view url, const HttpRangeRequest& range,
                           const RequestKey& key) override;

    bool ShareHashXmlFromLinkServer(const LinkShareRecord& record) override;
    bool QueryHashXmlFromLinkServer(std::string_view url, const RequestKey& linkKey) override;
    void SetLinkHash(const RequestKey& linkKey, const InfoHash& hash) override;
    std::optional<InfoHash> GetLinkHash(const RequestKey& linkKey) override;

    std::optional<AgentNotice> PopNotice() override;
    void SetNoticeWake(std::function<void()> wake) override;

    std::uint32_t GetSpeed(const RequestKey& key) override;
    std::uint32_t GetDownloadedBytes(const RequestKey& key) override;
    std::uint32_t GetFileSize(const RequestKey& key) override;
    std::vector<AgentTaskStatus> ListActiveTasks() override;
    void AddBytes(const RequestKey& key, std::int32_t count);

private:
    enum class State { Connecting, Connected, Closed, GivenUp };

    struct Request {
        explicit Request(AgentOrder order) : info(std::move(order)) {}
        std::uint32_t BytesPerSecond() const;

        CAgentInfo info;
        State state = State::Connecting;
        // Shared with the loop while it waits, so that a close cannot pull the handle from under it.
        std::shared_ptr<const platform::Socket> socket;
        int reconnects = 0;
        std::int64_t windowBytes = 0;
        platform::Tick startTick = platform::TickCount();
    };

    // What `query` gives for the request; for an unknown one, its result type's zero.
    template <typename Query>
    auto WithRequest(const RequestKey& key, Query query) {
        const std::lock_guard lock(mutex_);
        const auto found = requests_.find(key);
        return found != requests_.end() ? query(found->second) : decltype(query(found->second))();
    }

    bool Register(AgentOrder&& order);
    bool AddRange(AgentOrder order);
    RequestKey NewCheckKey();
    bool AskLinkServer(AgentOrder order, int operation, const std::optional<std::string>& document);

    // The loop's thread.
    void RunPass();
    void Serve(const RequestKey& key, const platform::Socket& socket);

    // The callers of these hold the lock.
    bool Connect(Request& request);
    void Disconnect(Request& request);
    void OnConnectEnded(Request& request);
    AgentProgress OnData(Request& request);
    bool Close(Request& request, AgentClose how);
    void ReConnectOrGiveUp(Request& request);
    void SweepSlowDownloads();
    void Queue(std::optional<AgentNotice> notice);

    const HostResolver resolve_;
    const SpeedSample::Callback onSampleExpired_;
    std::atomic<std::uint32_t> checkKeysMade_ = 0;

    std::mutex mutex_;
    std::map<RequestKey, Request> requests_;
    std::size_t connections_ = 0;
    std::map<RequestKey, InfoHash> links_;
    std::deque<AgentNotice> notices_;
    std::function<void()> wake_;
    platform::Tick lastSweep_ = platform::TickCount();

    // Start and Stop belong to one thread.
    bool started_ = false;
    Bytes receiveBuffer_;
    LoopThread loop_;
};

}  // namespace vantrel
