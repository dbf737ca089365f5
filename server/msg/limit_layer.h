// The two queues in which requests wait while a rate limit applies: those that peers have made of this
// server (uploads), and those that it is about to make of peers (downloads).
//
// Any thread may push, and only the network-data thread pops. That thread keeps the entries it has
// taken in, one list for each task, so no lock is held while it asks the tasks, and a pass looks at
// the first entry of each task and at the uploads that have waited too long, never at the whole queue.
#pragma once

#include <deque>
#include <list>
#include <mutex>
#include <unordered_map>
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

    // At most `most` entries that may go now, oldest first, and at most one of each task, whose own
    // pacing is advanced. Entries of tasks and connections that are gone are dropped on the way, and
    // uploads that have waited too long are refused.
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
        using Entries = std::deque<LimitQueueEntry>;

        bool Push(const InfoHash& hash, const DataPoolRecord& request);
        bool IsEmpty() const;

        // The rest is the popping thread's own.
        // Takes in what has arrived since the last pass.
        void Gather();
        // The entries of each task that has any, in no order.
        std::vector<Entries*> Tasks();
        LimitQueueEntry PopFront(Entries& entries);
        // Forgets the tasks that have nothing left.
        void Prune();
        bool WaitsForTime() const { return waitsForTime_; }
        void SetWaitsForTime(bool waits) { waitsForTime_ = waits; }

    private:
        mutable std::mutex mutex_;
        std::list<LimitQueueEntry> arrived_;
        std::unordered_map<ConnKey, std::size_t> counts_;
        std::size_t total_ = 0;
        std::uint64_t nextSequence_ = 0;
        // The popping thread's own.
        std::unordered_map<InfoHash, Entries> byTask_;
        bool waitsForTime_ = false;
    };

    enum class Direction { Upload, Download };

    std::vector<LimitQueueEntry> Pop(Queue& queue, Direction direction, std::size_t most);
    void RefuseExpired(Queue& queue);
    Turn TakeTurn(const LimitQueueEntry& entry, Direction direction);
    void Refuse(const DataPoolRecord& request);

    const HubContext& context_;
    Queue uploads_;
    Queue downloads_;
};

}  // namespace vantrel
