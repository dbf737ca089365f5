#include "server/net/drive_io_worker.h"

#include <system_error>

#include "server/util/cache_library.h"
#include "server/util/spare_buffers.h"

namespace vantrel {
namespace {

// A cache node takes on whatever its peers ask for, so it refuses work much earlier. Each kind has a
// limit of its own, and a lower one that holds while the two kinds together are many.
struct QueueLimit {
    int alone;
    int whenCrowded;
};
constexpr QueueLimit kCacheWriteLimit{200, 130};
constexpr QueueLimit kCacheReadLimit{400, 300};
constexpr int kCrowded = 400;

constexpr std::size_t kIdleQueueLimit = 200;

bool Exceeds(QueueLimit limit, int count, int otherKind) {
    return count > limit.alone || (count > limit.whenCrowded && count + otherKind > kCrowded);
}

IoRequest TakeFront(std::deque<IoRequest>& queue) {
    IoRequest request = std::move(queue.front());
    queue.pop_front();
    return request;
}

}  // namespace

DriveIoWorker::DriveIoWorker(ITaskStorage& storage, Completion complete, ThreadFactory makeThread)
    : storage_(storage), complete_(std::move(complete)), makeThread_(std::move(makeThread)) {}

DriveIoWorker::~DriveIoWorker() {
    BeginStop(platform::TickCount() + kStopWritingTime);
    for (std::thread& thread : threads_) {
        thread.join();
    }
    for (IoRequest& request : std::exchange(mainQueue_, {})) {
        Finish(std::move(request), false);
    }
}

void DriveIoWorker::BeginStop(platform::Tick deadline) {
    std::deque<IoRequest> reads;
    std::deque<IoRequest> readAheads;
    {
        const std::lock_guard lock(mutex_);
        if (stage_ != Stage::Running) {
            return;
        }
        stage_ = Stage::Draining;
        deadline_ = deadline;
        std::deque<IoRequest> writes;
        for (IoRequest& request : mainQueue_) {
            (request.op == IO_OP_WRITE ? writes : reads).push_back(std::move(request));
        }
        mainQueue_ = std::move(writes);
        queuedReads_ = 0;
        readAheads.swap(idleQueue_);
    }
    called_.notify_all();
    for (IoRequest& request : reads) {
        Finish(std::move(request), false);
    }
}

bool DriveIoWorker::Post(IoRequest& request) {
    const std::lock_guard lock(mutex_);
    if (stage_ != Stage::Running || !HasRoomFor(request)) {
        return false;
    }
    const bool write = request.op == IO_OP_WRITE;
    const std::size_t bytes = write ? request.data.size() : 0;
    int& count = write ? queuedWrites_ : queuedReads_;
    ++count;
    queuedWriteBytes_ += bytes;
    mainQueue_.push_back(std::move(request));
    if (!KeepOnlyIfServed(mainQueue_, request)) {
        --count;
        queuedWriteBytes_ -= bytes;
        return false;
    }
    return true;
}

bool DriveIoWorker::PostIdle(IoRequest& request) {
    const std::lock_guard lock(mutex_);
    if (stage_ != Stage::Running || idleQueue_.size() > kIdleQueueLimit) {
        return false;
    }
    idleQueue_.push_back(std::move(request));
    return KeepOnlyIfServed(idleQueue_, request);
}

// A busy thread looks at the queue again when it is done, so only a drive without any needs a new one.
bool DriveIoWorker::KeepOnlyIfServed(std::deque<IoRequest>& queue, IoRequest& request) {
    if (CallThread() || !threads_.empty()) {
        return true;
    }
    request = std::move(queue.back());
    queue.pop_back();
    return false;
}

// A cache node keeps its own limits, which pause a task whose write is refused.
bool DriveIoWorker::HasRoomForWrites() const {
    const std::lock_guard lock(mutex_);
    return GetCacheLibrary().IsLoaded() || queuedWriteBytes_ < kWriteBytesToStopAsking;
}

bool DriveIoWorker::HasRoomFor(const IoRequest& request) const {
    const bool cacheRole = GetCacheLibrary().IsLoaded();
    if (request.op == IO_OP_WRITE) {
        // One piece larger than the bound still gets through an empty queue.
        return cacheRole
                   ? !Exceeds(kCacheWriteLimit, queuedWrites_ + 1, queuedReads_)
                   : queuedWrites_ == 0 || queuedWriteBytes_ + request.data.size() <= kMaxQueuedWriteBytes;
    }
    return cacheRole ? !Exceeds(kCacheReadLimit, queuedReads_, queuedWrites_)
                     : queuedReads_ < kMaxQueuedReads;
}

bool DriveIoWorker::CanStart() const {
    // What was posted after a write may be a read of the very bytes that it writes.
    if (writing_) {
        return false;
    }
    const bool writeIsNext = !mainQueue_.empty() && mainQueue_.front().op == IO_OP_WRITE;
    switch (stage_) {
        case Stage::Running:
            return writeIsNext ||
                   (readsInFlight_ < kMaxReadsInFlight && !(mainQueue_.empty() && idleQueue_.empty()));
        case Stage::Draining:
            return writeIsNext && static_cast<std::int32_t>(platform::TickCount() - deadline_) < 0;
    }
    return false;
}

// Threads are called one at a time, each calling the next if work is left. Reads from a slow disk
// soon occupy all of them, while a burst of cached reads is over before many have woken.
bool DriveIoWorker::CallThread() {
    if (threadOnItsWay_ || !CanStart()) {
        return true;
    }
    if (sleepingThreads_ > 0) {
        threadOnItsWay_ = true;
        called_.notify_one();
    } else if (stage_ == Stage::Running && threads_.size() <= kMaxReadsInFlight) {
        try {
            threads_.push_back(makeThread_([this] { Run(); }));
        } catch (const std::system_error& error) {
            LogThreadRefused(refusals_, "A disk", "a disk request is refused", error);
            return false;
        }
        threadOnItsWay_ = true;
    }
    return true;
}

void DriveIoWorker::Run() {
    std::unique_lock lock(mutex_);
    while (true) {
        threadOnItsWay_ = false;
        while (CanStart()) {
            RunNext(lock);
        }
        // While the drive stops, the thread that holds the write slot carries on alone.
        if (stage_ != Stage::Running) {
            return;
        }
        ++sleepingThreads_;
        called_.wait(lock, [this] { return threadOnItsWay_ || stage_ != Stage::Running; });
        --sleepingThreads_;
    }
}

void DriveIoWorker::RunNext(std::unique_lock<std::mutex>& lock) {
    const bool readAhead = mainQueue_.empty();
    IoRequest request = TakeFront(readAhead ? idleQueue_ : mainQueue_);
    if (!readAhead && request.op == IO_OP_WRITE) {
        writing_ = true;
        const std::size_t bytes = request.data.size();
        lock.unlock();
        WriteSlot slot(*this);
        const bool done = storage_.WriteTaskData(request.hash, request.offset, request.data, slot);
        if (!slot.IsHeld()) {
            slot.Retake();
        }
        lock.lock();
        writing_ = false;
        slotFreed_.notify_all();
        --queuedWrites_;
        queuedWriteBytes_ -= bytes;
        // The hub asks for blocks again when it takes the write, and must find the room by then.
        lock.unlock();
        Finish(std::move(request), done);
        lock.lock();
        return;
    }

    ++readsInFlight_;
    queuedReads_ -= readAhead ? 0 : 1;
    CallThread();
    lock.unlock();
    if (!readAhead) {
        const bool done = Read(request);
        Finish(std::move(request), done);
    } else if (request.owner) {
        storage_.ReadTaskDataToPeerCache(request);
        request.owner = nullptr;
    }
    lock.lock();
    --readsInFlight_;
}

bool DriveIoWorker::Read(IoRequest& request) {
    request.data = TakeBuffer(request.length);
    return storage_.ReadTaskData(request.hash, request.offset, request.data) == request.length;
}

void DriveIoWorker::WriteSlot::Release() {
    const std::lock_guard lock(worker_.mutex_);
    held_ = false;
    worker_.writing_ = false;
    worker_.slotFreed_.notify_all();
    worker_.CallThread();
}

void DriveIoWorker::WriteSlot::Retake() {
    std::unique_lock lock(worker_.mutex_);
    worker_.slotFreed_.wait(lock, [this] { return !worker_.writing_; });
    worker_.writing_ = true;
    held_ = true;
}

bool DriveIoWorker::WriteSlot::Stopping() const {
    const std::lock_guard lock(worker_.mutex_);
    return worker_.stage_ != Stage::Running;
}

void DriveIoWorker::Finish(IoRequest request, bool done) {
    request.result = done ? IO_DONE : IO_FAILED;
    request.owner = nullptr;
    complete_(std::move(request));
}

}  // namespace vantrel
