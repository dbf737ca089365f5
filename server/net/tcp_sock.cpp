#include "server/net/tcp_sock.h"

#include "server/net/network_interface.h"
#include "server/net/send_budget.h"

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
    : CSock(std::move(socket), remote, events), tcpState_(TcpState::Unclassified) {
    Handle().LimitUnsentBytes(kSocketSendBufferSize);
    Handle().SetNoDelay();
}

CTcpSock::CTcpSock(platform::Socket socket, Endpoint remote, CFragmentPool& events,
                   std::atomic<int>& pendingConnects)
    : CTcpSock(std::move(socket), remote, events) {
    pendingConnects_ = &pendingConnects;
    tcpState_ = TcpState::Connecting;
    ++pendingConnects;
}

CTcpSock::~CTcpSock() {
    GetSendBudget().Add(Key().remote.address, -static_cast<std::int64_t>(unsentBytes_.load()));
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
    const TcpState state = tcpState_;
    if (!IsOpen() || state == TcpState::Connecting || state == TcpState::Dead) {
        return -1;
    }
    const bool wasEmpty = queue_.Empty();
    const auto sent =
        queue_.Size() + length <= kMaxUnsentBytes ? queue_.Send(Handle(), head, body) : std::nullopt;
    if (!sent) {
        GiveUpSending();
        return -1;
    }
    NoteUnsent();
    if (wasEmpty && !queue_.Empty()) {
        WakeWorker();
    }
    return static_cast<int>(*sent == length ? length : length - *sent);
}

// A stranger that says nothing must not hold a place for the minute after which idle peers go.
void CTcpSock::OnTimer() {
    if (tcpState_ == TcpState::Unclassified &&
        platform::MillisecondsSince(unclassifiedSince_) >= kClassifyTimeoutMs) {
        Move(TcpEvent::Expired);
    }
    ReportIfIdle();
}

void CTcpSock::ExcuseSilence() {
    CSock::ExcuseSilence();
    unclassifiedSince_ = platform::TickCount();
}

platform::PollItem CTcpSock::Interest() const {
    const TcpState state = tcpState_;
    const bool connecting = state == TcpState::Connecting;
    const bool reading = state == TcpState::Unclassified || state == TcpState::Open;
    return {.socket = &Handle(), .wantRead = reading, .wantWrite = connecting || unsentBytes_ > 0};
}

void CTcpSock::OnRead(MutableByteSpan buffer) {
    NoteActivity();
    for (int reads = 0; reads < kReadsPerPass; ++reads) {
        const platform::Transfer transfer = Handle().Receive(buffer);
        if (transfer.Ended()) {
            Move(TcpEvent::PeerEnded);
        } else if (transfer.Ok()) {
            Push(SOCK_EVENT_DATA, buffer.first(transfer.count));
        }
        if (transfer.count < buffer.size()) {
            return;
        }
    }
}

void CTcpSock::OnSend() {
    if (tcpState_ == TcpState::Connecting) {
        OnConnectEnded();
        return;
    }
    const std::lock_guard lock(sendMutex_);
    if (!queue_.Flush(Handle())) {
        GiveUpSending();
    }
    NoteUnsent();
}

void CTcpSock::OnConnectEnded() {
    --*std::exchange(pendingConnects_, nullptr);
    if (!Handle().ConnectSucceeded()) {
        Move(TcpEvent::ConnectFailed);
        return;
    }
    NoteActivity();
    const std::lock_guard lock(sendMutex_);
    Move(TcpEvent::Connected);
    Push(SOCK_EVENT_CONNECTED);
}

std::optional<CTcpSock::TcpState> CTcpSock::Next(TcpState state, TcpEvent event) {
    using enum TcpState;
    const bool heard = state == Unclassified || state == Open;
    switch (event) {
        case TcpEvent::Connected:
            return state == Connecting ? std::optional(Open) : std::nullopt;
        case TcpEvent::ConnectFailed:
            return state == Connecting ? std::optional(Dead) : std::nullopt;
        case TcpEvent::Admitted:
            return state == Unclassified ? std::optional(Open) : std::nullopt;
        case TcpEvent::Expired:
            return state == Unclassified ? std::optional(Ended) : std::nullopt;
        case TcpEvent::Evicted:
        case TcpEvent::PeerEnded:
            return heard ? std::optional(Ended) : std::nullopt;
        case TcpEvent::SendFailed:
            return heard || state == Ended ? std::optional(Dead) : std::nullopt;
    }
    return std::nullopt;
}

bool CTcpSock::Move(TcpEvent event) {
    TcpState from = tcpState_;
    std::optional<TcpState> to;
    do {
        to = Next(from, event);
        if (!to) {
            return false;
        }
    } while (!tcpState_.compare_exchange_weak(from, *to));
    if (from != TcpState::Ended && (*to == TcpState::Ended || *to == TcpState::Dead)) {
        Push(SOCK_EVENT_CLOSED);
    }
    return true;
}

// Once a message is missing from the stream, nothing that follows it would make sense to the peer.
void CTcpSock::GiveUpSending() {
    queue_ = {};
    NoteUnsent();
    Move(TcpEvent::SendFailed);
}

void CTcpSock::NoteUnsent() {
    const std::size_t before = unsentBytes_.exchange(queue_.Size());
    GetSendBudget().Add(Key().remote.address,
                        static_cast<std::int64_t>(queue_.Size()) - static_cast<std::int64_t>(before));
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
