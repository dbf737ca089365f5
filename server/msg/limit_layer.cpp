#include "server/msg/limit_layer.h"

#include <queue>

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
    arrived_.push_back(
        {hash, request.key, request.wire, ToBytes(request.data), platform::TickCount(), nextSequence_++});
    return true;
}

bool CMsgLimitLayer::Queue::IsEmpty() const {
    const std::lock_guard lock(mutex_);
    return total_ == 0;
}

void CMsgLimitLayer::Queue::Gather() {
    std::list<LimitQueueEntry> arrived;
    {
        const std::lock_guard lock(mutex_);
        arrived.swap(arrived_);
    }
    for (LimitQueueEntry& entry : arrived) {
        byTask_[entry.hash].push_back(std::move(entry));
    }
}

std::vector<CMsgLimitLayer::Queue::Entries*> CMsgLimitLayer::Queue::Tasks() {
    std::vector<Entries*> tasks;
    for (auto& [hash, entries] : byTask_) {
        if (!entries.empty()) {
            tasks.push_back(&entries);
        }
    }
    return tasks;
}

LimitQueueEntry CMsgLimitLayer::Queue::PopFront(Entries& entries) {
    LimitQueueEntry entry = std::move(entries.front());
    entries.pop_front();
    const std::lock_guard lock(mutex_);
    --total_;
    if (--counts_[entry.conn] == 0) {
        counts_.erase(entry.conn);
    }
    return entry;
}

void CMsgLimitLayer::Queue::Prune() {
    std::erase_if(byTask_, [](const auto& task) { return task.second.empty(); });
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
    queue.Gather();
    if (direction == Direction::Upload) {
        RefuseExpired(queue);
    }
    // The task whose first entry is the oldest comes first.
    const auto younger = [](const Queue::Entries* one, const Queue::Entries* other) {
        return one->front().sequence > other->front().sequence;
    };
    std::priority_queue tasks(younger, queue.Tasks());
    std::vector<LimitQueueEntry> due;
    bool waitsForTime = false;
    while (!tasks.empty()) {
        if (due.size() == most) {
            waitsForTime = true;
            break;
        }
        Queue::Entries* entries = tasks.top();
        tasks.pop();
        const Turn turn = TakeTurn(entries->front(), direction);
        if (turn == Turn::Never) {
            queue.PopFront(*entries);
            // Its next entry takes its place among the others by its own age.
            if (!entries->empty()) {
                tasks.push(entries);
            }
            continue;
        }
        if (turn == Turn::Now) {
            due.push_back(queue.PopFront(*entries));
        }
        // The rest of a task that had its turn may have the next one.
        waitsForTime |= turn == Turn::Later || (turn == Turn::Now && !entries->empty());
    }
    queue.Prune();
    // Every upload that waits is refused in time, if it is not served first.
    queue.SetWaitsForTime(waitsForTime || (direction == Direction::Upload && !queue.IsEmpty()));
    return due;
}

// Entries arrive in the order of their time, so the first one of each task that has not waited too
// long ends the look at that task.
void CMsgLimitLayer::RefuseExpired(Queue& queue) {
    const platform::Tick oldestServed = platform::TickCount() - kLongestUploadWaitMs;
    for (Queue::Entries* entries : queue.Tasks()) {
        while (!entries->empty() && static_cast<std::int32_t>(entries->front().queuedAt - oldestServed) < 0) {
            Refuse(queue.PopFront(*entries).Record());
        }
    }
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
    if (direction == Direction::Download && task->State() == TASK_STATE_PAUSED) {
        return Turn::Held;
    }
    Pacer& pacer = direction == Direction::Upload ? task->UploadPacer() : task->DownloadPacer();
    if (pacer.MustWait()) {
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
