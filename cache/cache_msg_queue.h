// File reports on their way to the coordinator: first waiting to be sent, then for their answer.
// Any thread may call it; its lock is the last that is taken.
#pragma once

#include <ctime>
#include <deque>
#include <list>
#include <mutex>
#include <optional>
#include <vector>

#include "cache/cache_msg.h"

namespace vantrel::cache {

class CacheMsgQueue {
public:
    // Room for the reports of any real table, several times over. Peers and forged replies decide
    // how many are made, and a coordinator that is away takes none.
    static constexpr std::size_t kMaxMessages = std::size_t{1} << 18;

    // A full queue drops an addition but never a deletion: a coordinator that missed one would count
    // on a file that is gone until the node registers anew. Deletions come one for each task that
    // stops, at the pace of real work, so letting them past the bound costs little.
    void QueueMessage(CacheMsgRecord record);

    // The oldest message that was never sent. From now on it waits for its answer.
    std::optional<CacheMsgRecord> TakeNextToSend();
    // Up to `limit` messages that have waited too long. They go on waiting.
    std::vector<CacheMsgRecord> CollectResends(std::size_t limit);
    void DropAcknowledged(std::uint32_t sequence);

private:
    struct Sent {
        CacheMsgRecord record;
        std::time_t sentAt = 0;
    };

    std::mutex mutex_;
    std::deque<CacheMsgRecord> unsent_;
    std::list<Sent> sent_;
};

}  // namespace vantrel::cache
