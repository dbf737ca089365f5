/*
 * Carries the state that all kinds of sockets share: it goes from New to Open once, and Closed is
 * final, after which no more events are pushed.
 */
#include "server/net/sock.h"

#include "server/util/spare_buffers.h"

namespace vantrel {

CSock::CSock(platform::Socket socket, Endpoint remote, CFragmentPool& events)
    : socket_(std::move(socket)), key_{remote, NewConnId()}, events_(events) {}

bool CSock::Start(platform::Poller& poller) {
    State expected = State::New;
    if (!state_.compare_exchange_strong(expected, State::Open)) {
        return false;
    }
    poller_ = &poller;
    return Open();
}

void CSock::Close() {
    state_ = State::Closed;
    WakeWorker();
}

void CSock::Push(SockEventKind kind, ByteSpan data) const {
    if (!IsClosed()) {
        events_.Push(key_, kind, CopyToBuffer(data));
    }
}

void CSock::WakeWorker() const {
    if (platform::Poller* poller = poller_) {
        poller->Wake();
    }
}

void CSock::ReportIfIdle() {
    if (platform::MillisecondsSince(lastActivity_) >= kIdleTimeoutMs) {
        Push(SOCK_EVENT_CLOSED);
        // Restarting the count keeps a silent connection from being reported again at every timer
        // call; the next report comes after another full timeout.
        NoteActivity();
    }
}

}  // namespace vantrel
