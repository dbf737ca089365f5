// Every socket of the peer traffic by its id, and the workers that serve them.
//
// Any thread may call it. The registry's lock is held only to find, add or remove an entry, and
// nothing is taken under it. The workers' lock is taken before a single worker's.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "server/net/network_interface.h"
#include "server/net/socket_worker.h"

namespace vantrel {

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
    bool StartSock(ConnId id);
    bool CloseSock(ConnId id);

    int Send(ConnId id, ByteSpan head, ByteSpan body = {});
    // Sends to the key's address through the UDP socket with the key's id.
    void SendDatagram(const ConnKey& key, ByteSpan datagram);
    std::size_t UnsentBytes(ConnId id);

    std::size_t GetSockCount();
    int PendingConnectCount() const { return pendingConnects_; }

private:
    void AttachTcp(platform::Socket socket, Endpoint remote);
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
    platform::Tick lastFullLog_ = 0;

    std::mutex registryMutex_;
    std::unordered_map<ConnId, std::shared_ptr<CSock>> registry_;
};

}  // namespace vantrel
