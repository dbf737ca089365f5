// The player port. Each CHttpServer serves up to 64 sockets from a thread of its own; the first also
// accepts, and the manager adds a server whenever all are full, up to a limit.
//
// Lock order: the manager's, then a server's, then a connection's. They guard only the lists, and
// are not held while a request is answered or a file is read.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "server/media/player_connection.h"
#include "server/media/send_schedule.h"
#include "server/net/thread_factory.h"

namespace vantrel {

class CHttpServer {
public:
    // The listening socket takes one.
    static constexpr std::size_t kMaxSlots = 64;

    explicit CHttpServer(const PlayerServices& services) : services_(services) {}
    ~CHttpServer() { Stop(); }

    // Before Start. `onAccepted` runs on this server's thread.
    bool Listen(std::uint16_t port, std::function<void(AcceptedClient)> onAccepted);
    // False, logged through `refusals`, when `makeThread` has no thread to give.
    bool Start(const ThreadFactory& makeThread, LogThrottle& refusals);
    void Stop();

    // Any thread may call these four.
    bool IsFull() const;
    bool HoldsClient(Ipv4Address address) const;
    // False, and the socket closes, when the server is full or holds a client of that address.
    bool AddSocket(AcceptedClient client);
    bool BindRequestToTask(const RequestKey& key, const InfoHash& task);

private:
    using Connections = std::vector<PlayerConnection*>;

    bool HoldsClientLocked(Ipv4Address address) const;
    void RunPass();
    std::chrono::milliseconds NextWait(const Connections& connections) const;
    void SendPending(const Connections& connections);
    // Only this server's thread removes a connection, so it may use them without the lock.
    Connections Snapshot() const;
    void RemoveFinished();

    const PlayerServices& services_;
    Listener listener_;
    std::function<void(AcceptedClient)> onAccepted_;
    SendSchedule schedule_;
    Bytes sendBuffer_ = Bytes(kStreamChunkSize);

    mutable std::mutex mutex_;
    std::size_t capacity_ = kMaxSlots;
    std::vector<std::unique_ptr<PlayerConnection>> connections_;
    LoopThread loop_;
};

// A connection may idle for ever and each server admits an address anew, so without these 64 addresses
// could fill server after server until the process has no threads or descriptors left.
struct PlayerPortLimits {
    std::size_t servers = 256;
    std::size_t connectionsPerAddress = 16;
};

class CHttpServerMgr {
public:
    // A client that needs a server whose thread `makeThread` cannot give is refused.
    explicit CHttpServerMgr(const PlayerServices& services, PlayerPortLimits limits = {},
                            ThreadFactory makeThread = SystemThread)
        : services_(services), limits_(limits), makeThread_(std::move(makeThread)) {}
    ~CHttpServerMgr() { Stop(); }

    // False when the port cannot be bound.
    bool Start(std::uint16_t port);
    void Stop();

    // Serves the client that waits for the agent's request `key` from the task instead. False when none does.
    bool BindRequestToTask(const RequestKey& key, const InfoHash& task);

private:
    bool AddSocket(AcceptedClient client);

    const PlayerServices services_;
    const PlayerPortLimits limits_;
    const ThreadFactory makeThread_;
    // Each player that needs a server the system cannot give would otherwise write a line.
    LogThrottle refusals_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<CHttpServer>> servers_;
};

CHttpServerMgr& GetHttpServerMgr();

// Bytes a second that went to players, over the last ten seconds.
std::uint32_t PlayerHttpRate();

}  // namespace vantrel
