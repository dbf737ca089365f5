/*
 * Routes calls and datagrams by key to reference-counted connections, and drives those from a
 * timer. Find and Create hand out a reference under the map's lock, and the call on the connection
 * follows once that lock is free. No connection can be made before Start. A closed one keeps its
 * key taken until Tick sweeps it out or Stop clears the map.
 */
#include "server/net/tudp_manager.h"

#include "server/util/settings.h"

namespace vantrel {
namespace {

constexpr std::chrono::milliseconds kTickPeriod{5};

}  // namespace

void CConnectMgr::Start(Ticking ticking) {
    const std::lock_guard lock(mutex_);
    if (!std::exchange(running_, true) && ticking == Ticking::OwnThread) {
        timer_ = std::thread(&CConnectMgr::TimerThread, this);
    }
}

void CConnectMgr::Stop() {
    {
        const std::lock_guard lock(mutex_);
        running_ = false;
        connections_.clear();
    }
    changed_.notify_all();
    // Joined without the lock, which the timer thread needs in order to finish.
    if (timer_.joinable()) {
        timer_.join();
    }
}

void CConnectMgr::Tick() {
    std::vector<RefPtr<CConnection>> open;
    {
        const std::lock_guard lock(mutex_);
        std::erase_if(connections_, [](const auto& entry) { return entry.second->IsClosed(); });
        for (const auto& [key, connection] : connections_) {
            open.push_back(connection);
        }
    }
    for (const auto& connection : open) {
        connection->Tick();
    }
}

bool CConnectMgr::Connect(const ConnKey& key) {
    const RefPtr<CConnection> connection = Create(key);
    if (!connection) {
        return false;
    }
    connection->Connect();
    return true;
}

bool CConnectMgr::ConnectNat(const ConnKey& key, int peerNatType, const InfoHash& hash,
                             INatTracker& tracker) {
    const bool peerIsOpen = peerNatType == kNatTypeOpen;
    // Without a login there is no tracker to ask, so an open peer is tried whatever this server's
    // own type. With one, both ends must be open, or the result is a request and false.
    if (!tracker.IsLoggedIn()) {
        return peerIsOpen && Connect(key);
    }
    if (peerIsOpen && State().natType == kNatTypeOpen) {
        return Connect(key);
    }
    tracker.SendStunRequest(key.remote, hash);
    return false;
}

bool CConnectMgr::Close(const ConnKey& key) {
    const RefPtr<CConnection> connection = Find(key);
    if (!connection) {
        return false;
    }
    connection->Close();
    return true;
}

void CConnectMgr::OnDatagram(const ConnKey& key, ByteSpan datagram) {
    if (!HasTudpLength(datagram)) {
        return;
    }
    RefPtr<CConnection> connection = Find(key);
    // A head cut short becomes a default datagram, which is no opening request. If another thread
    // makes the connection between Find and Create, Create gives null and this datagram is
    // dropped.
    if (!connection && ParseTudpDatagram(datagram).value_or(TudpDatagram{}).IsOpeningRequest()) {
        connection = Create(key);
    }
    if (connection) {
        connection->OnSegment(datagram);
    }
}

int CConnectMgr::Send(const ConnKey& key, ByteSpan data) {
    const RefPtr<CConnection> connection = Find(key);
    return connection ? connection->Send(data) : -1;
}

std::size_t CConnectMgr::UnsentBytes(const ConnKey& key) {
    const RefPtr<CConnection> connection = Find(key);
    return connection ? connection->UnsentBytes() : 0;
}

RefPtr<CConnection> CConnectMgr::Find(const ConnKey& key) {
    const std::lock_guard lock(mutex_);
    const auto entry = connections_.find(key);
    return entry != connections_.end() ? entry->second : nullptr;
}

RefPtr<CConnection> CConnectMgr::Create(const ConnKey& key) {
    const std::lock_guard lock(mutex_);
    if (!running_ || connections_.contains(key)) {
        return nullptr;
    }
    // Notifying before the insertion is enough: the timer thread cannot test the map until this
    // lock is released.
    changed_.notify_all();
    return connections_[key] = MakeRef<CConnection>(
               key, events_, [this, key](ByteSpan datagram) { send_(key, datagram); }, early_);
}

void CConnectMgr::TimerThread() {
    std::unique_lock lock(mutex_);
    while (running_) {
        changed_.wait(lock, [this] { return !running_ || !connections_.empty(); });
        // Tick takes this same mutex, which is not recursive.
        lock.unlock();
        Tick();
        std::this_thread::sleep_for(kTickPeriod);
        lock.lock();
    }
}

}  // namespace vantrel
