// A thread that serves up to 61 sockets. It sleeps until one is ready, ends when it has none left,
// and starts again with the next.
//
// Any thread may add a socket. The lock guards the hand-over only and is not held while sockets are
// served; it is taken before a fragment pool's.
#pragma once

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "server/net/sock.h"
#include "server/net/thread_factory.h"

namespace vantrel {

class CThread {
public:
    static constexpr std::size_t kMaxSockets = 61;

    enum class AddResult { Added, Failed, Full };

    // The worker reads nothing while `events` is congested. Its thread comes from `makeThread`, and
    // `refusals`, which the workers share, throttles the lines of a thread that could not be made.
    CThread(const CFragmentPool& events, const ThreadFactory& makeThread, LogThrottle& refusals)
        : events_(events), makeThread_(makeThread), refusals_(refusals) {}
    ~CThread() { Stop(); }

    AddResult AddSock(const std::shared_ptr<CSock>& sock);
    // Ends the thread and lets go of the sockets. No AddSock may run meanwhile.
    void Stop();

private:
    void Run();
    // False when the thread is to end.
    bool UpdateSockets();
    void RunTimers();
    void WaitAndServe(std::vector<platform::PollItem>& items, MutableByteSpan buffer);
    // The caller holds the lock.
    bool HasRoom() const;

    const CFragmentPool& events_;
    const ThreadFactory& makeThread_;
    LogThrottle& refusals_;
    platform::Poller poller_;

    std::mutex mutex_;
    std::vector<std::shared_ptr<CSock>> added_;
    std::size_t count_ = 0;
    bool running_ = false;
    std::thread thread_;

    // The thread's own.
    // Changed under the lock only, so the adding side may read it too.
    std::vector<std::shared_ptr<CSock>> sockets_;
    platform::Tick lastTimerPass_ = platform::TickCount();
    // Reading was held back since the last timer pass.
    bool pausedReading_ = false;
};

}  // namespace vantrel
