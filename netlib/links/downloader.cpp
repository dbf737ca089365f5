#include "netlib/links/downloader.h"

#include <algorithm>

#include "common/path.h"
#include "common/sha1.h"
#include "common/text.h"
#include "netlib/links/ftp_agent.h"
#include "netlib/links/http_agent.h"

namespace vantrel::netlib {
namespace {

constexpr std::size_t kReceiveBufferSize = 102400;
// How often pauses and stalls are looked at; sockets and callers wake the loop at once.
constexpr std::chrono::milliseconds kTimerPeriod{250};

std::shared_ptr<CNormalNet> MakeAgent(const Downloader::Request& request) {
    if (auto address = ParseHttpAddress(request.address)) {
        return std::make_shared<CHttpAgent>(std::move(*address), request.localPath);
    }
    if (auto address = ParseFtpAddress(request.address, request.anonymousFtpPassword)) {
        return std::make_shared<CFtpAgent>(std::move(*address), request.localPath);
    }
    return nullptr;
}

}  // namespace

Downloader::~Downloader() {
    {
        const Lock lock(mutex_);
        for (const auto& [key, agent] : agents_) {
            agent->Stop();
        }
    }
    if (thread_.joinable()) {
        poller_->Wake();
        thread_.join();
    }
}

std::optional<std::string> Downloader::StartDownload(const Request& request) {
    const AgentPtr agent = MakeAgent(request);
    if (!agent) {
        return std::nullopt;
    }
    const std::string key = ToHex(Sha1(AsBytes(request.address)));
    const auto serverAddress = platform::Resolve(agent->Server().host);

    const Lock lock(mutex_);
    if (const auto known = agents_.find(key); known != agents_.end()) {
        CNormalNet& earlier = *known->second;
        earlier.File().RenameIfOverdue();
        if (earlier.IsRunning() || (earlier.IsComplete() && earlier.File().Exists())) {
            return key;
        }
        agents_.erase(known);
    }
    if (!MakeRoomFor(request.localPath) || !agent->Connect(serverAddress)) {
        return std::nullopt;
    }
    agents_.emplace(key, agent);
    WakeLoop();
    return key;
}

// Two addresses can end in the same name. A download that has ended gives its file up.
bool Downloader::MakeRoomFor(const std::string& localPath) {
    const auto rival = std::ranges::find_if(agents_, [&](const auto& entry) {
        return ComparablePath(entry.second->File().FinalPath()) == ComparablePath(localPath);
    });
    if (rival != agents_.end()) {
        if (rival->second->IsRunning()) {
            return false;
        }
        agents_.erase(rival);
    }
    return agents_.size() < kMaxDownloads;
}

void Downloader::StopDownload(const std::string& key) {
    const Lock lock(mutex_);
    if (const auto removed = agents_.extract(key)) {
        removed.mapped()->Stop();
        poller_->Wake();
    }
}

Downloader::ReadResult Downloader::ReadDownloadedData(const std::string& key, std::uint64_t offset,
                                                      MutableByteSpan buffer) {
    const Lock lock(mutex_);
    const auto found = agents_.find(key);
    if (found == agents_.end()) {
        return {ReadStatus::UnknownKey};
    }
    if (const auto count = found->second->Read(offset, buffer)) {
        return {ReadStatus::Read, *count};
    }
    if (found->second->IsConnectDue()) {
        WakeLoop();
    }
    return {ReadStatus::NotYet};
}

bool Downloader::IsRunning(const std::string& key) const {
    const Lock lock(mutex_);
    const auto found = agents_.find(key);
    return found != agents_.end() && found->second->IsRunning();
}

void Downloader::WakeLoop() {
    if (!std::exchange(loopIdle_, false)) {
        poller_->Wake();
        return;
    }
    if (thread_.joinable()) {
        thread_.join();
    } else {
        poller_ = std::make_unique<platform::Poller>();
    }
    thread_ = std::thread(&Downloader::RunLoop, this);
}

void Downloader::RunLoop() {
    Bytes buffer(kReceiveBufferSize);
    Lock lock(mutex_);
    for (auto agents = RunningAgents(); !agents.empty(); agents = RunningAgents()) {
        for (const AgentPtr& agent : agents) {
            agent->DropIfStalled();
            ConnectIfDue(*agent, lock);
        }
        ServeConnections(agents, buffer, lock);
    }
    loopIdle_ = true;
}

std::vector<Downloader::AgentPtr> Downloader::RunningAgents() const {
    std::vector<AgentPtr> running;
    for (const auto& [key, agent] : agents_) {
        if (agent->IsRunning()) {
            running.push_back(agent);
        }
    }
    return running;
}

void Downloader::ConnectIfDue(CNormalNet& agent, Lock& lock) {
    if (!agent.IsConnectDue()) {
        return;
    }
    const std::string host = agent.Server().host;
    lock.unlock();
    const auto address = platform::Resolve(host);
    lock.lock();
    if (agent.IsConnectDue()) {
        agent.Connect(address);
    }
}

void Downloader::ServeConnections(const std::vector<AgentPtr>& agents, MutableByteSpan buffer, Lock& lock) {
    std::vector<std::pair<CNormalNet*, ConnectionPtr>> rows;
    std::vector<platform::PollItem> items;
    for (const AgentPtr& agent : agents) {
        for (const ConnectionPtr& connection : agent->Connections()) {
            rows.emplace_back(agent.get(), connection);
            items.push_back({.socket = &connection->socket,
                             .wantRead = !connection->connecting,
                             .wantWrite = connection->connecting});
        }
    }
    lock.unlock();
    const bool waited = poller_->Wait(items, kTimerPeriod);
    lock.lock();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& [agent, connection] = rows[i];
        if (!waited) {
            agent->Stop();
        } else if (items[i].readable || items[i].writable) {
            agent->OnReady(*connection, buffer);
        }
    }
}

}  // namespace vantrel::netlib
