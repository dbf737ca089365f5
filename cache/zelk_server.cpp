#include "cache/zelk_server.h"

#include <thread>

#include "common/built_in.h"
#include "platform/clock.h"

namespace vantrel::cache {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kLongestDatagram = 1024;
constexpr std::size_t kReportsPerTurn = 10;
// Each report is answered, so a turn must take at least as many as it sends; the bound is against a flood.
constexpr int kRepliesPerTurn = 256;
constexpr std::time_t kRegisterEverySeconds = 4;
constexpr std::time_t kSilenceSeconds = 300;

Ipv4Address ResolveCoordinator(Ipv4Address fallback) {
    const Ipv4Address address = platform::Resolve(built_in::kCoordinatorHost).value_or(fallback);
    return address.IsAny() ? fallback : address;
}

}  // namespace

CZelkServer::CZelkServer(const CacheFileMap& files)
    : files_(files), coordinator_(ResolveCoordinator(built_in::kCoordinatorFallback)) {}

void CZelkServer::QueueFileReport(CacheMsgType type, const InfoHash& hash) {
    queue_.QueueMessage(MakeMessage(type, ToBytes(hash.bytes)));
}

void CZelkServer::QueueAllAdded() {
    files_.ForEachHash([this](const InfoHash& hash) { QueueFileReport(CACHE_MSG_FILE_ADDED, hash); });
}

void CZelkServer::Introduce(const NodeId& id, Endpoint local) {
    id_ = id;
    local_ = local;
    MakeRegistration();
}

void CZelkServer::RunTurn() {
    ReceiveReplies();
    if (!registered_) {
        RepeatRegistration();
        return;
    }
    SendReports();
    FollowCoordinator();
}

void CZelkServer::OnMessage(const CoordinatorReply& reply) {
    const bool unknownNode = reply.result == CoordinatorReply::kUnknownNode;
    switch (reply.type) {
        case CACHE_MSG_REGISTER:
            if (reply.result <= 1) {
                registration_.reset();
                registered_ = true;
            }
            break;
        case CACHE_MSG_UNREGISTER:
            break;
        case CACHE_MSG_STATUS:
            if (unknownNode) {
                registered_ = false;
                MakeRegistration();
                QueueAllAdded();
            }
            return;
        case CACHE_MSG_FILE_ADDED:
        case CACHE_MSG_FILE_DELETED:
            // The registration waits until the answer to a status says so too.
            if (unknownNode) {
                MakeRegistration();
            }
            break;
        default:
            return;
    }
    queue_.DropAcknowledged(reply.sequence);
}

void CZelkServer::SendStatus(const NodeStatus& status) {
    Send(MakeMessage(CACHE_MSG_STATUS, StatusBody(status)));
}

// Nobody will be there to see whether it arrived, so it goes six times.
void CZelkServer::SendUnregister() {
    const CacheMsgRecord record = MakeMessage(CACHE_MSG_UNREGISTER, {});
    for (int burst = 0; burst < 3; ++burst) {
        Send(record);
        Send(record);
        std::this_thread::sleep_for(100ms);
    }
}

CacheMsgRecord CZelkServer::MakeMessage(CacheMsgType type, Bytes body) {
    return {type, nextSequence_++, std::move(body)};
}

void CZelkServer::Send(const CacheMsgRecord& record) const {
    socket_.SendTo(record.ToDatagram(id_), {coordinator_, kCoordinatorPort});
}

void CZelkServer::MakeRegistration() {
    if (!registration_) {
        registration_ = {MakeMessage(CACHE_MSG_REGISTER, RegisterBody(local_)), platform::WallTime()};
    }
}

void CZelkServer::ReceiveReplies() {
    std::array<std::byte, kLongestDatagram> datagram;
    for (int count = 0; count < kRepliesPerTurn; ++count) {
        Endpoint sender;
        const platform::Transfer received = socket_.ReceiveFrom(datagram, sender);
        if (!received.Ok()) {
            return;
        }
        if (sender.address == coordinator_ && received.count > 0) {
            lastReceived_ = platform::WallTime();
            OnMessage(ParseCoordinatorReply(ByteSpan(datagram).first(received.count)));
        }
    }
}

void CZelkServer::RepeatRegistration() {
    const std::time_t now = platform::WallTime();
    if (registration_ && now - registration_->sentAt >= kRegisterEverySeconds) {
        registration_->sentAt = now;
        Send(registration_->record);
    }
}

void CZelkServer::SendReports() {
    std::vector<CacheMsgRecord> due = queue_.CollectResends(kReportsPerTurn);
    while (due.size() < kReportsPerTurn) {
        auto next = queue_.TakeNextToSend();
        if (!next) {
            break;
        }
        due.push_back(std::move(*next));
    }
    for (const CacheMsgRecord& record : due) {
        Send(record);
    }
}

// A coordinator that has fallen silent may have moved.
void CZelkServer::FollowCoordinator() {
    const std::time_t now = platform::WallTime();
    if (now - lastReceived_ >= kSilenceSeconds && now - lastResolved_ >= kSilenceSeconds) {
        coordinator_ = ResolveCoordinator(coordinator_);
        lastResolved_ = now;
    }
}

}  // namespace vantrel::cache
