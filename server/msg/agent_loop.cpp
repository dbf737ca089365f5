// The connections of the HTTP agent: opening, serving and closing them.
#include "server/msg/agent_loop.h"

#include "server/util/log.h"

namespace vantrel {
namespace {

constexpr int kForwardedSendBufferSize = 131072;

// A broken transfer starts again from its first byte, which pays only while it is young.
constexpr int kMaxReconnects = 2;
constexpr std::uint32_t kReconnectBelowBytes = 307200;

constexpr std::uint32_t kSweepPeriodMs = 5000;
constexpr std::uint32_t kSlowAfterMs = 10'000;
constexpr std::uint32_t kSlowBytesPerSecond = 80'000;

}  // namespace

void CHttpAgent::Start() {
    if (!std::exchange(started_, true)) {
        receiveBuffer_.resize(kAgentBufferSize);
        loop_.Start([this] { RunPass(); });
    }
}

void CHttpAgent::Stop() {
    if (!std::exchange(started_, false)) {
        return;
    }
    loop_.Stop();
    const std::lock_guard lock(mutex_);
    for (auto& [key, request] : requests_) {
        Disconnect(request);
    }
}

void CHttpAgent::RunPass() {
    std::vector<std::pair<RequestKey, std::shared_ptr<const platform::Socket>>> watched;
    std::vector<platform::PollItem> items;
    {
        const std::lock_guard lock(mutex_);
        SweepSlowDownloads();
        for (const auto& [key, request] : requests_) {
            if (request.socket) {
                const bool connecting = request.state == State::Connecting;
                watched.emplace_back(key, request.socket);
                items.push_back(
                    {.socket = request.socket.get(), .wantRead = !connecting, .wantWrite = connecting});
            }
        }
    }
    if (!loop_.Wait(items, kIdleWait)) {
        return;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].readable || items[i].writable) {
            Serve(watched[i].first, *watched[i].second);
        }
    }
}

void CHttpAgent::Serve(const RequestKey& key, const platform::Socket& socket) {
    std::string url;
    const AgentProgress progress = WithRequest(key, [&](Request& request) {
        // The request may have been closed, or replaced, during the wait.
        if (request.socket.get() != &socket) {
            return AgentProgress();
        }
        if (request.state == State::Connecting) {
            OnConnectEnded(request);
            return AgentProgress();
        }
        url = request.info.Order().url;
        return OnData(request);
    });
    if (progress.storedBytes > 0) {
        GetSpeedCounter().Add(key, {}, static_cast<std::int32_t>(progress.storedBytes), onSampleExpired_);
    }
    if (progress.askLinkServer) {
        QueryHashXmlFromLinkServer(url, key);
    }
}

bool CHttpAgent::Connect(Request& request) {
    const AgentOrder& order = request.info.Order();
    platform::Socket socket = connections_ < kMaxConnections ? platform::Socket::Tcp() : platform::Socket();
    if (socket && order.kind == AgentRequestKind::Forwarded) {
        socket.SetSendBufferSize(kForwardedSendBufferSize);
    }
    if (!socket || !socket.StartConnect(order.range.source.remote)) {
        return false;
    }
    request.socket = std::make_shared<const platform::Socket>(std::move(socket));
    request.state = State::Connecting;
    ++connections_;
    loop_.Wake();
    return true;
}

void CHttpAgent::Disconnect(Request& request) {
    if (std::exchange(request.socket, nullptr)) {
        --connections_;
        loop_.Wake();
    }
}

void CHttpAgent::OnConnectEnded(Request& request) {
    const AgentOrder& order = request.info.Order();
    if (request.socket->ConnectSucceeded()) {
        request.state = State::Connected;
        // A fresh connection has room for any request, and one that has failed shows when it is read.
        request.socket->Send(AsBytes(order.requestText));
    } else {
        LogMessage(LOG_ERROR, "\nCHttpAgent::OnConnectFail ,%s\n", HashToHex(order.key).c_str());
        Close(request, AgentClose::Broken);
    }
}

AgentProgress CHttpAgent::OnData(Request& request) {
    const platform::Transfer transfer = request.socket->Receive(receiveBuffer_);
    AgentProgress progress{.closeConnection = transfer.Ended()};
    if (transfer.Ok()) {
        progress = request.info.OnData(ByteSpan(receiveBuffer_).first(transfer.count));
    }
    request.windowBytes += static_cast<std::int64_t>(progress.storedBytes);
    for (AgentNotice& notice : progress.notices) {
        if (const auto* link = std::get_if<AgentLinkNotice>(&notice)) {
            links_.emplace(link->linkKey, link->hash);
        }
        Queue(std::move(notice));
    }
    if (progress.closeConnection) {
        Close(request, AgentClose::Broken);
    }
    return progress;
}

// Only a forwarded request outlives its connection, since a browser may still be reading its file.
bool CHttpAgent::Close(Request& request, AgentClose how) {
    const RequestKey key = request.info.Order().key;
    const std::string keyText = HashToHex(key);
    Disconnect(request);
    if (request.info.Order().kind != AgentRequestKind::Forwarded) {
        Queue(request.info.Finish(true));
        requests_.erase(key);
        return true;
    }
    if (how == AgentClose::Erase) {
        LogMessage(LOG_ERROR, "\nCHttpAgent::OnErase___ieclose,%s\n", keyText.c_str());
        requests_.erase(key);
        return true;
    }
    if (std::exchange(request.state, State::Closed) == State::Closed) {
        return false;
    }

    LogMessage(LOG_ERROR, "\nCHttpAgent::OnClose,%s\n", keyText.c_str());
    request.info.OnEnd();
    if (how == AgentClose::Initiative) {
        LogMessage(LOG_ERROR, "\nCHttpAgent::###### Initiative Down ##############,%s\n", keyText.c_str());
        Queue(request.info.Finish(true));
    } else if (!request.info.IsComplete() && request.info.RawReply().empty()) {
        ReConnectOrGiveUp(request);
    }
    return true;
}

void CHttpAgent::ReConnectOrGiveUp(Request& request) {
    const AgentOrder& order = request.info.Order();
    if (request.info.Received() < kReconnectBelowBytes && request.reconnects < kMaxReconnects &&
        Connect(request)) {
        LogMessage(LOG_ERROR, "\nCHttpAgent::ReConnect  %s,%s\n", HashToHex(order.key).c_str(),
                   order.url.c_str());
        ++request.reconnects;
        request.info.Rewind();
    } else {
        LogMessage(LOG_ERROR, "\nCHttpAgent::###### Down ##############,%s\n", HashToHex(order.key).c_str());
        request.state = State::GivenUp;
    }
}

void CHttpAgent::SweepSlowDownloads() {
    if (platform::MillisecondsSince(lastSweep_) < kSweepPeriodMs) {
        return;
    }
    lastSweep_ = platform::TickCount();
    for (auto next = requests_.begin(); next != requests_.end();) {
        Request& request = (next++)->second;
        if (request.info.Order().kind == AgentRequestKind::RangeToFile &&
            platform::MillisecondsSince(request.startTick) > kSlowAfterMs &&
            request.BytesPerSecond() < kSlowBytesPerSecond) {
            Close(request, AgentClose::Broken);
        }
    }
}

void CHttpAgent::Queue(std::optional<AgentNotice> notice) {
    if (!notice) {
        return;
    }
    notices_.push_back(std::move(*notice));
    if (wake_) {
        wake_();
    }
}

}  // namespace vantrel
