// The queue of one drive and the threads that work it off. Requests start in the order in which they
// were posted. Threads are made as the load asks for them, so a quiet drive has none.
//
// Any thread may post. One lock guards everything, and is not held while a request runs.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "server/net/io_request.h"

namespace vantrel {

class DriveIoWorker {
public:
    static constexpr int kMaxReadsInFlight = 24;
    static constexpr int kMaxQueuedReads = 4096;

    using Completion = std::function<void(IoRequest)>;
    // Throws std::system_error when the system has no thread to give.
    using ThreadStarter = std::function<std::thread(std::function<void()>)>;

    DriveIoWorker(ITaskStorage& storage, Completion complete, ThreadStarter startThread = StartSystemThread);
    // Finishes the queued writes and fails the queued reads.
    ~DriveIoWorker();

    // Moves from the request only when it is taken. Refused too when no thread can be had for it.
    bool Post(IoRequest& request);
    bool PostIdle(IoRequest& request);

private:
    static std::thread StartSystemThread(std::function<void()> body) { return std::thread(std::move(body)); }

    bool HasRoomFor(IoOp op) const;
    bool CanStart() const;
    // False when a thread was needed and none could be made.
    bool CallThread();
    // Gives back what was posted last, when no thread will come for it.
    bool KeepOnlyIfServed(std::deque<IoRequest>& queue, IoRequest& request);
    void Run();
    void RunNext(std::unique_lock<std::mutex>& lock);
    void Perform(IoRequest request);
    void Finish(IoRequest request, bool done);

    ITaskStorage& storage_;
    const Completion complete_;
    const ThreadStarter startThread_;

    std::mutex mutex_;
    std::condition_variable called_;
    std::deque<IoRequest> mainQueue_;
    std::deque<IoRequest> idleQueue_;
    int queuedWrites_ = 0;  // with the one that is running
    int queuedReads_ = 0;
    int readsInFlight_ = 0;
    bool writing_ = false;
    bool stopping_ = false;

    std::vector<std::thread> threads_;
    int sleepingThreads_ = 0;
    // A thread was woken or made, and has not looked at the queue yet.
    bool threadOnItsWay_ = false;
};

}  // namespace vantrel
