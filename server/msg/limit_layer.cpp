#include "server/msg/limit_layer.h"

#include <unordered_set>

#include "server/msg/peer_frames.h"

namespace vantrel {
namespace {

constexpr std::uint32_t kLongestUploadWaitMs = 3000;

}  // namespace

bool CMsgLimitLayer::Queue::Push(const InfoHash& hash, const DataPoolRecord& request) {
    const std::lock_guard lock(mutex_);
    if (total_ == kMaxQueued || counts_[request.key] == kMaxQueuedPerConnection) {
        return false;
    }
    ++total_;
    ++counts_[request.key];
    arrived_.push_back({hash, request.key, request.wire, ToBytes(request.data), platform::TickCount()});
    return true;
}

void CMsgLimitLayer::Queue::Walk(const std::function<bool(LimitQueueEntry&)>& take) {
    {
        const std::lock_guard lock(mutex_);
        waiting_.splice(waiting_.end(), arrived_);
    }
    for (auto entry = waiting_.begin(); entry != waiting_.end();) {
        const ConnKey conn = entry->conn;
        if (!take(*entry)) {
            ++entry;
            continue;
        }
        entry = waiting_.erase(entry);
        const std::lock_guard lock(mutex_);
        --total_;
        if (--counts_[conn] == 0) {
            counts_.erase(conn);
        }
    }
}

bool CMsgLimitLayer::Queue::IsEmpty() const {
    const std::lock_guard lock(mutex_);
    return total_ == 0;
}

void CMsgLimitLayer::PushUpload(const InfoHash& hash, const DataPoolRecord& request) {
    if (!uploads_.Push(hash, request)) {
        Refuse(request);
    }
}

bool CMsgLimitLayer::PushDownload(const InfoHash& hash, const DataPoolRecord& request) {
    return downloads_.Push(hash, request);
}

std::vector<LimitQueueEntry> CMsgLimitLayer::PopUpload(std::size_t most) {
    return Pop(uploads_, Direction::Upload, most);
}

std::vector<LimitQueueEntry> CMsgLimitLayer::PopDownload(std::size_t most) {
    return Pop(downloads_, Direction::Download, most);
}

std::vector<LimitQueueEntry> CMsgLimitLayer::Pop(Queue& queue, Direction direction, std::size_t most) {
    std::vector<LimitQueueEntry> due;
    // The tasks that have had their turn, or must wait for it.
    std::unordered_set<InfoHash> done;
    const platform::Tick oldestServed = platform::TickCount() - kLongestUploadWaitMs;
    queue.Walk([&](LimitQueueEntry& entry) {
        if (direction == Direction::Upload && static_cast<std::int32_t>(entry.queuedAt - oldestServed) < 0) {
            Refuse(entry.Record());
            return true;
        }
        if (due.size() == most || done.contains(entry.hash)) {
            return false;
        }
        const Turn turn = TakeTurn(entry, direction);
        if (turn != Turn::Never) {
            done.insert(entry.hash);
        }
        if (turn == Turn::Now) {
            due.push_back(std::move(entry));
        }
        return turn != Turn::Later;
    });
    return due;
}

CMsgLimitLayer::Turn CMsgLimitLayer::TakeTurn(const LimitQueueEntry& entry, Direction direction) {
    if (!context_.hub.HasConnection(entry.conn)) {
        return Turn::Never;
    }
    if (entry.wire == WIRE_TARVO) {
        return Turn::Now;
    }
    const RefPtr<CTask> task = context_.tasks.FindTask(entry.hash);
    if (!task) {
        return Turn::Never;
    }
    Pacer& pacer = direction == Direction::Upload ? task->UploadPacer() : task->DownloadPacer();
    if (pacer.MustWait() || (direction == Direction::Download && task->State() == TASK_STATE_PAUSED)) {
        return Turn::Later;
    }
    pacer.Advance();
    return Turn::Now;
}

void CMsgLimitLayer::Refuse(const DataPoolRecord& request) {
    if (request.wire == WIRE_TARVO) {
        const std::uint32_t index = WireReader(request.Payload()).U32();
        context_.hub.SendToPeer(request.key, MakeIndexFrame(TARVO_BLOCK_MISSING, index));
    } else {
        context_.hub.SendToPeer(request.key, MakeFrame(PEER_REQUEST_REJECTED, request.data));
    }
}

}  // namespace vantrel
