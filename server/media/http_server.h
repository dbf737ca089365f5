// The player port. Each CHttpServer serves up to 64 sockets from a thread of its own; the first also
// accepts, and the manager adds a server whenever all are full.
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

namespace vantrel {

class CHttpServer {
public:
    // The listening socket takes one.
    static constexpr std::size_t kMaxSlots = 64;

    explicit CHttpServer(const PlayerServices& services) : services_(services) {}
    ~CHttpServer() { Stop(); }

    // Before Start. `onAccepted` runs on this server's thread.
    bool Listen(std::uint16_t port, std::function<void(AcceptedClient)> onAccepted);
    void Start();
    void Stop();

    // Any thread may call these three.
    bool IsFull() const;
    // False, and the socket closes, when the server is full or holds a client of that address.
    bool AddSocket(AcceptedClient client);
    bool BindRequestToTask(const RequestKey& key, const InfoHash& task);

private:
    using Connections = std::vector<PlayerConnection*>;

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

class CHttpServerMgr {
public:
    explicit CHttpServerMgr(const PlayerServices& services) : services_(services) {}
    ~CHttpServerMgr() { Stop(); }

    // False when the port cannot be bound.
    bool Start(std::uint16_t port);
    void Stop();

    // Serves the client that waits for the agent's request `key` from the task instead. False when none does.
    bool BindRequestToTask(const RequestKey& key, const InfoHash& task);

private:
    bool AddSocket(AcceptedClient client);

    const PlayerServices services_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<CHttpServer>> servers_;
};

CHttpServerMgr& GetHttpServerMgr();

// Bytes a second that went to players, over the last ten seconds.
std::uint32_t PlayerHttpRate();

}  // namespace vantrel
