#include "server/msg/limit_layer.h"

#include <algorithm>
#include <queue>

#include "server/msg/peer_frames.h"

namespace vantrel {
namespace {

constexpr std::uint32_t kLongestUploadWaitMs = 3000;

// The bytes an entry asks for: a peer's request names its length, which was checked on the way in
// to be at most a large block; any other asks for one usual block.
std::uint32_t AskedBytes(const LimitQueueEntry& entry) {
    if (entry.wire != WIRE_PEER) {
        return kBlockSize;
    }
    return std::clamp(ReadPieceRequest(entry.Record().Payload()).length, std::uint32_t{1}, kLargeBlockSize);
}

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
        TaskLanes& task = byTask_[entry.hash];
        const ConnKey key = lanesOf_ == Lanes::OnePerAddress
                                ? ConnKey{.remote = {.address = entry.conn.remote.address}}
                                : ConnKey{};
        const auto [place, isNew] = task.lanes.try_emplace(key);
        Lane& lane = place->second;
        if (isNew) {
            // A new lane has its turn after those that were waiting already.
            lane.key = key;
            lane.place = task.rotation.insert(task.rotation.end(), &lane);
            if (lanesOf_ == Lanes::OnePerAddress) {
                Source& source = sources_[key.remote.address.Value()];
                if (source.lanes++ == 0) {
                    // An address that comes back has no turns in hand from before.
                    source.due = clock_;
                }
            }
        }
        order_.push_back({std::move(entry), &task, &lane});
        lane.entries.push_back(std::prev(order_.end()));
    }
}

std::vector<CMsgLimitLayer::Queue::TaskLanes*> CMsgLimitLayer::Queue::Tasks() {
    std::vector<TaskLanes*> tasks;
    for (auto& [hash, task] : byTask_) {
        if (!task.rotation.empty()) {
            Settle(task);
            tasks.push_back(&task);
        }
    }
    return tasks;
}

const LimitQueueEntry& CMsgLimitLayer::Queue::Next(const TaskLanes& task) {
    return task.rotation.front()->entries.front()->entry;
}

LimitQueueEntry CMsgLimitLayer::Queue::TakeNext(TaskLanes& task, bool served) {
    Lane& lane = *task.rotation.front();
    if (served) {
        const std::uint32_t bytes = AskedBytes(lane.entries.front()->entry);
        lane.owed = (bytes + kBlockSize - 1) / kBlockSize - 1;
        NoteServed(lane.entries.front()->entry);
        if (lane.entries.size() > 1) {
            task.rotation.splice(task.rotation.end(), task.rotation, task.rotation.begin());
        }
    }
    LimitQueueEntry entry = Take(lane.entries.front());
    if (!task.rotation.empty()) {
        Settle(task);
    }
    return entry;
}

// Each turn let go by pays for part of a block served before, so the work stays bounded by the blocks
// served: at most three turns for each.
void CMsgLimitLayer::Queue::Settle(TaskLanes& task) {
    if (task.rotation.size() == 1) {
        task.rotation.front()->owed = 0;
        return;
    }
    while (task.rotation.front()->owed > 0) {
        --task.rotation.front()->owed;
        task.rotation.splice(task.rotation.end(), task.rotation, task.rotation.begin());
    }
}

std::uint64_t CMsgLimitLayer::Queue::DueOf(const ConnKey& lane) const {
    if (lanesOf_ != Lanes::OnePerAddress) {
        return 0;
    }
    return std::max(sources_.at(lane.remote.address.Value()).due, clock_);
}

void CMsgLimitLayer::Queue::NoteServed(const LimitQueueEntry& entry) {
    if (lanesOf_ != Lanes::OnePerAddress) {
        return;
    }
    Source& source = sources_.at(entry.conn.remote.address.Value());
    clock_ = std::max(source.due, clock_);
    source.due = clock_ + AskedBytes(entry);
}

std::pair<std::uint64_t, std::uint64_t> CMsgLimitLayer::Queue::Rank(const TaskLanes& task) const {
    const Lane& lane = *task.rotation.front();
    return {DueOf(lane.key), lane.entries.front()->entry.sequence};
}

const LimitQueueEntry* CMsgLimitLayer::Queue::Oldest() const {
    return order_.empty() ? nullptr : &order_.front().entry;
}

LimitQueueEntry CMsgLimitLayer::Queue::TakeOldest() {
    // The oldest entry of all is the oldest of its lane too.
    return Take(order_.begin());
}

LimitQueueEntry CMsgLimitLayer::Queue::Take(Order::iterator node) {
    Lane& lane = *node->lane;
    TaskLanes& task = *node->task;
    LimitQueueEntry entry = std::move(node->entry);
    lane.entries.pop_front();
    order_.erase(node);
    if (lane.entries.empty()) {
        const ConnKey key = lane.key;
        task.rotation.erase(lane.place);
        task.lanes.erase(key);
        if (lanesOf_ == Lanes::OnePerAddress) {
            const auto source = sources_.find(key.remote.address.Value());
            if (--source->second.lanes == 0) {
                sources_.erase(source);
            }
        }
    }
    const std::lock_guard lock(mutex_);
    --total_;
    if (--counts_[entry.conn] == 0) {
        counts_.erase(entry.conn);
    }
    return entry;
}

void CMsgLimitLayer::Queue::Prune() {
    std::erase_if(byTask_, [](const auto& task) { return task.second.rotation.empty(); });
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
    // A rank is noted when its task joins the heap. Serving a task can only move the ranks of others
    // of the same address later, so a task taken with a rank that has since moved goes back in with
    // the new one.
    using Ranked = std::pair<std::pair<std::uint64_t, std::uint64_t>, Queue::TaskLanes*>;
    std::priority_queue<Ranked, std::vector<Ranked>, std::greater<>> tasks;
    for (Queue::TaskLanes* task : queue.Tasks()) {
        tasks.push({queue.Rank(*task), task});
    }
    std::vector<LimitQueueEntry> due;
    bool waitsForTime = false;
    while (!tasks.empty()) {
        if (due.size() == most) {
            waitsForTime = true;
            break;
        }
        const auto [rank, task] = tasks.top();
        tasks.pop();
        if (const auto now = queue.Rank(*task); now != rank) {
            tasks.push({now, task});
            continue;
        }
        const Turn turn = TakeTurn(Queue::Next(*task), direction);
        if (turn == Turn::Never) {
            queue.TakeNext(*task, false);
            // Its next entry takes its place among the others by its own rank.
            if (!task->rotation.empty()) {
                tasks.push({queue.Rank(*task), task});
            }
            continue;
        }
        if (turn == Turn::Now) {
            due.push_back(queue.TakeNext(*task, true));
        }
        // The rest of a task that had its turn may have the next one.
        waitsForTime |= turn == Turn::Later || (turn == Turn::Now && !task->rotation.empty());
    }
    queue.Prune();
    // Every upload that waits is refused in time, if it is not served first.
    queue.SetWaitsForTime(waitsForTime || (direction == Direction::Upload && !queue.IsEmpty()));
    return due;
}

// Entries are taken in in the order of their time, so the first one that has not waited too long ends
// the look.
void CMsgLimitLayer::RefuseExpired(Queue& queue) {
    const platform::Tick oldestServed = platform::TickCount() - kLongestUploadWaitMs;
    for (const LimitQueueEntry* oldest = queue.Oldest();
         oldest != nullptr && static_cast<std::int32_t>(oldest->queuedAt - oldestServed) < 0;
         oldest = queue.Oldest()) {
        Refuse(queue.TakeOldest().Record());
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
