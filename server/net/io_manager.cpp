#include "server/net/io_manager.h"

#include "common/text.h"
#include "platform/drive.h"
#include "server/net/drive_io_worker.h"

namespace vantrel {

CIomgr::CIomgr() = default;

CIomgr::~CIomgr() {
    Stop();
}

void CIomgr::Start(ITaskStorage& storage) {
    const std::lock_guard lock(workersMutex_);
    if (!workers_.empty()) {
        return;
    }
    SetHubIsTaking(true);
    for (const char drive : platform::FixedDrives()) {
        workers_[drive] = std::make_unique<DriveIoWorker>(
            storage, [this](IoRequest request) { OnWorkerFinished(std::move(request)); });
    }
}

bool CIomgr::Post(IoRequest& request, char drive) {
    const std::lock_guard lock(workersMutex_);
    const auto worker = workers_.find(ToUpper(drive));
    return worker != workers_.end() && worker->second->Post(request);
}

bool CIomgr::PostIdle(IoRequest request, char drive) {
    const std::lock_guard lock(workersMutex_);
    const auto worker = workers_.find(ToUpper(drive));
    return worker != workers_.end() && worker->second->PostIdle(request);
}

bool CIomgr::HasRoomForWrites(char drive) {
    const std::lock_guard lock(workersMutex_);
    const auto worker = workers_.find(ToUpper(drive));
    return worker == workers_.end() || worker->second->HasRoomForWrites();
}

std::optional<IoRequest> CIomgr::PopCompleted() {
    const std::lock_guard lock(completedMutex_);
    if (completed_.empty()) {
        return std::nullopt;
    }
    IoRequest request = std::move(completed_.front());
    completed_.pop_front();
    completedBytes_ -= request.data.size();
    if (completedBytes_ < kMaxCompletedBytes) {
        roomMade_.notify_all();
    }
    return request;
}

void CIomgr::Stop() {
    SetHubIsTaking(false);
    // The drives write side by side, all to one deadline.
    const platform::Tick deadline = platform::TickCount() + DriveIoWorker::kStopWritingTime;
    // The workers end after the lock is released: a running request may be waiting for a task whose
    // lock is held by a thread that is about to post.
    decltype(workers_) ending;
    {
        const std::lock_guard lock(workersMutex_);
        ending.swap(workers_);
    }
    for (const auto& [drive, worker] : ending) {
        worker->BeginStop(deadline);
    }
}

void CIomgr::PushCompleted(IoRequest request) {
    {
        const std::lock_guard lock(completedMutex_);
        // The drives stay well below this; whoever serves from memory cannot be made to wait.
        if (request.op == IO_OP_READ && completedBytes_ >= 2 * kMaxCompletedBytes) {
            request.result = IO_FAILED;
            request.data = Bytes();
        }
        completedBytes_ += request.data.size();
        completed_.push_back(std::move(request));
    }
    completionEvent_.Set();
}

void CIomgr::OnWorkerFinished(IoRequest request) {
    const bool wasRead = request.op == IO_OP_READ;
    PushCompleted(std::move(request));
    std::unique_lock lock(completedMutex_);
    roomMade_.wait(lock, [&] { return !wasRead || completedBytes_ < kMaxCompletedBytes || !hubIsTaking_; });
}

void CIomgr::SetHubIsTaking(bool taking) {
    const std::lock_guard lock(completedMutex_);
    hubIsTaking_ = taking;
    roomMade_.notify_all();
}

CIomgr& GetIomgr() {
    static CIomgr manager;
    return manager;
}

}  // namespace vantrel
