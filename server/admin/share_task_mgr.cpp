#include "server/admin/share_task_mgr.h"

#include "common/text.h"
#include "server/task/torrent_maker.h"

namespace vantrel {

void CShareTaskMgr::Start() {
    const Lock lock(mutex_);
    running_ = true;
    batchCount_ = 0;
    worker_ = std::thread([this] { ThreadProc(); });
}

void CShareTaskMgr::Stop() {
    if (!worker_.joinable()) {
        return;
    }
    {
        const Lock lock(mutex_);
        running_ = false;
        SetTorrentMakerContinue(false);
        changed_.notify_all();
    }
    worker_.join();
}

void CShareTaskMgr::AddPath(std::string path) {
    const Lock lock(mutex_);
    paths_.insert(std::move(path));
    changed_.notify_all();
}

void CShareTaskMgr::AddPaths(std::vector<std::string> paths) {
    const Lock lock(mutex_);
    batchCount_ = static_cast<std::uint32_t>(paths.size());
    paths_.insert(std::move_iterator(paths.begin()), std::move_iterator(paths.end()));
    changed_.notify_all();
}

void CShareTaskMgr::RemovePaths(std::string_view text) {
    const Lock lock(mutex_);
    std::erase_if(paths_, [text](const std::string& path) { return Contains(path, text); });
    if (!current_.empty() && Contains(current_, text)) {
        current_.clear();
        SetTorrentMakerContinue(false);
    }
}

void CShareTaskMgr::AddLinkShare(LinkShareItem item) {
    const Lock lock(mutex_);
    std::string path = item.path;
    links_.emplace(std::move(path), std::move(item));
    changed_.notify_all();
}

PublishProgress CShareTaskMgr::GetProgress() const {
    const Lock lock(mutex_);
    return {.batchCount = batchCount_, .queuedCount = static_cast<std::uint32_t>(paths_.size())};
}

void CShareTaskMgr::ThreadProc() {
    Lock lock(mutex_);
    while (running_) {
        changed_.wait(lock, [this] { return !running_ || !paths_.empty() || !links_.empty(); });
        if (running_ && !paths_.empty()) {
            EnsurePublished(lock, paths_.extract(paths_.begin()).value());
        }
        if (running_ && !links_.empty()) {
            const LinkShareItem item = std::move(links_.extract(links_.begin()).mapped());
            if (const auto hash = EnsurePublished(lock, item.path)) {
                lock.unlock();
                publisher_.ShareLink(item, *hash);
                lock.lock();
            }
        }
        changed_.wait_for(lock, pause_, [this] { return !running_; });
    }
}

std::optional<InfoHash> CShareTaskMgr::EnsurePublished(Lock& lock, const std::string& path) {
    // Set under the lock, so that neither a withdrawal nor the stop can come just before it and be lost.
    current_ = path;
    SetTorrentMakerContinue(true);

    lock.unlock();
    const std::optional<InfoHash> known = publisher_.FindPublished(path);
    const std::optional<InfoHash> hash = known ? known : publisher_.Publish(path);
    lock.lock();

    const bool withdrawn = std::exchange(current_, {}).empty();
    if (withdrawn && hash && !known) {
        lock.unlock();
        publisher_.Retract(*hash);
        lock.lock();
        return std::nullopt;
    }
    return hash;
}

}  // namespace vantrel
