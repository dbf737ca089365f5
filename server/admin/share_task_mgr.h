// The queue of files to publish. Hashing a file can take minutes, so one worker does it, a file at a time.
// Any thread may call it. One lock guards both queues; nothing else is taken or waited for under it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/admin_protocol.h"
#include "common/info_hash.h"

namespace vantrel {

// A file that was fetched from a web site for a player, and is to be made known to the link server.
struct LinkShareItem {
    std::string path;
    std::string sourceUrl;
    InfoHash requestKey;
};

// The work that the queue hands out, always on its worker and without its lock.
class IPublisher {
public:
    virtual ~IPublisher() = default;

    virtual std::optional<InfoHash> FindPublished(const std::string& path) = 0;
    virtual std::optional<InfoHash> Publish(const std::string& pathAndAd) = 0;
    // Takes back a publication that was withdrawn too late to be abandoned.
    virtual void Retract(const InfoHash& hash) = 0;
    virtual void ShareLink(const LinkShareItem& item, const InfoHash& hash) = 0;
};

class CShareTaskMgr {
public:
    // The worker rests for `pause` after each file, which leaves the disks to the players.
    explicit CShareTaskMgr(IPublisher& publisher, std::chrono::milliseconds pause = std::chrono::seconds(1))
        : publisher_(publisher), pause_(pause) {}
    ~CShareTaskMgr() { Stop(); }

    // What is queued before the start waits for it.
    void Start();
    // Abandons the file that is being hashed, and waits for the worker.
    void Stop();

    // "path" or "path|ad text". Paths are published in byte order, and each is held once.
    void AddPath(std::string path);
    // These become the batch that the progress speaks of.
    void AddPaths(std::vector<std::string> paths);
    // Drops every path that contains the text, the one being published included.
    void RemovePaths(std::string_view text);
    // An item whose path is waiting already is dropped.
    void AddLinkShare(LinkShareItem item);

    PublishProgress GetProgress() const;

private:
    using Lock = std::unique_lock<std::mutex>;

    void ThreadProc();
    // Gives the lock up while it works.
    std::optional<InfoHash> EnsurePublished(Lock& lock, const std::string& path);

    IPublisher& publisher_;
    const std::chrono::milliseconds pause_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::string> paths_;
    std::map<std::string, LinkShareItem> links_;
    std::uint32_t batchCount_ = 0;
    // What the worker is publishing; emptied when that is withdrawn.
    std::string current_;
    bool running_ = false;
    std::thread worker_;
};

}  // namespace vantrel
