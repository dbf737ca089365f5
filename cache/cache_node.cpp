#include "cache/cache_node.h"

#include <thread>

#include "platform/event.h"
#include "platform/file.h"

namespace vantrel::cache {
namespace {

using namespace std::chrono_literals;

constexpr auto kRegisteredTurn = 100ms;
constexpr auto kUnregisteredTurn = 200ms;
constexpr auto kMaintenanceTurn = 300ms;

}  // namespace

struct CacheNode::Parts {
    Parts(const std::string& cacheFolder, bool downloading, const CacheFileMap::TableWriter& write)
        : folder(cacheFolder),
          hostIsDownloading(downloading),
          files(cacheFolder + "hashFileList.db", write),
          server(files) {}
    ~Parts() { stop.Set(); }

    void Receive() {
        do {
            server.RunTurn();
        } while (!stop.WaitFor(server.IsRegistered() ? kRegisteredTurn : kUnregisteredTurn));
    }

    void Maintain() {
        while (!stop.WaitFor(kMaintenanceTurn)) {
            maintenance->RunTurn();
        }
    }

    const std::string folder;
    const bool hostIsDownloading;
    CacheFileMap files;
    CZelkServer server;
    std::optional<CacheMaintenance> maintenance;
    platform::Event stop{platform::Event::Mode::ManualReset};
    // Last, so that they have ended before anything above goes.
    std::jthread receiveThread;
    std::jthread maintenanceThread;
};

CacheNode::CacheNode(CacheFileMap::TableWriter write) : write_(std::move(write)) {}
CacheNode::~CacheNode() = default;

void CacheNode::Init(const std::string& folder, bool hostIsDownloading) {
    const std::lock_guard lock(stateLock_);
    if (parts_ || stopped_) {
        return;
    }
    platform::MakeFolder(folder);
    parts_ = std::make_unique<Parts>(folder, hostIsDownloading, write_);
    parts_->files.Load();
    parts_->server.QueueAllAdded();
}

void CacheNode::Start(const NodeId& id, Endpoint local, DiskPolicy policy) {
    const std::lock_guard lock(stateLock_);
    if (!parts_ || IsStarted()) {
        return;
    }
    Parts* parts = parts_.get();
    parts->server.Introduce(id, local);
    parts->maintenance.emplace(parts->folder, policy, parts->hostIsDownloading, parts->files, parts->server);
    parts->receiveThread = std::jthread(&Parts::Receive, parts);
    parts->maintenanceThread = std::jthread(&Parts::Maintain, parts);
}

// The node leaves the state first, so that the server's threads find it gone at once instead of
// waiting for the goodbye and the disk.
void CacheNode::Stop() {
    std::unique_ptr<Parts> parts;
    bool started = false;
    {
        const std::lock_guard lock(stateLock_);
        started = IsStarted();
        parts = std::move(parts_);
        stopped_ = true;
    }
    if (started) {
        parts->stop.Set();
        parts->server.SendUnregister();
        parts->files.Save();
    }
}

void CacheNode::RecordHit(const InfoHash& hash) {
    const std::lock_guard lock(stateLock_);
    if (parts_ && parts_->files.AddHit(hash)) {
        parts_->server.QueueFileReport(CACHE_MSG_FILE_ADDED, hash);
    }
}

void CacheNode::RecordDeleted(const InfoHash& hash) {
    const std::lock_guard lock(stateLock_);
    if (parts_) {
        parts_->files.RemoveFile(hash);
        parts_->server.QueueFileReport(CACHE_MSG_FILE_DELETED, hash);
    }
}

void CacheNode::ClearAll() {
    const std::lock_guard lock(stateLock_);
    if (IsStarted()) {
        parts_->files.ClearAll();
    }
}

std::optional<InfoHash> CacheNode::TakeLeastPopular() {
    const std::lock_guard lock(stateLock_);
    return IsStarted() ? parts_->files.PickLeastHot() : std::nullopt;
}

std::vector<InfoHash> CacheNode::RankLeastPopular(std::span<const InfoHash> candidates) {
    const std::lock_guard lock(stateLock_);
    return IsStarted() ? parts_->files.RankLeastHot(candidates) : std::vector<InfoHash>();
}

bool CacheNode::IsStarted() const {
    return parts_ && parts_->maintenance;
}

}  // namespace vantrel::cache
