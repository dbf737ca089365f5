// What the two socket interfaces have in common. Their differences are in native_socket.h.
#include "platform/socket.h"

#include <algorithm>
#include <array>
#include <climits>
#include <memory>

#include "native_socket.h"
#include "platform/poller.h"

namespace vantrel::platform {
namespace {

native::Handle Native(const Socket& socket) {
    return static_cast<native::Handle>(socket.NativeHandle());
}

// An endpoint in the form that the system calls take and fill in.
struct SocketAddress {
    sockaddr_in value{};
    socklen_t size = sizeof(value);

    SocketAddress() = default;
    explicit SocketAddress(Endpoint endpoint) {
        value.sin_family = AF_INET;
        value.sin_addr.s_addr = htonl(endpoint.address.Value());
        value.sin_port = htons(endpoint.port);
    }
    sockaddr* Get() { return reinterpret_cast<sockaddr*>(&value); }
    Endpoint ToEndpoint() const { return {Ipv4Address(ntohl(value.sin_addr.s_addr)), ntohs(value.sin_port)}; }
};

int Length(std::span<const std::byte> bytes) {
    return static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX));
}

Transfer Outcome(std::int64_t result) {
    if (result >= 0) {
        return {SocketStatus::Ok, static_cast<std::size_t>(result)};
    }
    return {native::LastError() == native::Error::TryAgain ? SocketStatus::WouldBlock : SocketStatus::Failed};
}

BindResult BindOutcome(int result) {
    if (result == 0) {
        return BindResult::Ok;
    }
    return native::LastError() == native::Error::PortUnavailable ? BindResult::Unavailable
                                                                 : BindResult::Failed;
}

void SetOption(const Socket& socket, int level, int name, int value) {
    setsockopt(Native(socket), level, name, reinterpret_cast<const char*>(&value), sizeof(value));
}

}  // namespace

void InitSockets() {
    [[maybe_unused]] static const bool started = native::Start();
}

Socket Socket::Tcp() {
    InitSockets();
    return Socket(native::Open(SOCK_STREAM));
}

Socket Socket::Udp() {
    InitSockets();
    return Socket(native::Open(SOCK_DGRAM));
}

Socket Socket::TcpListener(Endpoint local) {
    Socket socket = Tcp();
    return socket && socket.Listen(local) == BindResult::Ok ? std::move(socket) : Socket();
}

void Socket::Close() {
    if (*this) {
        native::Close(Native(*this));
        handle_ = kNone;
    }
}

BindResult Socket::Bind(Endpoint local) const {
    SocketAddress address(local);
    return BindOutcome(bind(Native(*this), address.Get(), address.size));
}

BindResult Socket::Listen(Endpoint local) const {
    if (native::kListenersReuseAddress) {
        SetOption(*this, SOL_SOCKET, SO_REUSEADDR, 1);
    }
    const BindResult bound = Bind(local);
    return bound == BindResult::Ok ? BindOutcome(listen(Native(*this), SOMAXCONN)) : bound;
}

Socket Socket::Accept(Endpoint& remote) const {
    SocketAddress address;
    Socket accepted(native::Accept(Native(*this), address.Get(), &address.size));
    remote = address.ToEndpoint();
    return accepted;
}

bool Socket::StartConnect(Endpoint remote) const {
    SocketAddress address(remote);
    return connect(Native(*this), address.Get(), address.size) == 0 ||
           native::LastError() == native::Error::TryAgain;
}

bool Socket::ConnectSucceeded() const {
    int error = 0;
    socklen_t size = sizeof(error);
    SocketAddress peer;
    return getsockopt(Native(*this), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) == 0 &&
           error == 0 && getpeername(Native(*this), peer.Get(), &peer.size) == 0;
}

Transfer Socket::Send(std::span<const std::byte> data) const {
    return Send(data, {});
}

Transfer Socket::Send(std::span<const std::byte> head, std::span<const std::byte> body) const {
    return Outcome(native::Send(Native(*this), head, body));
}

Transfer Socket::Receive(std::span<std::byte> buffer) const {
    const auto result = recv(Native(*this), reinterpret_cast<char*>(buffer.data()), Length(buffer), 0);
    return result == 0 && !buffer.empty() ? Transfer{SocketStatus::Closed} : Outcome(result);
}

Transfer Socket::SendTo(std::span<const std::byte> datagram, Endpoint remote) const {
    SocketAddress address(remote);
    return Outcome(sendto(Native(*this), reinterpret_cast<const char*>(datagram.data()), Length(datagram), 0,
                          address.Get(), address.size));
}

Transfer Socket::ReceiveFrom(std::span<std::byte> buffer, Endpoint& remote) const {
    for (;;) {
        SocketAddress address;
        std::int64_t result = recvfrom(Native(*this), reinterpret_cast<char*>(buffer.data()), Length(buffer),
                                       0, address.Get(), &address.size);
        if (result < 0 && native::LastError() == native::Error::Unreachable) {
            continue;
        }
        if (result < 0 && native::LastError() == native::Error::DatagramCut) {
            result = Length(buffer);
        }
        remote = address.ToEndpoint();
        return Outcome(result);
    }
}

bool Socket::ConnectWithin(Endpoint remote, std::chrono::milliseconds timeout) const {
    return StartConnect(remote) &&
           WaitForSocket({.socket = this, .wantRead = false, .wantWrite = true}, timeout) &&
           ConnectSucceeded();
}

bool Socket::SendAllWithin(std::span<const std::byte> data, std::chrono::milliseconds timeout) const {
    while (!data.empty()) {
        const Transfer sent = Send(data);
        if (sent.Ended() ||
            (!sent.Ok() && !WaitForSocket({.socket = this, .wantRead = false, .wantWrite = true}, timeout))) {
            return false;
        }
        data = data.subspan(sent.count);
    }
    return true;
}

Transfer Socket::ReceiveWithin(std::span<std::byte> buffer, std::chrono::milliseconds timeout) const {
    for (;;) {
        const Transfer received = Receive(buffer);
        if (received.status != SocketStatus::WouldBlock || !WaitForSocket({.socket = this}, timeout)) {
            return received;
        }
    }
}

void Socket::SetNoDelay() const {
    SetOption(*this, IPPROTO_TCP, TCP_NODELAY, 1);
}

void Socket::SetKeepAlive() const {
    SetOption(*this, SOL_SOCKET, SO_KEEPALIVE, 1);
}

void Socket::AllowBroadcast() const {
    SetOption(*this, SOL_SOCKET, SO_BROADCAST, 1);
}

void Socket::SetSendBufferSize(int bytes) const {
    SetOption(*this, SOL_SOCKET, SO_SNDBUF, bytes);
}

void Socket::LimitUnsentBytes(int bytes) const {
    SetOption(*this, native::kUnsentLimitLevel, native::kUnsentLimitOption, bytes);
}

void Socket::SetReceiveBufferSize(int bytes) const {
    SetOption(*this, SOL_SOCKET, SO_RCVBUF, bytes);
}

void Socket::ShutdownSending() const {
    shutdown(Native(*this), native::kShutSending);
}

void Socket::Shutdown() const {
    shutdown(Native(*this), native::kShutBoth);
}

Endpoint Socket::LocalEndpoint() const {
    SocketAddress address;
    getsockname(Native(*this), address.Get(), &address.size);
    return address.ToEndpoint();
}

std::vector<Ipv4Address> ResolveAll(std::string_view host) {
    if (const auto dotted = Ipv4Address::Parse(host)) {
        return {*dotted};
    }
    InitSockets();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* first = nullptr;
    if (host.empty() || getaddrinfo(std::string(host).c_str(), nullptr, &hints, &first) != 0) {
        return {};
    }
    const std::unique_ptr<addrinfo, void (*)(addrinfo*)> owner(first,
                                                               [](addrinfo* list) { freeaddrinfo(list); });
    std::vector<Ipv4Address> addresses;
    for (const addrinfo* entry = first; entry != nullptr; entry = entry->ai_next) {
        addresses.emplace_back(ntohl(reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr));
    }
    return addresses;
}

std::optional<Ipv4Address> Resolve(std::string_view host) {
    const auto addresses = ResolveAll(host);
    return addresses.empty() ? std::nullopt : std::optional(addresses.front());
}

std::string LocalHostName() {
    InitSockets();
    std::array<char, 256> name{};
    return gethostname(name.data(), name.size() - 1) == 0 ? name.data() : "";
}

}  // namespace vantrel::platform
