// The node's side of the conversation with the cache coordinator: it registers, sends the queued file
// reports, and repeats both until they are answered.
//
// Any thread may queue reports. Introduce is called once, before the library's threads start; RunTurn
// and OnMessage belong to the receive thread, and so does everything that they alone touch.
#pragma once

#include <atomic>
#include <ctime>
#include <optional>

#include "cache/cache_file_map.h"
#include "cache/cache_msg_queue.h"
#include "platform/socket.h"

namespace vantrel::cache {

class CZelkServer {
public:
    // Looks the coordinator up, which can block.
    explicit CZelkServer(const CacheFileMap& files);

    void QueueFileReport(CacheMsgType type, const InfoHash& hash);
    void QueueAllAdded();

    void Introduce(const NodeId& id, Endpoint local);
    bool IsRegistered() const { return registered_; }

    // Takes the replies that have come, and sends what is due.
    void RunTurn();
    void OnMessage(const CoordinatorReply& reply);

    // These two go out at once and are not repeated later.
    void SendStatus(const NodeStatus& status);
    void SendUnregister();

private:
    struct PendingRegistration {
        CacheMsgRecord record;
        std::time_t sentAt = 0;
    };

    CacheMsgRecord MakeMessage(CacheMsgType type, Bytes body);
    void Send(const CacheMsgRecord& record) const;
    void MakeRegistration();
    void ReceiveReplies();
    void RepeatRegistration();
    void SendReports();
    void FollowCoordinator();

    const CacheFileMap& files_;
    const platform::Socket socket_ = platform::Socket::Udp();
    std::atomic<Ipv4Address> coordinator_;
    std::atomic<std::uint32_t> nextSequence_ = 0;
    std::atomic<bool> registered_ = false;
    CacheMsgQueue queue_;

    NodeId id_{};
    Endpoint local_;
    std::optional<PendingRegistration> registration_;
    std::time_t lastReceived_ = 0;
    std::time_t lastResolved_ = 0;
};

}  // namespace vantrel::cache
