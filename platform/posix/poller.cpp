#include "platform/poller.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

namespace vantrel::platform {
namespace {

pollfd ToRequest(const PollItem& item) {
    const auto events = static_cast<short>((item.wantRead ? POLLIN : 0) | (item.wantWrite ? POLLOUT : 0));
    const bool watched = item.socket != nullptr && events != 0;
    return {watched ? static_cast<int>(item.socket->NativeHandle()) : -1, events, 0};
}

int ToTimeout(std::chrono::milliseconds timeout) {
    return static_cast<int>(std::clamp<std::int64_t>(timeout.count(), 0, INT_MAX));
}

}  // namespace

struct Poller::State {
    int wakeDescriptor = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    std::vector<pollfd> requests;
};

Poller::Poller() : state_(std::make_unique<State>()) {}

Poller::~Poller() {
    close(state_->wakeDescriptor);
}

bool Poller::Wait(std::span<PollItem> items, std::chrono::milliseconds timeout) {
    std::vector<pollfd>& requests = state_->requests;
    requests.resize(items.size() + 1);
    std::ranges::transform(items, requests.begin(), ToRequest);
    requests.back() = {state_->wakeDescriptor, POLLIN, 0};

    if (poll(requests.data(), requests.size(), ToTimeout(timeout)) < 0 && errno != EINTR) {
        return false;
    }
    for (std::size_t index = 0; index < items.size(); ++index) {
        const int events = requests[index].revents;
        items[index].readable = items[index].wantRead && (events & ~POLLOUT) != 0;
        items[index].writable = items[index].wantWrite && (events & ~POLLIN) != 0;
    }
    if (requests.back().revents != 0) {
        eventfd_t count = 0;
        eventfd_read(state_->wakeDescriptor, &count);
    }
    return true;
}

void Poller::Wake() {
    eventfd_write(state_->wakeDescriptor, 1);
}

bool WaitForSocket(PollItem item, std::chrono::milliseconds timeout) {
    pollfd request = ToRequest(item);
    int ready = 0;
    do {
        ready = poll(&request, 1, ToTimeout(timeout));
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

}  // namespace vantrel::platform
