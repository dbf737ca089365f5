#include "server/net/tcp_sock.h"

#include "server/net/network_interface.h"

namespace vantrel {
namespace {

// How much one socket gets before the worker turns to its others.
constexpr int kReadsPerPass = 4;
constexpr int kAcceptsPerPass = 64;

// Without a free descriptor a listener stays ready and accepts nothing. After this many such wakes
// in a row it rests until the next timer pass.
constexpr int kMaxFruitlessWakes = 16;

}  // namespace

CTcpSock::CTcpSock(platform::Socket socket, Endpoint remote, CFragmentPool& events)
    : CSock(std::move(socket), remote, events), unclassified_(true) {
    Handle().LimitUnsentBytes(kSocketSendBufferSize);
    Handle().SetNoDelay();
}

CTcpSock::CTcpSock(platform::Socket socket, Endpoint remote, CFragmentPool& events,
                   std::atomic<int>& pendingConnects)
    : CTcpSock(std::move(socket), remote, events) {
    pendingConnects_ = &pendingConnects;
    unclassified_ = false;
    canSend_ = false;
    ++pendingConnects;
}

CTcpSock::~CTcpSock() {
    if (pendingConnects_ != nullptr) {
        --*pendingConnects_;
    }
}

bool CTcpSock::Open() {
    if (pendingConnects_ != nullptr) {
        return Handle().StartConnect(Key().remote);
    }
    // The worker does not have the socket yet, so no data can overtake this.
    Push(SOCK_EVENT_ACCEPTED);
    return true;
}

int CTcpSock::Send(ByteSpan head, ByteSpan body) {
    const std::size_t length = head.size() + body.size();
    const std::lock_guard lock(sendMutex_);
    if (!IsOpen() || !canSend_) {
        return -1;
    }
    const bool wasEmpty = queue_.Empty();
    const auto sent =
        queue_.Size() + length <= kMaxUnsentBytes ? queue_.Send(Handle(), head, body) : std::nullopt;
    if (!sent) {
        GiveUpSending();
        return -1;
    }
    unsentBytes_ = queue_.Size();
    if (wasEmpty && !queue_.Empty()) {
        WakeWorker();
    }
    return static_cast<int>(*sent == length ? length : length - *sent);
}

bool CTcpSock::GiveWay() {
    if (!unclassified_.exchange(false)) {
        return false;
    }
    ReportEnd();
    return true;
}

// A stranger that says nothing must not hold a place for the minute after which idle peers go.
void CTcpSock::OnTimer() {
    if (unclassified_ && platform::MillisecondsSince(unclassifiedSince_) >= kClassifyTimeoutMs) {
        ReportEnd();
    }
    ReportIfIdle();
}

void CTcpSock::ExcuseSilence() {
    CSock::ExcuseSilence();
    unclassifiedSince_ = platform::TickCount();
}

platform::PollItem CTcpSock::Interest() const {
    const bool connecting = pendingConnects_ != nullptr;
    return {
        .socket = &Handle(), .wantRead = !connecting && !ended_, .wantWrite = connecting || unsentBytes_ > 0};
}

void CTcpSock::OnRead(MutableByteSpan buffer) {
    NoteActivity();
    for (int reads = 0; reads < kReadsPerPass; ++reads) {
        const platform::Transfer transfer = Handle().Receive(buffer);
        if (transfer.Ended()) {
            ReportEnd();
        } else if (transfer.Ok()) {
            Push(SOCK_EVENT_DATA, buffer.first(transfer.count));
        }
        if (transfer.count < buffer.size()) {
            return;
        }
    }
}

void CTcpSock::OnSend() {
    if (pendingConnects_ != nullptr) {
        OnConnectEnded();
        return;
    }
    const std::lock_guard lock(sendMutex_);
    if (!queue_.Flush(Handle())) {
        GiveUpSending();
    }
    unsentBytes_ = queue_.Size();
}

void CTcpSock::OnConnectEnded() {
    --*std::exchange(pendingConnects_, nullptr);
    if (!Handle().ConnectSucceeded()) {
        ReportEnd();
        return;
    }
    NoteActivity();
    const std::lock_guard lock(sendMutex_);
    canSend_ = true;
    Push(SOCK_EVENT_CONNECTED);
}

void CTcpSock::ReportEnd() {
    if (!ended_.exchange(true)) {
        Push(SOCK_EVENT_CLOSED);
    }
}

// Once a message is missing from the stream, nothing that follows it would make sense to the peer.
void CTcpSock::GiveUpSending() {
    canSend_ = false;
    queue_ = {};
    unsentBytes_ = 0;
    ReportEnd();
}

CTcpListenSock::CTcpListenSock(platform::Socket listener, CFragmentPool& events, AcceptHandler onAccept)
    : CSock(std::move(listener), {}, events), onAccept_(std::move(onAccept)) {}

platform::PollItem CTcpListenSock::Interest() const {
    return {.socket = &Handle(), .wantRead = fruitlessWakes_ < kMaxFruitlessWakes};
}

void CTcpListenSock::OnRead(MutableByteSpan /*buffer*/) {
    ++fruitlessWakes_;
    for (int accepts = 0; accepts < kAcceptsPerPass; ++accepts) {
        Endpoint remote;
        platform::Socket socket = Handle().Accept(remote);
        if (!socket) {
            return;
        }
        fruitlessWakes_ = 0;
        onAccept_(std::move(socket), remote);
    }
}

}  // namespace vantrel
