// Every socket of the peer traffic by its id, the accepted ones by address and those of them that
// have not been classified yet, and the workers that serve them.
//
// When every place is taken, a newcomer (accepted or our own) takes the place of the first of these:
// the oldest unclassified connection of an address that holds another socket besides the newcomer;
// the longest-silent accepted connection of the address that holds the most, if that address holds
// more than one; the oldest unclassified connection. So while the workers are full no single address
// keeps the others out, not even by reconnecting without end while a stranger's handshake is on its
// way, and while there is room nobody loses a place.
//
// Any thread may call it. The registry's lock guards the map and the lists; it is held to find, add
// or remove an entry, and to choose who gives way and move that socket's state in the same step, so
// that an admission cannot slip in between. Only a fragment pool's lock is taken under it. The
// workers' lock is taken before a single worker's, and never together with the registry's.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "server/net/network_interface.h"
#include "server/net/socket_worker.h"

namespace vantrel {

class CTcpSock;

class CThreadMgr {
public:
    static constexpr std::size_t kMaxWorkers = 129;

    CThreadMgr(CFragmentPool& events, CTudpInterface& transport, std::size_t maxWorkers = kMaxWorkers,
               ThreadFactory makeThread = SystemThread);
    ~CThreadMgr() { StopAll(); }

    // Closes every socket and ends the workers' threads.
    void StopAll();

    std::optional<ConnId> CreateTcpListen(std::uint16_t port);
    std::optional<ConnId> CreateUdpListen(std::uint16_t port, UdpUse use);
    std::optional<ConnId> CreateTcpConnect(Endpoint remote);
    std::optional<ConnId> CreateUdp(Endpoint remote, UdpUse use);
    // When every place is taken, the socket takes one as an accepted connection would.
    bool StartSock(ConnId id);
    bool CloseSock(ConnId id);
    // The accepted connection has been classified: it keeps its place like any other.
    void Admit(ConnId id);
    std::uint32_t SilentFor(ConnId id);

    int Send(ConnId id, ByteSpan head, ByteSpan body = {});
    // Sends to the key's address through the UDP socket with the key's id.
    void SendDatagram(const ConnKey& key, ByteSpan datagram);
    std::size_t UnsentBytes(ConnId id);

    std::size_t GetSockCount();
    int PendingConnectCount() const { return pendingConnects_; }

private:
    void AttachTcp(platform::Socket socket, Endpoint remote);
    // Places the socket, making room for it when every place is taken.
    CThread::AddResult Place(ConnId id);
    CThread::AddResult PlaceSock(ConnId id);
    // Has a connection other than `newcomer` give way, as the header says. False when none may.
    bool MakeRoomFor(ConnId newcomer);
    // The caller holds the registry's lock. Each takes the socket that gave way out of the registry.
    // With `ofSharedAddress`, only one of an address that holds another socket besides the newcomer.
    std::shared_ptr<CSock> TakeOldestUnclassified(ConnId newcomer, bool ofSharedAddress);
    std::shared_ptr<CSock> TakeLongestSilentOfLargestHolder(ConnId newcomer);
    std::shared_ptr<CSock> Unregister(ConnId id);
    // Nothing when the id is in use, which takes a counter that has gone all the way round.
    std::optional<ConnId> RegisterSock(std::shared_ptr<CSock> sock);
    std::shared_ptr<CSock> Find(ConnId id);
    CTudpInterface* TransportFor(UdpUse use) const;
    void LogFull();

    CFragmentPool& events_;
    CTudpInterface& transport_;
    const std::size_t maxWorkers_;
    const ThreadFactory makeThread_;
    std::atomic<int> pendingConnects_ = 0;

    std::mutex workersMutex_;
    // Workers outlast StopAll, because a sender that still holds a socket may wake its worker.
    std::vector<std::unique_ptr<CThread>> workers_;
    bool stopping_ = false;
    // Strangers decide how often the workers are full or a thread is refused, so they must not decide
    // how fast the log grows.
    LogThrottle fullLog_{10'000};
    LogThrottle threadRefusals_{10'000};

    std::mutex registryMutex_;
    std::unordered_map<ConnId, std::shared_ptr<CSock>> registry_;
    // Accepted connections that have not been classified. Ids grow, so the first is the oldest.
    std::set<ConnId> unclassified_;
    // Accepted connections, classified or not, by the address that they came from.
    std::map<Ipv4Address, std::set<ConnId>> byAddress_;
};

}  // namespace vantrel
