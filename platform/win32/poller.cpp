// Built on select: unlike WSAPoll it reports a failed connect on every version of Windows.
#include "platform/poller.h"

#include <winsock2.h>

#include <algorithm>
#include <array>
#include <vector>

namespace vantrel::platform {
namespace {

// An fd_set of any size: a count, in a slot as wide as a socket, and then the sockets.
class SocketSet {
public:
    void Clear() { slots_.assign(1, 0); }
    void Add(SOCKET socket) {
        slots_.push_back(socket);
        ++slots_.front();
    }
    fd_set* Get() { return reinterpret_cast<fd_set*>(slots_.data()); }

    // After the wait the set holds only the ready sockets.
    void KeepReady() {
        slots_.resize(slots_.front() + 1);
        std::sort(slots_.begin() + 1, slots_.end());
    }
    bool Contains(SOCKET socket) const {
        return std::binary_search(slots_.begin() + 1, slots_.end(), socket);
    }

private:
    std::vector<SOCKET> slots_;
};

class Selector {
public:
    bool Select(std::span<PollItem> items, std::chrono::milliseconds timeout) {
        Fill(items);
        const auto milliseconds = std::clamp<std::int64_t>(timeout.count(), 0, INT_MAX);
        timeval limit{static_cast<long>(milliseconds / 1000), static_cast<long>(milliseconds % 1000 * 1000)};
        const int ready = select(0, read_.Get(), write_.Get(), failed_.Get(), &limit);
        for (SocketSet* set : {&read_, &write_, &failed_}) {
            if (ready <= 0) {
                set->Clear();
            }
            set->KeepReady();
        }
        for (PollItem& item : items) {
            const SOCKET socket = HandleOf(item);
            const bool failed = failed_.Contains(socket);
            item.readable = item.wantRead && (failed || read_.Contains(socket));
            item.writable = item.wantWrite && (failed || write_.Contains(socket));
        }
        return ready >= 0;
    }

private:
    static SOCKET HandleOf(const PollItem& item) {
        return item.socket != nullptr ? static_cast<SOCKET>(item.socket->NativeHandle()) : INVALID_SOCKET;
    }

    void Fill(std::span<const PollItem> items) {
        for (SocketSet* set : {&read_, &write_, &failed_}) {
            set->Clear();
        }
        for (const PollItem& item : items) {
            const SOCKET socket = HandleOf(item);
            if (socket != INVALID_SOCKET && item.wantRead) {
                read_.Add(socket);
            }
            // A failed connect shows in the third set only.
            if (socket != INVALID_SOCKET && item.wantWrite) {
                write_.Add(socket);
                failed_.Add(socket);
            }
        }
    }

    SocketSet read_;
    SocketSet write_;
    SocketSet failed_;
};

}  // namespace

// Only sockets can be selected, so a wake-up is a datagram that this one sends to itself.
struct Poller::State {
    Socket wakeSocket = Socket::Udp();
    Endpoint wakeEndpoint;
    std::vector<PollItem> items;
    Selector selector;
};

Poller::Poller() : state_(std::make_unique<State>()) {
    state_->wakeSocket.Bind({kLoopback, 0});
    state_->wakeEndpoint = state_->wakeSocket.LocalEndpoint();
}

Poller::~Poller() = default;

bool Poller::Wait(std::span<PollItem> items, std::chrono::milliseconds timeout) {
    std::vector<PollItem>& all = state_->items;
    all.assign(items.begin(), items.end());
    all.push_back({.socket = &state_->wakeSocket});

    const bool waited = state_->selector.Select(all, timeout);
    std::copy(all.begin(), all.end() - 1, items.begin());
    if (all.back().readable) {
        std::array<std::byte, 1> datagram;
        Endpoint sender;
        while (state_->wakeSocket.ReceiveFrom(datagram, sender).Ok()) {
        }
    }
    return waited;
}

void Poller::Wake() {
    state_->wakeSocket.SendTo(std::array{std::byte{1}}, state_->wakeEndpoint);
}

bool WaitForSocket(PollItem item, std::chrono::milliseconds timeout) {
    return Selector().Select({&item, 1}, timeout) && (item.readable || item.writable);
}

}  // namespace vantrel::platform
