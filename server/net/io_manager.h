// Queues the reads and writes of task data, drive by drive, so that no network thread waits for a
// disk, and collects the finished ones for the hub.
//
// Any thread may call it. Lock order: the drive map's lock, then a drive's lock; the completion
// queue's lock is taken last. None is held while a task reads or writes.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/event.h"
#include "server/net/io_request.h"

namespace vantrel {

class IIoInterface {
public:
    virtual ~IIoInterface() = default;

    // Gives each fixed drive a worker. `storage` must last until Stop has returned.
    virtual void Start(ITaskStorage& storage) = 0;

    // A request that is taken is moved from and completes exactly once, and it starts only after
    // the drive's earlier writes have ended. False, with the request untouched, when the drive has
    // no worker or its queue is full.
    virtual bool Post(IoRequest& request, char drive) = 0;

    // A read-ahead, which runs when the drive has nothing else to start and yields no completion.
    virtual bool PostIdle(IoRequest request, char drive) = 0;

    // False while the drive has so much to write that no more blocks should be asked for. Room comes
    // back before the write that makes it is taken from PopCompleted.
    virtual bool HasRoomForWrites(char /*drive*/) { return true; }

    // The oldest finished request.
    virtual std::optional<IoRequest> PopCompleted() = 0;

    // Set with every completion; it resets itself.
    virtual platform::Event& GetCompletionEvent() = 0;

    // Fails the reads that have not started, goes on with the queued writes for at most 10 s, fails
    // those left, and ends the threads.
    virtual void Stop() = 0;

    // For reads that were served from memory. One fails when too much is waiting to be taken.
    virtual void PushCompleted(IoRequest request) = 0;
};

class DriveIoWorker;

class CIomgr final : public IIoInterface {
public:
    // Finished reads hold their bytes until the hub takes them. From this much on the drives wait for it.
    static constexpr std::size_t kMaxCompletedBytes = std::size_t{32} << 20;

    CIomgr();
    ~CIomgr() override;

    void Start(ITaskStorage& storage) override;
    bool Post(IoRequest& request, char drive) override;
    bool PostIdle(IoRequest request, char drive) override;
    bool HasRoomForWrites(char drive) override;
    std::optional<IoRequest> PopCompleted() override;
    platform::Event& GetCompletionEvent() override { return completionEvent_; }
    void Stop() override;
    void PushCompleted(IoRequest request) override;

private:
    void OnWorkerFinished(IoRequest request);
    void SetHubIsTaking(bool taking);

    std::mutex workersMutex_;
    std::map<char, std::unique_ptr<DriveIoWorker>> workers_;

    std::mutex completedMutex_;
    std::deque<IoRequest> completed_;
    std::size_t completedBytes_ = 0;
    bool hubIsTaking_ = false;
    std::condition_variable roomMade_;
    platform::Event completionEvent_;
};

CIomgr& GetIomgr();

}  // namespace vantrel
