// The two queues in which requests wait while a rate limit applies: those that peers have made of this
// server (uploads), and those that it is about to make of peers (downloads).
//
// Any thread may push, and only the network-data thread pops. That thread walks a list of its own, so
// no lock is held while it asks the tasks.
#pragma once

#include <functional>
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

private:
    class Queue {
    public:
        bool Push(const InfoHash& hash, const DataPoolRecord& request);
        // Removes the entries for which `take` is true, offering them oldest first.
        void Walk(const std::function<bool(LimitQueueEntry&)>& take);
        bool IsEmpty() const;

    private:
        mutable std::mutex mutex_;
        std::list<LimitQueueEntry> arrived_;
        std::unordered_map<ConnKey, std::size_t> counts_;
        std::size_t total_ = 0;
        // The popping thread's own.
        std::list<LimitQueueEntry> waiting_;
    };

    enum class Direction { Upload, Download };
    enum class Turn { Now, Later, Never };

    std::vector<LimitQueueEntry> Pop(Queue& queue, Direction direction, std::size_t most);
    Turn TakeTurn(const LimitQueueEntry& entry, Direction direction);
    void Refuse(const DataPoolRecord& request);

    const HubContext& context_;
    Queue uploads_;
    Queue downloads_;
};

}  // namespace vantrel
