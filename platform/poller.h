// Waits until sockets are ready or another thread has work for the waiting one.
// One thread waits; any thread may wake it.
#pragma once

#include <chrono>
#include <memory>
#include <span>

#include "platform/socket.h"

namespace vantrel::platform {

// Readiness is a state, not an edge: it is reported for as long as it holds. A socket that has
// ended or failed counts as ready for whatever was asked, and the next operation on it tells more.
// An item that asks for nothing, or has no open socket, is passed over.
struct PollItem {
    const Socket* socket = nullptr;
    bool wantRead = true;
    bool wantWrite = false;
    bool readable = false;
    bool writable = false;
};

class Poller {
public:
    Poller();
    ~Poller();

    // Returns when an item is ready, Wake was called or the time is up. False when waiting failed.
    bool Wait(std::span<PollItem> items, std::chrono::milliseconds timeout);
    // Ends the current Wait, or else the next.
    void Wake();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The same wait for one socket, without a way to wake it. True when the socket is ready.
bool WaitForSocket(PollItem item, std::chrono::milliseconds timeout);

}  // namespace vantrel::platform
