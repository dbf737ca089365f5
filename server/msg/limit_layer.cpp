#include "server/msg/limit_layer.h"

#include <algorithm>
#include <queue>

#include "server/msg/peer_frames.h"

namespace vantrel {
namespace {

constexpr std::uint32_t kLongestUploadWaitMs = 3000;

// What an entry's turn costs its address on the clock: the bytes a peer's request names, which were
// checked on the way in to be at most a large block, and never less than one usual block, since a
// turn takes a pass and a read however little it sends. Charged its bytes alone, an address asking
// for a byte at a time would have thousands of turns for each block of another. A live request has
// no length of its own to shrink: it always asks for one block of a fixed size, which is what it
// costs. Charged a usual block, a live peer would get a third of the bytes of one beside it.
std::uint32_t ChargedBytes(const LimitQueueEntry& entry) {
    if (entry.wire != WIRE_PEER) {
        return entry.AnswerBytes();
    }
    return std::clamp(ReadPieceRequest(entry.Record().Payload()).length, kBlockSize, kLargeBlockSize);
}

}  // namespace

std::optional<std::uint32_t> LimitQueueEntry::BlockLength() const {
    if (wire != WIRE_PEER) {
        return std::nullopt;
    }
    return ReadPieceRequest(Record().Payload()).length;
}

// A live request was let in only for a piece that was here, so its answer is a block; were the piece to
// leave the window before the turn, the turn is still paced as one.
std::uint32_t LimitQueueEntry::AnswerBytes() const {
    const auto length = BlockLength();
    return length ? static_cast<std::uint32_t>(kPieceHeadSize) + *length : kLiveBlockFrameSize;
}

bool CMsgLimitLayer::Queue::Push(const InfoHash& hash, const DataPoolRecord& request,
                                 std::optional<LimitQueueEntry>& displaced) {
    const std::lock_guard lock(mutex_);
    if (counts_[request.key] == kMaxQueuedPerConnection) {
        return false;
    }
    if (total_ == kMaxQueued) {
        // The oldest place of the largest holder goes: it is the one nearest to being refused for its
        // wait, and the first of its lane, so the popping thread comes to it soonest. The largest
        // still holds at least as many as the newcomer then. Downloads are all this server's own.
        if (lanesOf_ != Lanes::OnePerAddress || withdrawn_ == kMaxQueued) {
            return false;
        }
        const auto [most, largest] = *holders_.rbegin();
        const auto mine = heldBy_.find(request.key.remote.address.Value());
        if (most <= (mine == heldBy_.end() ? 0 : mine->second.size()) + 1) {
            return false;
        }
        const Order::iterator oldest = heldBy_.at(largest).front();
        displaced = oldest->entry;
        Release(oldest);
        oldest->withdrawn = true;
        ++withdrawn_;
    }
    arrived_.push_back({.entry = {hash, request.key, request.wire, ToBytes(request.data),
                                  platform::TickCount(), nextSequence_++}});
    Hold(std::prev(arrived_.end()));
    return true;
}

void CMsgLimitLayer::Queue::Hold(Order::iterator node) {
    ++total_;
    ++counts_[node->entry.conn];
    const std::uint32_t address = node->entry.conn.remote.address.Value();
    Held& held = heldBy_[address];
    holders_.erase({held.size(), address});
    node->held = held.insert(held.end(), node);
    holders_.emplace(held.size(), address);
}

void CMsgLimitLayer::Queue::Release(Order::iterator node) {
    --total_;
    if (--counts_[node->entry.conn] == 0) {
        counts_.erase(node->entry.conn);
    }
    const std::uint32_t address = node->entry.conn.remote.address.Value();
    Held& held = heldBy_.at(address);
    holders_.erase({held.size(), address});
    held.erase(node->held);
    if (held.empty()) {
        heldBy_.erase(address);
    } else {
        holders_.emplace(held.size(), address);
    }
}

bool CMsgLimitLayer::Queue::IsEmpty() const {
    const std::lock_guard lock(mutex_);
    return total_ == 0;
}

void CMsgLimitLayer::Queue::Gather() {
    Order::iterator node;
    {
        const std::lock_guard lock(mutex_);
        node = arrived_.begin();
        if (node == arrived_.end()) {
            return;
        }
        order_.splice(order_.end(), arrived_);
    }
    // Only this thread changes the nodes' order, so those taken in can be walked without the lock.
    for (; node != order_.end(); ++node) {
        const LimitQueueEntry& entry = node->entry;
        TaskLanes& task = byTask_[entry.hash];
        const ConnKey key = lanesOf_ == Lanes::OnePerAddress
                                ? ConnKey{.remote = {.address = entry.conn.remote.address}}
                                : ConnKey{};
        const auto [place, isNew] = task.lanes.try_emplace(key);
        Lane& lane = place->second;
        node->task = &task;
        node->lane = &lane;
        lane.entries.push_back(node);
        if (!isNew) {
            continue;
        }
        lane.key = key;
        if (lanesOf_ == Lanes::OnePerAddress) {
            const std::uint32_t address = key.remote.address.Value();
            Source& source = sources_[address];
            if (source.lanes++ == 0) {
                // What it owes from before stays, but waiting gave it nothing in hand.
                idle_.erase({source.due, address});
                source.due = std::max(source.due, clock_);
            }
        }
        Place(task, lane);
    }
}

std::vector<CMsgLimitLayer::Queue::TaskLanes*> CMsgLimitLayer::Queue::Tasks() {
    std::vector<TaskLanes*> tasks;
    for (auto& [hash, task] : byTask_) {
        if (!task.turns.empty()) {
            tasks.push_back(&task);
        }
    }
    return tasks;
}

const LimitQueueEntry& CMsgLimitLayer::Queue::Next(const TaskLanes& task) {
    return task.turns.begin()->second->entries.front()->entry;
}

bool CMsgLimitLayer::Queue::IsNextWithdrawn(const TaskLanes& task) const {
    const std::lock_guard lock(mutex_);
    return task.turns.begin()->second->entries.front()->withdrawn;
}

std::optional<LimitQueueEntry> CMsgLimitLayer::Queue::TakeNext(TaskLanes& task, bool served) {
    Settle(task);
    const Order::iterator node = task.turns.begin()->second->entries.front();
    if (served) {
        NoteServed(node->entry);
    }
    return Take(node);
}

CMsgLimitLayer::Queue::Rank CMsgLimitLayer::Queue::CurrentRank(const Lane& lane) const {
    const std::uint64_t due =
        lanesOf_ == Lanes::OnePerAddress ? sources_.at(lane.key.remote.address.Value()).due : 0;
    return {due, lane.entries.front()->entry.sequence};
}

void CMsgLimitLayer::Queue::Place(TaskLanes& task, Lane& lane) {
    lane.placed = CurrentRank(lane);
    task.turns.emplace(lane.placed, &lane);
}

// A rank only ever grows, so a lane whose rank is up to date and that is first is before every other
// however stale theirs are. Each lane put back paid for a turn its address had on another task.
void CMsgLimitLayer::Queue::Settle(TaskLanes& task) {
    while (true) {
        Lane& first = *task.turns.begin()->second;
        if (CurrentRank(first) == first.placed) {
            return;
        }
        task.turns.erase(task.turns.begin());
        Place(task, first);
    }
}

CMsgLimitLayer::Queue::Rank CMsgLimitLayer::Queue::RankOf(TaskLanes& task) {
    Settle(task);
    return task.turns.begin()->first;
}

void CMsgLimitLayer::Queue::NoteServed(const LimitQueueEntry& entry) {
    if (lanesOf_ != Lanes::OnePerAddress) {
        return;
    }
    Source& source = sources_.at(entry.conn.remote.address.Value());
    clock_ = std::max(source.due, clock_);
    source.due = clock_ + ChargedBytes(entry);
    ForgetPassed();
}

void CMsgLimitLayer::Queue::Idle(std::uint32_t address, Source& source) {
    if (source.due <= clock_) {
        sources_.erase(address);
        return;
    }
    idle_.emplace(source.due, address);
    // So that addresses that come and go cost a bounded amount of memory; the one forgotten is the one
    // that owes least.
    if (idle_.size() > kMaxQueued) {
        sources_.erase(idle_.begin()->second);
        idle_.erase(idle_.begin());
    }
}

void CMsgLimitLayer::Queue::ForgetPassed() {
    while (!idle_.empty() && idle_.begin()->first <= clock_) {
        sources_.erase(idle_.begin()->second);
        idle_.erase(idle_.begin());
    }
}

const LimitQueueEntry* CMsgLimitLayer::Queue::Oldest() const {
    return order_.empty() ? nullptr : &order_.front().entry;
}

std::optional<LimitQueueEntry> CMsgLimitLayer::Queue::TakeOldest() {
    // The oldest entry of all is the oldest of its lane too.
    return Take(order_.begin());
}

std::optional<LimitQueueEntry> CMsgLimitLayer::Queue::Take(Order::iterator node) {
    Lane& lane = *node->lane;
    TaskLanes& task = *node->task;
    task.turns.erase({lane.placed, &lane});
    lane.entries.pop_front();
    if (!lane.entries.empty()) {
        Place(task, lane);
    } else {
        const ConnKey key = lane.key;
        task.lanes.erase(key);
        if (lanesOf_ == Lanes::OnePerAddress) {
            const std::uint32_t address = key.remote.address.Value();
            Source& source = sources_.at(address);
            if (--source.lanes == 0) {
                Idle(address, source);
            }
        }
    }
    const std::lock_guard lock(mutex_);
    std::optional<LimitQueueEntry> entry;
    if (node->withdrawn) {
        --withdrawn_;
    } else {
        Release(node);
        entry = std::move(node->entry);
    }
    order_.erase(node);
    return entry;
}

void CMsgLimitLayer::Queue::Prune() {
    std::erase_if(byTask_, [](const auto& task) { return task.second.turns.empty(); });
}

void CMsgLimitLayer::PushUpload(const InfoHash& hash, const DataPoolRecord& request) {
    std::optional<LimitQueueEntry> displaced;
    if (!uploads_.Push(hash, request, displaced)) {
        Refuse(request);
    } else if (displaced) {
        Refuse(displaced->Record());
    }
}

bool CMsgLimitLayer::PushDownload(const InfoHash& hash, const DataPoolRecord& request) {
    std::optional<LimitQueueEntry> displaced;
    return downloads_.Push(hash, request, displaced);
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
    using Ranked = std::pair<Queue::Rank, Queue::TaskLanes*>;
    std::priority_queue<Ranked, std::vector<Ranked>, std::greater<>> tasks;
    for (Queue::TaskLanes* task : queue.Tasks()) {
        tasks.push({queue.RankOf(*task), task});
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
        if (const auto now = queue.RankOf(*task); now != rank) {
            tasks.push({now, task});
            continue;
        }
        const Turn turn =
            queue.IsNextWithdrawn(*task) ? Turn::Never : TakeTurn(Queue::Next(*task), direction);
        if (turn == Turn::Never) {
            queue.TakeNext(*task, false);
            // Its next entry takes its place among the others by its own rank.
            if (!task->turns.empty()) {
                tasks.push({queue.RankOf(*task), task});
            }
            continue;
        }
        if (turn == Turn::Now) {
            // Unless its place was taken just now, when it has been refused.
            if (auto entry = queue.TakeNext(*task, true)) {
                due.push_back(std::move(*entry));
            }
        }
        // The rest of a task that had its turn may have the next one.
        waitsForTime |= turn == Turn::Later || (turn == Turn::Now && !task->turns.empty());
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
        if (const auto entry = queue.TakeOldest()) {
            Refuse(entry->Record());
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
    // A turn is paced by what it sends, not by the last block that went: the door let in no request
    // that can send nothing.
    pacer.Advance(direction == Direction::Upload ? entry.BlockLength() : std::nullopt);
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
