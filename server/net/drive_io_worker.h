// The queue of one drive and the threads that work it off. Requests start in the order in which they
// were posted. Threads are made as the load asks for them, so a quiet drive has none.
//
// Any thread may post. One lock guards everything, and is not held while a request runs.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "server/net/io_request.h"
#include "server/net/thread_factory.h"

namespace vantrel {

class DriveIoWorker {
public:
    static constexpr int kMaxReadsInFlight = 24;
    static constexpr int kMaxQueuedReads = 4096;
    // Checked pieces that wait for a slow drive. From here on the tasks ask for no more blocks; what
    // they asked for already still comes, and is written up to twice this much.
    static constexpr std::size_t kWriteBytesToStopAsking = std::size_t{64} << 20;
    static constexpr std::size_t kMaxQueuedWriteBytes = 2 * kWriteBytesToStopAsking;
    // The service manager waits 30 s for a stop, and the rest of the stop needs far less than the remainder.
    static constexpr platform::Tick kStopWritingTime = 10'000;

    using Completion = std::function<void(IoRequest)>;

    DriveIoWorker(ITaskStorage& storage, Completion complete, ThreadFactory makeThread = SystemThread);
    // Stops as `BeginStop` does, with kStopWritingTime from now, and waits for the threads.
    ~DriveIoWorker();

    // Moves from the request only when it is taken. Refused too when no thread can be had for it.
    bool Post(IoRequest& request);
    bool PostIdle(IoRequest& request);
    // False while the queued writes hold kWriteBytesToStopAsking or more, outside the cache role.
    bool HasRoomForWrites() const;

    // Takes nothing more, fails the reads that have not started, and goes on writing until `deadline`.
    // The writes left then fail unwritten, so their pieces stay missing and are fetched again.
    void BeginStop(platform::Tick deadline);

private:
    // Running  -- BeginStop -->  Draining: reads that wait fail at once; writes go on until the deadline
    // Draining -- destructor -->  (gone): the threads have ended; the writes still queued fail
    enum class Stage { Running, Draining };

    // The slot of the write that one thread runs.
    class WriteSlot final : public IDriveSlot {
    public:
        explicit WriteSlot(DriveIoWorker& worker) : worker_(worker) {}
        void Release() override;
        void Retake() override;
        bool Stopping() const override;
        bool IsHeld() const { return held_; }

    private:
        DriveIoWorker& worker_;
        bool held_ = true;
    };

    bool HasRoomFor(const IoRequest& request) const;
    bool CanStart() const;
    // False when a thread was needed and none could be made.
    bool CallThread();
    // Gives back what was posted last, when no thread will come for it.
    bool KeepOnlyIfServed(std::deque<IoRequest>& queue, IoRequest& request);
    void Run();
    void RunNext(std::unique_lock<std::mutex>& lock);
    bool Read(IoRequest& request);
    void Finish(IoRequest request, bool done);

    ITaskStorage& storage_;
    const Completion complete_;
    const ThreadFactory makeThread_;
    LogThrottle refusals_;

    mutable std::mutex mutex_;
    std::condition_variable called_;
    std::condition_variable slotFreed_;
    std::deque<IoRequest> mainQueue_;
    std::deque<IoRequest> idleQueue_;
    // These two count the write that is running.
    int queuedWrites_ = 0;
    std::size_t queuedWriteBytes_ = 0;
    int queuedReads_ = 0;
    int readsInFlight_ = 0;
    bool writing_ = false;
    Stage stage_ = Stage::Running;
    platform::Tick deadline_ = 0;

    std::vector<std::thread> threads_;
    int sleepingThreads_ = 0;
    // A thread was woken or made, and has not looked at the queue yet.
    bool threadOnItsWay_ = false;
};

}  // namespace vantrel
