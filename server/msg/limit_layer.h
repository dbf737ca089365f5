// The two queues in which requests wait while a rate limit applies: those that peers have made of this
// server (uploads), and those that it is about to make of peers (downloads).
//
// Any thread may push, and only the network-data thread pops. That thread keeps the entries it has
// taken in by task, so no lock is held while it asks the tasks, and a pass looks at the entry whose
// turn it is in each task and at the uploads that have waited too long, never at the whole queue.
//
// The uploads take turns by source address, counted in bytes, by one rule within a task and among
// tasks. Every address has a due point on one clock of bytes that all addresses share. When a request
// of L bytes is served, its address's due point becomes max(due, clock) + L, L being at least one usual
// block for a peer's request, since a turn costs a pass however little it sends, and a live block's
// frame for a live one, whose size no peer chooses; the clock moves up to
// where that request started, max(due, clock). Within a task the address with the lowest due point goes
// next, and among tasks the task whose best address has the lowest goes next; of two equal, the one
// whose request came first. An address keeps its due point while it has nothing waiting, so a debt is
// not shed by letting a lane run dry, and it is forgotten only once the clock has passed it, when it
// would be the same as a new address's; an address that comes back never starts behind the clock, so
// waiting banks no credit. An address that keeps many requests waiting, on one connection or on many,
// and on one task or on many, is thus served no more bytes than one that keeps a few.
//
// Each task keeps its addresses ordered by due point, and a pass orders the tasks by their best one,
// so a turn costs the logarithm of the number of addresses or of tasks, never a look at the whole
// queue. An address served on one task moves later in the others lazily: when it comes to the front of
// one of them it is put back in its new place. Downloads are this server's own requests and keep one
// lane for each task, in the order in which they came, and among tasks the oldest goes first.
#pragma once

#include <deque>
#include <list>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "server/msg/hub_context.h"

namespace vantrel {

// The frame that answers a live-wire request whose piece is here: every live piece has one size.
inline constexpr std::uint32_t kLiveBlockFrameSize = 8113;

struct LimitQueueEntry {
    InfoHash hash;
    ConnKey conn;
    WireFamily wire = WIRE_PEER;
    Bytes message;
    platform::Tick queuedAt = 0;
    // The order of arrival over all tasks.
    std::uint64_t sequence = 0;

    DataPoolRecord Record() const { return {.key = conn, .data = message, .wire = wire}; }
    // What a peer's request asks for, which paces its turn on its task; nothing for a live one.
    std::optional<std::uint32_t> BlockLength() const;
    // The bytes of the frame that answers the request, which pace its turn over all tasks.
    std::uint32_t AnswerBytes() const;
};

class CMsgLimitLayer {
public:
    // So that a flood of requests costs a bounded amount of memory. The second bound is needed because
    // entries outlive their connection until their turn comes, and a peer may come back again and again.
    // When the second is reached, a request of an address that holds fewer places than another takes
    // the oldest place of the address that holds the most, which is refused.
    static constexpr std::size_t kMaxQueuedPerConnection = 256;
    static constexpr std::size_t kMaxQueued = 32'768;

    explicit CMsgLimitLayer(const HubContext& context) : context_(context) {}

    // A request that finds no room is refused at once.
    void PushUpload(const InfoHash& hash, const DataPoolRecord& request);
    bool PushDownload(const InfoHash& hash, const DataPoolRecord& request);

    // At most `most` entries that may go now, and at most one of each task, whose own pacing is
    // advanced. Among tasks the order is the one told above. Entries of tasks and
    // connections that are gone are dropped on the way, and uploads that have waited too long are refused.
    std::vector<LimitQueueEntry> PopUpload(std::size_t most);
    std::vector<LimitQueueEntry> PopDownload(std::size_t most);

    bool IsEmpty() const { return uploads_.IsEmpty() && downloads_.IsEmpty(); }
    bool IsDownloadQueueEmpty() const { return downloads_.IsEmpty(); }
    bool IsUploadQueueEmpty() const { return uploads_.IsEmpty(); }
    // Whether, after the last pop, some entry will be due by time alone: it waits for a pace, for its
    // turn or to expire, and not only for a paused task to resume.
    bool DownloadsWaitForTime() const { return downloads_.WaitsForTime(); }
    bool UploadsWaitForTime() const { return uploads_.WaitsForTime(); }

private:
    enum class Turn {
        Now,    // handed out
        Later,  // its task's pace says wait
        Held,   // its task is paused: nothing changes until it resumes
        Never,  // its task or its connection is gone
    };

    class Queue {
    public:
        enum class Lanes { OnePerAddress, OnePerTask };

        struct Node;
        // Every entry that the popping thread has taken in, in the order of arrival.
        using Order = std::list<Node>;
        // Where a lane stands in its task: its address's due point, then the arrival of its first entry.
        using Rank = std::pair<std::uint64_t, std::uint64_t>;
        struct Lane {
            ConnKey key;
            // In the order of arrival, which is also their order in `Order`.
            std::deque<Order::iterator> entries;
            // The rank under which it was last placed in its task's `turns`.
            Rank placed;
        };
        // The entries of one task.
        struct TaskLanes {
            // Only lanes that hold entries.
            std::unordered_map<ConnKey, Lane> lanes;
            // The lanes by the rank under which they were placed; the first has the turn once its
            // rank is brought up to date.
            std::set<std::pair<Rank, Lane*>> turns;
        };
        // Under the lock, the places of each address, oldest first.
        using Held = std::list<Order::iterator>;
        struct Node {
            LimitQueueEntry entry;
            // Set by the popping thread when it takes the node in.
            TaskLanes* task = nullptr;
            Lane* lane = nullptr;
            // Under the lock: its place among its address's, and whether another address has taken
            // that place, when the node stays only until the popping thread comes to it.
            Held::iterator held;
            bool withdrawn = false;
        };

        explicit Queue(Lanes lanes) : lanesOf_(lanes) {}

        // False when the request finds no room. When it takes another's place, that one is `displaced`.
        bool Push(const InfoHash& hash, const DataPoolRecord& request,
                  std::optional<LimitQueueEntry>& displaced);
        bool IsEmpty() const;

        // The rest is the popping thread's own.
        // Takes in what has arrived since the last pass.
        void Gather();
        // Each task that has entries, in no order.
        std::vector<TaskLanes*> Tasks();
        // The entry of the task whose turn it is; the task's rank must have been asked since it last changed.
        static const LimitQueueEntry& Next(const TaskLanes& task);
        // Whether that entry has given its place to another address's.
        bool IsNextWithdrawn(const TaskLanes& task) const;
        // Takes that entry out, nothing when it has given its place away. When it was served its
        // address's due point moves on by its bytes; when it was dropped the lane keeps its place for
        // its next entry.
        std::optional<LimitQueueEntry> TakeNext(TaskLanes& task, bool served);
        // Where the task's next entry stands among those of other tasks: the rank of its best lane.
        Rank RankOf(TaskLanes& task);
        // Of all tasks' entries, the one that came first.
        const LimitQueueEntry* Oldest() const;
        std::optional<LimitQueueEntry> TakeOldest();
        // Forgets the tasks that have nothing left.
        void Prune();
        bool WaitsForTime() const { return waitsForTime_; }
        void SetWaitsForTime(bool waits) { waitsForTime_ = waits; }

    private:
        // What is known of one source address while it has entries waiting, or while its due point
        // is ahead of the clock.
        struct Source {
            std::size_t lanes = 0;
            // Where on the shared clock its next turn falls, if the clock has not passed it.
            std::uint64_t due = 0;
        };

        // The node is the first of its lane.
        std::optional<LimitQueueEntry> Take(Order::iterator node);
        // Under the lock.
        void Hold(Order::iterator node);
        void Release(Order::iterator node);
        Rank CurrentRank(const Lane& lane) const;
        void Place(TaskLanes& task, Lane& lane);
        // Brings the rank of the task's first lane up to date, until the first is in its place.
        void Settle(TaskLanes& task);
        void NoteServed(const LimitQueueEntry& entry);
        // An address whose last lane has gone.
        void Idle(std::uint32_t address, Source& source);
        void ForgetPassed();

        const Lanes lanesOf_;
        mutable std::mutex mutex_;
        // Spliced into `order_` under the lock, so that a node keeps its place in `Held`.
        Order arrived_;
        std::unordered_map<ConnKey, std::size_t> counts_;
        std::unordered_map<std::uint32_t, Held> heldBy_;
        // The addresses by the number of places they hold.
        std::set<std::pair<std::size_t, std::uint32_t>> holders_;
        std::size_t total_ = 0;
        // Nodes whose place was taken that the popping thread has not yet come to.
        std::size_t withdrawn_ = 0;
        std::uint64_t nextSequence_ = 0;
        // The popping thread's own.
        Order order_;
        std::unordered_map<InfoHash, TaskLanes> byTask_;
        std::unordered_map<std::uint32_t, Source> sources_;
        // The addresses with nothing waiting whose due point the clock has not yet passed, by due point.
        std::set<std::pair<std::uint64_t, std::uint32_t>> idle_;
        // In bytes served; where the last request served started.
        std::uint64_t clock_ = 0;
        bool waitsForTime_ = false;
    };

    enum class Direction { Upload, Download };

    std::vector<LimitQueueEntry> Pop(Queue& queue, Direction direction, std::size_t most);
    void RefuseExpired(Queue& queue);
    Turn TakeTurn(const LimitQueueEntry& entry, Direction direction);
    void Refuse(const DataPoolRecord& request);

    const HubContext& context_;
    Queue uploads_{Queue::Lanes::OnePerAddress};
    Queue downloads_{Queue::Lanes::OnePerTask};
};

}  // namespace vantrel
