// IPv4 sockets. None of them blocks: a loop waits with a Poller, a simple client with the timed
// operations below. One thread may send while another receives; only the owner closes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/address.h"

namespace vantrel::platform {

enum class SocketStatus {
    Ok,
    WouldBlock,  // or, from a timed operation, the time ran out
    Closed,      // the other side ended a TCP stream in order
    Failed,
};

struct Transfer {
    SocketStatus status = SocketStatus::Failed;
    std::size_t count = 0;

    bool Ok() const { return status == SocketStatus::Ok; }
    bool Ended() const { return status == SocketStatus::Closed || status == SocketStatus::Failed; }
};

enum class BindResult {
    Ok,
    Unavailable,  // in use or refused: another port may do
    Failed,
};

class Socket {
public:
    Socket() = default;
    Socket(Socket&& other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}
    Socket& operator=(Socket other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }
    ~Socket() { Close(); }

    // The results test false on failure.
    static Socket Tcp();
    static Socket Udp();
    static Socket TcpListener(Endpoint local);
    explicit operator bool() const { return handle_ != kNone; }
    void Close();

    BindResult Bind(Endpoint local) const;
    // Binds and listens, with the system's largest backlog.
    BindResult Listen(Endpoint local) const;
    // Tests false when no connection is waiting.
    Socket Accept(Endpoint& remote) const;

    // The attempt has ended when the socket polls writable; ConnectSucceeded then tells how.
    bool StartConnect(Endpoint remote) const;
    bool ConnectSucceeded() const;

    // May take only a part. The second form sends `head` and `body` as one.
    Transfer Send(std::span<const std::byte> data) const;
    Transfer Send(std::span<const std::byte> head, std::span<const std::byte> body) const;
    Transfer Receive(std::span<std::byte> buffer) const;

    Transfer SendTo(std::span<const std::byte> datagram, Endpoint remote) const;
    // A datagram longer than the buffer is cut. Reports of unreachable ports are passed over.
    Transfer ReceiveFrom(std::span<std::byte> buffer, Endpoint& remote) const;

    bool ConnectWithin(Endpoint remote, std::chrono::milliseconds timeout) const;
    // Everything, or false. The time-out applies to each stall, not to the whole.
    bool SendAllWithin(std::span<const std::byte> data, std::chrono::milliseconds timeout) const;
    // Returns as soon as there is anything.
    Transfer ReceiveWithin(std::span<std::byte> buffer, std::chrono::milliseconds timeout) const;

    void SetNoDelay() const;
    // The system then ends an idle connection whose other side has vanished, by default after two hours.
    void SetKeepAlive() const;
    void AllowBroadcast() const;
    void SetSendBufferSize(int bytes) const;
    // About how much TCP takes beyond what it can send at once. On Windows that is the send buffer's size.
    void LimitUnsentBytes(int bytes) const;
    void SetReceiveBufferSize(int bytes) const;
    void ShutdownSending() const;
    // Ends both directions. Another thread's timed operation ends too, on Windows possibly only
    // when its time is up.
    void Shutdown() const;
    Endpoint LocalEndpoint() const;

    std::intptr_t NativeHandle() const { return handle_; }

private:
    static constexpr std::intptr_t kNone = -1;
    explicit Socket(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_ = kNone;
};

// Starts Winsock, or raises the descriptor limit. The first socket or lookup does it unasked.
void InitSockets();

// Blocks while a name is looked up; a dotted address is answered at once. Empty on failure.
std::vector<Ipv4Address> ResolveAll(std::string_view host);
std::optional<Ipv4Address> Resolve(std::string_view host);
std::string LocalHostName();

}  // namespace vantrel::platform
