#include "server/media/http_server.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "server/util/settings.h"
#include "server/util/speed_counter.h"

namespace vantrel {
namespace {

using std::chrono::milliseconds;

std::atomic<std::int64_t> playerHttpBytes = 0;

void OnHttpSampleExpired(const SpeedSample& sample) {
    playerHttpBytes -= sample.bytes;
}

}  // namespace

bool CHttpServer::Listen(std::uint16_t port, std::function<void(AcceptedClient)> onAccepted) {
    onAccepted_ = std::move(onAccepted);
    capacity_ = kMaxSlots - 1;
    return listener_.Open({Ipv4Address(), port}) == platform::BindResult::Ok;
}

bool CHttpServer::Start(const ThreadFactory& makeThread, LogThrottle& refusals) {
    return loop_.Start([this] { RunPass(); }, makeThread, &refusals);
}

void CHttpServer::Stop() {
    loop_.Stop();
    listener_.Close();
}

bool CHttpServer::IsFull() const {
    const std::lock_guard lock(mutex_);
    return connections_.size() >= capacity_;
}

bool CHttpServer::HoldsClient(Ipv4Address address) const {
    const std::lock_guard lock(mutex_);
    return HoldsClientLocked(address);
}

bool CHttpServer::HoldsClientLocked(Ipv4Address address) const {
    return std::ranges::find(connections_, address, &PlayerConnection::Address) != connections_.end();
}

bool CHttpServer::AddSocket(AcceptedClient client) {
    const std::lock_guard lock(mutex_);
    if (connections_.size() >= capacity_ || HoldsClientLocked(client.remote.address)) {
        return false;
    }
    connections_.push_back(std::make_unique<PlayerConnection>(services_, std::move(client)));
    loop_.Wake();
    return true;
}

bool CHttpServer::BindRequestToTask(const RequestKey& key, const InfoHash& task) {
    const std::lock_guard lock(mutex_);
    return std::ranges::any_of(connections_,
                               [&](const auto& held) { return held->BindRequestToTask(key, task); });
}

void CHttpServer::RunPass() {
    const Connections connections = Snapshot();
    std::vector<platform::PollItem> items;
    for (const PlayerConnection* connection : connections) {
        items.push_back(connection->Item());
    }
    items.push_back(listener_.Item());
    if (!loop_.Wait(items, NextWait(connections))) {
        return;
    }

    // A player that seeks closes its connection and opens another. Looking at the old ones after the
    // accept makes sure that the close is seen, and the new one is not refused as a second.
    std::vector<AcceptedClient> arrivals;
    listener_.AcceptReady(items.back(), kMaxSlots, [&](AcceptedClient client) {
        if (services_.ipRules.IsClientIpAllowed(client.remote.address)) {
            arrivals.push_back(std::move(client));
        }
    });
    if (!arrivals.empty() && !loop_.Wait(items, milliseconds(0))) {
        return;
    }

    for (std::size_t i = 0; i < connections.size(); ++i) {
        connections[i]->Serve(items[i]);
    }
    if (schedule_.TakeRun(Settings().htpLimit)) {
        SendPending(connections);
    }
    RemoveFinished();
    for (AcceptedClient& client : arrivals) {
        onAccepted_(std::move(client));
    }
}

milliseconds CHttpServer::NextWait(const Connections& connections) const {
    if (std::ranges::none_of(connections, &PlayerConnection::WantsNextChunk)) {
        return kIdleWait;
    }
    return std::min(schedule_.TimeToNextRun(Settings().htpLimit).value_or(kIdleWait), kIdleWait);
}

void CHttpServer::SendPending(const Connections& connections) {
    std::int32_t sent = 0;
    for (PlayerConnection* connection : connections) {
        sent += static_cast<std::int32_t>(connection->SendNext(sendBuffer_));
    }
    if (sent > 0) {
        playerHttpBytes += sent;
        GetSpeedCounter().Add({}, {}, sent, OnHttpSampleExpired);
    }
}

CHttpServer::Connections CHttpServer::Snapshot() const {
    const std::lock_guard lock(mutex_);
    Connections connections;
    for (const auto& connection : connections_) {
        connections.push_back(connection.get());
    }
    return connections;
}

void CHttpServer::RemoveFinished() {
    // Closing tells the agent, so it happens after the lock is given up.
    std::vector<std::unique_ptr<PlayerConnection>> finished;
    const std::lock_guard lock(mutex_);
    for (auto& connection : connections_) {
        if (connection->IsFinished()) {
            finished.push_back(std::move(connection));
        }
    }
    std::erase(connections_, nullptr);
}

bool CHttpServerMgr::Start(std::uint16_t port) {
    auto first = std::make_unique<CHttpServer>(services_);
    if (!first->Listen(port, [this](AcceptedClient client) { AddSocket(std::move(client)); })) {
        return false;
    }
    // Its first clients wait for the lock until it is in the list.
    const std::lock_guard lock(mutex_);
    if (!first->Start(makeThread_, refusals_)) {
        return false;
    }
    servers_.push_back(std::move(first));
    return true;
}

void CHttpServerMgr::Stop() {
    // The first server's thread may be waiting for the lock, so the threads are joined without it.
    std::vector<std::unique_ptr<CHttpServer>> stopping;
    const std::lock_guard lock(mutex_);
    stopping.swap(servers_);
}

bool CHttpServerMgr::AddSocket(AcceptedClient client) {
    const std::lock_guard lock(mutex_);
    if (servers_.empty()) {
        return false;  // stopping
    }
    const auto held = std::ranges::count_if(
        servers_, [&client](const auto& server) { return server->HoldsClient(client.remote.address); });
    if (std::cmp_greater_equal(held, limits_.connectionsPerAddress)) {
        return false;
    }
    const auto withRoom = std::ranges::find_if_not(servers_, &CHttpServer::IsFull);
    if (withRoom != servers_.end()) {
        return (*withRoom)->AddSocket(std::move(client));
    }
    if (servers_.size() >= limits_.servers) {
        return false;
    }
    auto added = std::make_unique<CHttpServer>(services_);
    if (!added->Start(makeThread_, refusals_)) {
        return false;
    }
    return servers_.emplace_back(std::move(added))->AddSocket(std::move(client));
}

bool CHttpServerMgr::BindRequestToTask(const RequestKey& key, const InfoHash& task) {
    std::unique_lock lock(mutex_);
    const bool bound = std::ranges::any_of(
        servers_, [&](const auto& server) { return server->BindRequestToTask(key, task); });
    lock.unlock();
    if (bound) {
        services_.agent.SetLinkHash(key, task);
    }
    return bound;
}

CHttpServerMgr& GetHttpServerMgr() {
    static CHttpServerMgr manager(
        {GetTaskMgr(), GetHttpAgent(), GetTrackerMgr(), GetIpRules(), GetDomainRules()});
    return manager;
}

std::uint32_t PlayerHttpRate() {
    return static_cast<std::uint32_t>(playerHttpBytes / kSpeedWindowSeconds);
}

}  // namespace vantrel
