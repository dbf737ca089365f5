#include "server/net/socket_worker.h"

#include <algorithm>
#include <system_error>

#include "server/util/log.h"

namespace vantrel {
namespace {

constexpr std::uint32_t kTimerPeriodMs = 2000;
constexpr std::uint32_t kCongestionPauseMs = 5;

}  // namespace

CThread::AddResult CThread::AddSock(const std::shared_ptr<CSock>& sock) {
    const std::lock_guard lock(mutex_);
    if (!HasRoom()) {
        return AddResult::Full;
    }
    if (!sock->Start(poller_)) {
        return AddResult::Failed;
    }
    added_.push_back(sock);
    ++count_;
    if (running_) {
        poller_.Wake();
        return AddResult::Added;
    }
    // A thread that has cleared the flag takes no lock on its way out.
    if (thread_.joinable()) {
        thread_.join();
    }
    try {
        thread_ = makeThread_([this] { Run(); });
    } catch (const std::system_error& error) {
        // Without its thread nobody would serve the socket; the others go on as they were.
        LogThreadRefused(refusals_, "A socket worker's", "a connection is refused", error);
        added_.pop_back();
        --count_;
        return AddResult::Failed;
    }
    running_ = true;
    return AddResult::Added;
}

// A socket that was closed keeps its entry until the thread's next pass, but not its place: a
// newcomer may be taking over the place of one that was made to give way for it.
bool CThread::HasRoom() const {
    if (count_ < kMaxSockets) {
        return true;
    }
    const auto open = [](const auto& sock) { return !sock->IsClosed(); };
    return std::ranges::count_if(sockets_, open) + std::ranges::count_if(added_, open) <
           std::ptrdiff_t{kMaxSockets};
}

void CThread::Stop() {
    {
        const std::lock_guard lock(mutex_);
        running_ = false;
    }
    poller_.Wake();
    if (thread_.joinable()) {
        thread_.join();
    }
    added_.clear();
    sockets_.clear();
    count_ = 0;
}

void CThread::Run() {
    Bytes buffer(kMaxFragmentSize);
    std::vector<platform::PollItem> items;
    while (UpdateSockets()) {
        RunTimers();
        WaitAndServe(items, buffer);
    }
}

bool CThread::UpdateSockets() {
    const std::lock_guard lock(mutex_);
    std::ranges::move(added_, std::back_inserter(sockets_));
    added_.clear();
    std::erase_if(sockets_, [](const auto& sock) { return sock->IsClosed(); });
    count_ = sockets_.size();
    running_ = running_ && count_ > 0;
    return running_;
}

void CThread::RunTimers() {
    if (platform::MillisecondsSince(lastTimerPass_) < kTimerPeriodMs) {
        return;
    }
    lastTimerPass_ = platform::TickCount();
    const bool paused = std::exchange(pausedReading_, false);
    for (const auto& sock : sockets_) {
        if (paused) {
            sock->ExcuseSilence();
        }
        sock->OnTimer();
    }
}

void CThread::WaitAndServe(std::vector<platform::PollItem>& items, MutableByteSpan buffer) {
    const bool congested = events_.IsCongested();
    pausedReading_ = pausedReading_ || congested;
    items.clear();
    for (const auto& sock : sockets_) {
        platform::PollItem& item = items.emplace_back(sock->Interest());
        item.wantRead = item.wantRead && !congested;
    }

    const std::uint32_t untilTimers =
        kTimerPeriodMs - std::min(platform::MillisecondsSince(lastTimerPass_), kTimerPeriodMs);
    if (!poller_.Wait(items, std::chrono::milliseconds(congested ? kCongestionPauseMs : untilTimers))) {
        ProgramQuit();
    }

    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].readable && events_.IsCongested()) {
            pausedReading_ = true;
        } else if (items[i].readable) {
            sockets_[i]->OnRead(buffer);
        }
        if (items[i].writable) {
            sockets_[i]->OnSend();
        }
    }
}

}  // namespace vantrel
