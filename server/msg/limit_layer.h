// The two queues in which requests wait while a rate limit applies: those that peers have made of this
// server (uploads), and those that it is about to make of peers (downloads).
//
// Any thread may push, and only the network-data thread pops. That thread keeps the entries it has
// taken in by task, so no lock is held while it asks the tasks, and a pass looks at the entry whose
// turn it is in each task and at the uploads that have waited too long, never at the whole queue.
//
// Within a task the uploads wait in one lane for each source address, and the lanes take turns, so an
// address that keeps many requests waiting, on one connection or on many, is served as often as one
// that keeps a few, and no more. The turns count bytes: a lane served a block of four times the usual
// size lets the others have three turns more before its next. Among tasks, the address that has been
// served least, in bytes, goes first, so an address that asks on many tasks gets no more than one that
// asks on one. Downloads are this server's own requests and keep one lane for each task, in the order
// in which they came, and among tasks the oldest goes first.
#pragma once

#include <deque>
#include <list>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "server/msg/hub_context.h"

namespace vantrel {

struct LimitQueueEntry {
    InfoHash hash;
    ConnKey conn;
    WireFamily wire = WIRE_PEER;
    Bytes message;
    platform::Tick queuedAt = 0;
    // The order of arrival over all tasks.
    std::uint64_t sequence = 0;

    DataPoolRecord Record() const { return {.key = conn, .data = message, .wire = wire}; }
};

class CMsgLimitLayer {
public:
    // So that a flood of requests costs a bounded amount of memory. The second bound is needed because
    // entries outlive their connection until their turn comes, and a peer may come back again and again.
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
        struct Lane {
            ConnKey key;
            // In the order of arrival, which is also their order in `Order`.
            std::deque<Order::iterator> entries;
            std::list<Lane*>::iterator place;
            // The turns it lets go by before its next, for the bytes of the last block it was served.
            std::uint32_t owed = 0;
        };
        // The entries of one task.
        struct TaskLanes {
            std::unordered_map<ConnKey, Lane> lanes;
            // The lanes that hold entries; the one whose turn it is comes first.
            std::list<Lane*> rotation;
        };
        struct Node {
            LimitQueueEntry entry;
            TaskLanes* task;
            Lane* lane;
        };

        explicit Queue(Lanes lanes) : lanesOf_(lanes) {}

        bool Push(const InfoHash& hash, const DataPoolRecord& request);
        bool IsEmpty() const;

        // The rest is the popping thread's own.
        // Takes in what has arrived since the last pass.
        void Gather();
        // Each task that has entries, in no order.
        std::vector<TaskLanes*> Tasks();
        // The entry of the task whose turn it is.
        static const LimitQueueEntry& Next(const TaskLanes& task);
        // Takes that entry out. A lane that was served goes behind the others of its task and owes
        // them a turn for each usual block beyond the first that it was given; one whose entry was
        // dropped keeps its turn for its next entry.
        LimitQueueEntry TakeNext(TaskLanes& task, bool served);
        // Where the task's next entry stands among those of other tasks: first the bytes its address
        // has been served, as a point on a clock that all addresses share, then its age.
        std::pair<std::uint64_t, std::uint64_t> Rank(const TaskLanes& task) const;
        // Of all tasks' entries, the one that came first.
        const LimitQueueEntry* Oldest() const;
        LimitQueueEntry TakeOldest();
        // Forgets the tasks that have nothing left.
        void Prune();
        bool WaitsForTime() const { return waitsForTime_; }
        void SetWaitsForTime(bool waits) { waitsForTime_ = waits; }

    private:
        // What is known of one source address while it has entries waiting.
        struct Source {
            std::size_t lanes = 0;
            // Where on the shared clock its next turn falls.
            std::uint64_t due = 0;
        };

        // The node is the first of its lane.
        LimitQueueEntry Take(Order::iterator node);
        // Lets the lanes in front that still owe turns go behind the others.
        static void Settle(TaskLanes& task);
        std::uint64_t DueOf(const ConnKey& lane) const;
        void NoteServed(const LimitQueueEntry& entry);

        const Lanes lanesOf_;
        mutable std::mutex mutex_;
        std::list<LimitQueueEntry> arrived_;
        std::unordered_map<ConnKey, std::size_t> counts_;
        std::size_t total_ = 0;
        std::uint64_t nextSequence_ = 0;
        // The popping thread's own.
        Order order_;
        std::unordered_map<InfoHash, TaskLanes> byTask_;
        std::unordered_map<std::uint32_t, Source> sources_;
        // In bytes served; where the last turn taken fell.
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
