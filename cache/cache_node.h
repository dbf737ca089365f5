// The whole life of a cache node: initialised, started, stopped, and never started again.
//
// Any thread may call it. The state lock is held through every operation but the stop's sending and
// saving, and is taken first; the node's two threads never take it.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cache/cache_maintenance.h"

namespace vantrel::cache {

class CacheNode {
public:
    explicit CacheNode(CacheFileMap::TableWriter write = CacheFileMap::WriteTable);
    ~CacheNode();

    // Loads the table of `folder`, and queues a report for each of its files.
    void Init(const std::string& folder, bool hostIsDownloading);
    // Only the first call after Init acts.
    void Start(const NodeId& id, Endpoint local, DiskPolicy policy);
    // Afterwards no operation does anything. A node that was never started saves nothing.
    void Stop();

    // These two work from Init on; their reports wait for the registration.
    void RecordHit(const InfoHash& hash);
    void RecordDeleted(const InfoHash& hash);

    // These three need the start.
    void ClearAll();
    std::optional<InfoHash> TakeLeastPopular();
    // Of the candidates that the table knows, the first to go comes first. The table keeps them all.
    std::vector<InfoHash> RankLeastPopular(std::span<const InfoHash> candidates);

private:
    struct Parts;
    bool IsStarted() const;

    const CacheFileMap::TableWriter write_;
    std::mutex stateLock_;
    bool stopped_ = false;
    std::unique_ptr<Parts> parts_;
};

}  // namespace vantrel::cache
