// A socket of the peer traffic, as its worker and the registry see it.
//
// The On... operations and Interest run on the socket's worker only; the others on any thread. The
// handle is closed with the object, when the registry, the worker and every sender have let go of
// it, so nobody can use a handle that already belongs to another connection.
#pragma once

#include <atomic>

#include "platform/clock.h"
#include "platform/poller.h"
#include "server/net/fragment_pool.h"

namespace vantrel {

// What the kernel holds of each connection's unsent bytes.
inline constexpr int kSocketSendBufferSize = 66560;
// A connection from which nothing came for this long is reported as closed.
inline constexpr std::uint32_t kIdleTimeoutMs = 60'000;

class CSock {
public:
    virtual ~CSock() = default;

    const ConnKey& Key() const { return key_; }

    // Opens the socket for the worker that waits on `poller`. False when that fails, or when the
    // socket was started or closed before.
    bool Start(platform::Poller& poller);
    // Ends the socket's events and has its worker let go of it.
    void Close();
    bool IsClosed() const { return state_ == State::Closed; }
    // How long nothing has come from the peer.
    std::uint32_t SilentFor() const { return platform::MillisecondsSince(lastActivity_); }

    virtual int Send(ByteSpan /*head*/, ByteSpan /*body*/) { return 0; }
    virtual std::size_t UnsentBytes() const { return 0; }

    // What the worker is to wait for.
    virtual platform::PollItem Interest() const { return {.socket = &socket_}; }
    // `buffer` is the worker's, for the length of the call.
    virtual void OnRead(MutableByteSpan buffer) = 0;
    virtual void OnSend() {}
    virtual void OnTimer() {}
    // The worker left the socket unread for a while because nobody took its events: the peer's
    // silence in that time is ours, and does not count.
    virtual void ExcuseSilence() { NoteActivity(); }

protected:
    CSock(platform::Socket socket, Endpoint remote, CFragmentPool& events);

    virtual bool Open() = 0;

    const platform::Socket& Handle() const { return socket_; }
    bool IsOpen() const { return state_ == State::Open; }
    void Push(SockEventKind kind, ByteSpan data = {}) const;
    // Makes the worker ask for Interest again.
    void WakeWorker() const;

    void NoteActivity() { lastActivity_ = platform::TickCount(); }
    void ReportIfIdle();

private:
    enum class State { New, Open, Closed };

    const platform::Socket socket_;
    const ConnKey key_;
    CFragmentPool& events_;
    std::atomic<State> state_ = State::New;
    std::atomic<platform::Poller*> poller_ = nullptr;
    // Written by the worker, read by the registry when it chooses who gives way.
    std::atomic<platform::Tick> lastActivity_ = platform::TickCount();
};

}  // namespace vantrel
