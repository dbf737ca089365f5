/*
 * Keeps the sockets by id and spreads them over at most maxWorkers_ workers. A created socket is
 * registered first and served once it is placed: StartSock does this for a caller, AttachTcp for
 * an accepted connection. When every worker is full, an accepted connection is unregistered and
 * closed to make room, and placing is tried again. One lock guards the registry and the two
 * listings of accepted connections, the other the workers and the stopping flag. Sockets are sent
 * to and closed outside the registry lock, kept alive by a shared pointer.
 */
#include "server/net/socket_registry.h"

#include "platform/process.h"
#include "server/net/tcp_sock.h"
#include "server/net/udp_sock.h"
#include "server/util/log.h"

namespace vantrel {
namespace {

// A failed bind gives back a closed socket, so callers need one test for both failures. Port 0
// lets the system choose a free port.
platform::Socket BoundUdpSocket(std::uint16_t port) {
    platform::Socket socket = platform::Socket::Udp();
    if (socket && socket.Bind({.port = port}) != platform::BindResult::Ok) {
        socket.Close();
    }
    return socket;
}

}  // namespace

CThreadMgr::CThreadMgr(CFragmentPool& events, CTudpInterface& transport, std::size_t maxWorkers,
                       ThreadFactory makeThread)
    : events_(events), transport_(transport), maxWorkers_(maxWorkers), makeThread_(std::move(makeThread)) {}

void CThreadMgr::StopAll() {
    // The listener's worker takes the workers' lock when it accepts, so that cannot be held while
    // threads are joined. The flag keeps the list as it is meanwhile.
    std::unique_lock workersLock(workersMutex_);
    stopping_ = true;
    workersLock.unlock();
    // With stopping_ set, PlaceSock refuses before it could add a worker, which is why the list
    // can be walked here without its lock.
    for (const auto& worker : workers_) {
        worker->Stop();
    }

    decltype(registry_) closing;
    {
        const std::lock_guard lock(registryMutex_);
        // The sockets are taken out in one step and closed after the lock is released. Until the
        // listings are cleared below, they may name ids that the registry no longer has, so the
        // searches check for that.
        closing.swap(registry_);
    }
    for (const auto& [id, sock] : closing) {
        sock->Close();
    }
    {
        const std::lock_guard lock(registryMutex_);
        unclassified_.clear();
        byAddress_.clear();
    }
    workersLock.lock();
    stopping_ = false;
}

std::optional<ConnId> CThreadMgr::CreateTcpListen(std::uint16_t port) {
    platform::Socket listener = platform::Socket::TcpListener({.port = port});
    if (!listener) {
        return std::nullopt;
    }
    return RegisterSock(std::make_shared<CTcpListenSock>(
        std::move(listener), events_,
        [this](platform::Socket socket, Endpoint remote) { AttachTcp(std::move(socket), remote); }));
}

std::optional<ConnId> CThreadMgr::CreateUdpListen(std::uint16_t port, UdpUse use) {
    platform::Socket socket = BoundUdpSocket(port);
    if (!socket) {
        return std::nullopt;
    }
    return RegisterSock(std::make_shared<CUdpListenSock>(std::move(socket), events_, TransportFor(use)));
}

std::optional<ConnId> CThreadMgr::CreateTcpConnect(Endpoint remote) {
    platform::Socket socket = platform::Socket::Tcp();
    if (!socket) {
        LogMessage(LOG_HLEV, "CreateTcpSock sock invalid sock,%d!!\n", platform::LastErrorCode());
        return std::nullopt;
    }
    // Only outgoing connects are given the pending counter; AttachTcp passes none for accepted
    // ones.
    return RegisterSock(std::make_shared<CTcpSock>(std::move(socket), remote, events_, pendingConnects_));
}

std::optional<ConnId> CThreadMgr::CreateUdp(Endpoint remote, UdpUse use) {
    // Winsock cannot wait on a socket that has no port yet.
    platform::Socket socket = BoundUdpSocket(0);
    if (!socket) {
        return std::nullopt;
    }
    return RegisterSock(std::make_shared<CUdpSock>(std::move(socket), remote, events_, TransportFor(use)));
}

void CThreadMgr::AttachTcp(platform::Socket socket, Endpoint remote) {
    const auto sock = std::make_shared<CTcpSock>(std::move(socket), remote, events_);
    const auto id = RegisterSock(sock);
    if (!id) {
        return;
    }
    {
        // Listed before it is placed: once a worker serves the connection its handshake can
        // arrive, and Admit does nothing for an id that is not listed yet. Placed first, a
        // connection could stay unclassified after its admission.
        const std::lock_guard lock(registryMutex_);
        unclassified_.insert(*id);
        byAddress_[remote.address].insert(*id);
    }
    if (Place(*id) != CThread::AddResult::Added) {
        // A socket that was started and then refused its thread has been reported as accepted.
        sock->GiveWay();
        CloseSock(*id);
    }
}

CThread::AddResult CThreadMgr::Place(ConnId id) {
    // Another newcomer may take the place that was made before this one gets to it.
    constexpr int kMostRoomsMade = 4;
    auto placed = PlaceSock(id);
    // At most four connections give way for one newcomer, which makes five attempts in all. The
    // loop also ends when nobody can give way, or when a worker answers with anything but Full.
    for (int made = 0; placed == CThread::AddResult::Full && made < kMostRoomsMade && MakeRoomFor(id);
         ++made) {
        placed = PlaceSock(id);
    }
    if (placed == CThread::AddResult::Full) {
        LogFull();
    }
    return placed;
}

bool CThreadMgr::MakeRoomFor(ConnId newcomer) {
    std::shared_ptr<CSock> leaving;
    {
        // Choosing and unregistering happen under one lock, so two newcomers cannot pick the same
        // connection. Close follows after the lock is released.
        const std::lock_guard lock(registryMutex_);
        leaving = TakeOldestUnclassified(newcomer, true);
        if (!leaving) {
            leaving = TakeLongestSilentOfLargestHolder(newcomer);
        }
        if (!leaving) {
            leaving = TakeOldestUnclassified(newcomer, false);
        }
    }
    if (leaving) {
        leaving->Close();
    }
    return leaving != nullptr;
}

std::shared_ptr<CSock> CThreadMgr::TakeOldestUnclassified(ConnId newcomer, bool ofSharedAddress) {
    // Counts the connections of the address without the newcomer, which AttachTcp has listed
    // already. An address with one older connection and the newcomer gives 2 - 1 = 1 and does not
    // pass for a shared one. An outgoing newcomer is not listed, so nothing is subtracted for it.
    const auto othersHeld = [this, newcomer](const CSock& sock) {
        const auto holder = byAddress_.find(sock.Key().remote.address);
        return holder == byAddress_.end() ? 0 : holder->second.size() - holder->second.count(newcomer);
    };
    for (const ConnId id : unclassified_) {
        const auto entry = registry_.find(id);
        if (id == newcomer || entry == registry_.end() ||
            (ofSharedAddress && othersHeld(*entry->second) < 2)) {
            continue;
        }
        // Only accepted TCP connections are ever listed. One that has ended already holds its place
        // until the layer above closes it, which it is about to do.
        if (static_cast<CTcpSock&>(*entry->second).GiveWay()) {
            return Unregister(id);
        }
    }
    return nullptr;
}

// The addresses are counted at each choice: it is made only while every place is taken.
std::shared_ptr<CSock> CThreadMgr::TakeLongestSilentOfLargestHolder(ConnId newcomer) {
    const std::set<ConnId>* largest = nullptr;
    // Starting at 1 means that an address needs at least two connections besides the newcomer; a
    // host with a single one never loses it here. If one address holds 3 and another 5 with the
    // newcomer among them, the counts are 3 and 4 and the second is chosen. On a tie the first one
    // found stays.
    std::size_t most = 1;
    for (const auto& [address, ids] : byAddress_) {
        const std::size_t held = ids.size() - ids.count(newcomer);
        if (held > most) {
            most = held;
            largest = &ids;
        }
    }
    if (largest == nullptr) {
        return nullptr;
    }
    std::shared_ptr<CSock> quietest;
    for (const ConnId id : *largest) {
        const auto entry = registry_.find(id);
        if (id != newcomer && entry != registry_.end() &&
            (!quietest || entry->second->SilentFor() > quietest->SilentFor())) {
            quietest = entry->second;
        }
    }
    if (!quietest) {
        return nullptr;
    }
    // One that had ended already is closed all the same: the layer above was about to.
    static_cast<CTcpSock&>(*quietest).Evict();
    // This comes after the search because it may erase the very set that `largest` points to. The
    // shared pointer keeps the socket alive while its key is read.
    return Unregister(quietest->Key().id);
}

// The caller holds the registry lock. The id leaves the registry and both listings together; an id
// left behind in byAddress_ would make its address look larger than it is.
std::shared_ptr<CSock> CThreadMgr::Unregister(ConnId id) {
    // The extracted node still owns the socket, so its address can be read after the removal.
    // Sockets that were not accepted are in neither listing, and the erasures below then change
    // nothing.
    const auto entry = registry_.extract(id);
    if (entry.empty()) {
        return nullptr;
    }
    unclassified_.erase(id);
    const Ipv4Address address = entry.mapped()->Key().remote.address;
    if (const auto holder = byAddress_.find(address); holder != byAddress_.end()) {
        holder->second.erase(id);
        if (holder->second.empty()) {
            byAddress_.erase(holder);
        }
    }
    return entry.mapped();
}

void CThreadMgr::Admit(ConnId id) {
    const std::lock_guard lock(registryMutex_);
    // Only AttachTcp lists ids here, and its sockets are CTcpSock, which is what makes the cast
    // below valid. Unknown, outgoing and already admitted ids end here. An admitted connection
    // stays in byAddress_ and still counts for its address.
    if (unclassified_.erase(id) != 0) {
        if (const auto entry = registry_.find(id); entry != registry_.end()) {
            static_cast<CTcpSock&>(*entry->second).Admit();
        }
    }
}

std::uint32_t CThreadMgr::SilentFor(ConnId id) {
    // The id may belong to a listener or a UDP socket, so the cast is a checked one; these give 0
    // like an unknown id.
    const auto sock = std::dynamic_pointer_cast<CTcpSock>(Find(id));
    return sock ? sock->SilentFor() : 0;
}

bool CThreadMgr::StartSock(ConnId id) {
    return Place(id) == CThread::AddResult::Added;
}

CThread::AddResult CThreadMgr::PlaceSock(ConnId id) {
    // Find takes and drops the registry lock before the workers' lock is taken, so this method
    // never holds both.
    const std::shared_ptr<CSock> sock = Find(id);
    const std::lock_guard lock(workersMutex_);
    if (!sock || stopping_) {
        return CThread::AddResult::Failed;
    }
    for (std::size_t i = 0; i < maxWorkers_; ++i) {
        // Workers are made on demand: with two full ones and a limit of four, i reaches 2 and a
        // third is added. Earlier workers are asked first, so places that came free there are used
        // before another worker is made.
        if (i == workers_.size()) {
            workers_.push_back(std::make_unique<CThread>(events_, makeThread_, threadRefusals_));
        }
        // Only Full leads on to the next worker; a failure is returned at once and not tried
        // elsewhere.
        if (const auto result = workers_[i]->AddSock(sock); result != CThread::AddResult::Full) {
            return result;
        }
    }
    return CThread::AddResult::Full;
}

bool CThreadMgr::CloseSock(ConnId id) {
    std::unique_lock lock(registryMutex_);
    const std::shared_ptr<CSock> sock = Unregister(id);
    lock.unlock();
    if (sock) {
        sock->Close();
    }
    return sock != nullptr;
}

int CThreadMgr::Send(ConnId id, ByteSpan head, ByteSpan body) {
    // The pointer keeps the socket and its handle alive even if another thread closes the id
    // meanwhile, and a send in progress does not hold up the registry.
    const std::shared_ptr<CSock> sock = Find(id);
    return sock ? sock->Send(head, body) : -1;
}

void CThreadMgr::SendDatagram(const ConnKey& key, ByteSpan datagram) {
    // The id names the local socket and the key's remote the receiver. For an unknown id, or a
    // socket of another kind, the datagram is dropped without notice.
    if (const auto sock = std::dynamic_pointer_cast<CUdpListenSock>(Find(key.id))) {
        sock->SendTo(datagram, key.remote);
    }
}

std::size_t CThreadMgr::UnsentBytes(ConnId id) {
    const std::shared_ptr<CSock> sock = Find(id);
    return sock ? sock->UnsentBytes() : 0;
}

std::size_t CThreadMgr::GetSockCount() {
    const std::lock_guard lock(registryMutex_);
    return registry_.size();
}

std::optional<ConnId> CThreadMgr::RegisterSock(std::shared_ptr<CSock> sock) {
    const ConnId id = sock->Key().id;
    const std::lock_guard lock(registryMutex_);
    // An id of None or one already in use is refused. The id was read beforehand because `sock` is
    // moved from here.
    const bool added = id != ConnId::None && registry_.emplace(id, std::move(sock)).second;
    return added ? std::optional(id) : std::nullopt;
}

std::shared_ptr<CSock> CThreadMgr::Find(ConnId id) {
    const std::lock_guard lock(registryMutex_);
    const auto entry = registry_.find(id);
    return entry != registry_.end() ? entry->second : nullptr;
}

CTudpInterface* CThreadMgr::TransportFor(UdpUse use) const {
    return use == UdpUse::Reliable ? &transport_ : nullptr;
}

void CThreadMgr::LogFull() {
    if (fullLog_.Pass()) {
        LogMessage(LOG_ERROR,
                   "All %zu socket workers are full; a new connection takes the place of the oldest "
                   "unclassified one or of the longest-silent of the address that holds the most, or is "
                   "refused.\n",
                   maxWorkers_);
    }
}

}  // namespace vantrel
