#include "server/net/drive_io_worker.h"

#include <system_error>

#include "server/util/cache_library.h"
#include "server/util/log.h"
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

DriveIoWorker::DriveIoWorker(ITaskStorage& storage, Completion complete, ThreadStarter startThread)
    : storage_(storage), complete_(std::move(complete)), startThread_(std::move(startThread)) {}

DriveIoWorker::~DriveIoWorker() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    called_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
    // A queued write holds the only copy of a piece that was received and checked.
    for (IoRequest& request : mainQueue_) {
        if (request.op == IO_OP_WRITE) {
            Perform(std::move(request));
        } else {
            Finish(std::move(request), false);
        }
    }
}

bool DriveIoWorker::Post(IoRequest& request) {
    const std::lock_guard lock(mutex_);
    if (!HasRoomFor(request.op)) {
        return false;
    }
    int& count = request.op == IO_OP_WRITE ? queuedWrites_ : queuedReads_;
    ++count;
    mainQueue_.push_back(std::move(request));
    if (!KeepOnlyIfServed(mainQueue_, request)) {
        --count;
        return false;
    }
    return true;
}

bool DriveIoWorker::PostIdle(IoRequest& request) {
    const std::lock_guard lock(mutex_);
    if (idleQueue_.size() > kIdleQueueLimit) {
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

bool DriveIoWorker::HasRoomFor(IoOp op) const {
    const bool cacheRole = GetCacheLibrary().IsLoaded();
    if (op == IO_OP_WRITE) {
        return !cacheRole || !Exceeds(kCacheWriteLimit, queuedWrites_ + 1, queuedReads_);
    }
    return cacheRole ? !Exceeds(kCacheReadLimit, queuedReads_, queuedWrites_)
                     : queuedReads_ < kMaxQueuedReads;
}

bool DriveIoWorker::CanStart() const {
    // What was posted after a write may be a read of the very bytes that it writes.
    if (stopping_ || writing_) {
        return false;
    }
    if (!mainQueue_.empty() && mainQueue_.front().op == IO_OP_WRITE) {
        return true;
    }
    return readsInFlight_ < kMaxReadsInFlight && !(mainQueue_.empty() && idleQueue_.empty());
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
    } else if (threads_.size() <= kMaxReadsInFlight) {
        try {
            threads_.push_back(startThread_([this] { Run(); }));
        } catch (const std::system_error& error) {
            LogMessage(LOG_ERROR, "IO Thread Create Fail. %d/%zu: %s\n", error.code().value(),
                       threads_.size(), error.what());
            return false;
        }
        threadOnItsWay_ = true;
    }
    return true;
}

void DriveIoWorker::Run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        threadOnItsWay_ = false;
        while (CanStart()) {
            RunNext(lock);
        }
        ++sleepingThreads_;
        called_.wait(lock, [this] { return threadOnItsWay_ || stopping_; });
        --sleepingThreads_;
    }
}

void DriveIoWorker::RunNext(std::unique_lock<std::mutex>& lock) {
    const bool readAhead = mainQueue_.empty();
    IoRequest request = TakeFront(readAhead ? idleQueue_ : mainQueue_);
    const bool write = !readAhead && request.op == IO_OP_WRITE;
    if (write) {
        writing_ = true;
    } else {
        ++readsInFlight_;
        queuedReads_ -= readAhead ? 0 : 1;
        CallThread();
    }

    lock.unlock();
    if (!readAhead) {
        Perform(std::move(request));
    } else if (request.owner) {
        storage_.ReadTaskDataToPeerCache(request);
        request.owner = nullptr;
    }
    lock.lock();

    if (write) {
        writing_ = false;
        --queuedWrites_;
    } else {
        --readsInFlight_;
    }
}

void DriveIoWorker::Perform(IoRequest request) {
    bool done = false;
    if (request.op == IO_OP_WRITE) {
        done = storage_.WriteTaskData(request.hash, request.offset, request.data);
    } else {
        request.data = TakeBuffer(request.length);
        done = storage_.ReadTaskData(request.hash, request.offset, request.data) == request.length;
    }
    Finish(std::move(request), done);
}

void DriveIoWorker::Finish(IoRequest request, bool done) {
    request.result = done ? IO_DONE : IO_FAILED;
    request.owner = nullptr;
    complete_(std::move(request));
}

}  // namespace vantrel
