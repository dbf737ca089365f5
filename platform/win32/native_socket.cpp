#include "native_socket.h"

#include <algorithm>
#include <array>

namespace vantrel::platform::native {
namespace {

// Winsock takes a send of any size whole while its buffer has room, which would hide a slow reader.
constexpr std::size_t kLargestSend = std::size_t{1} << 20;

std::intptr_t Prepare(SOCKET socket) {
    if (socket != INVALID_SOCKET) {
        u_long nonBlocking = 1;
        ioctlsocket(socket, FIONBIO, &nonBlocking);
        // Urgent data that are kept apart would make select report the socket over and over.
        const BOOL inStream = TRUE;
        setsockopt(socket, SOL_SOCKET, SO_OOBINLINE, reinterpret_cast<const char*>(&inStream),
                   sizeof(inStream));
        SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
    }
    return static_cast<std::intptr_t>(socket);
}

WSABUF Buffer(std::span<const std::byte> bytes) {
    return {static_cast<ULONG>(std::min(bytes.size(), kLargestSend)),
            const_cast<char*>(reinterpret_cast<const char*>(bytes.data()))};
}

}  // namespace

Error LastError() {
    switch (WSAGetLastError()) {
        case WSAEWOULDBLOCK:
            return Error::TryAgain;
        case WSAEADDRINUSE:
        case WSAEACCES:
            return Error::PortUnavailable;
        case WSAECONNRESET:
        case WSAENETRESET:
            return Error::Unreachable;
        case WSAEMSGSIZE:
            return Error::DatagramCut;
        default:
            return Error::Other;
    }
}

bool Start() {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

std::intptr_t Open(int type) {
    return Prepare(socket(AF_INET, type, 0));
}

std::intptr_t Accept(Handle listener, sockaddr* address, socklen_t* size) {
    // Winsock fails the call for a client that has reset its connection while it waited.
    SOCKET accepted = INVALID_SOCKET;
    do {
        accepted = accept(listener, address, size);
    } while (accepted == INVALID_SOCKET && WSAGetLastError() == WSAECONNRESET);
    return Prepare(accepted);
}

void Close(Handle socket) {
    closesocket(socket);
}

std::int64_t Send(Handle socket, std::span<const std::byte> head, std::span<const std::byte> body) {
    std::array parts{Buffer(head), Buffer(body)};
    const DWORD partCount = body.empty() || head.size() > kLargestSend ? 1 : 2;
    DWORD sent = 0;
    return WSASend(socket, parts.data(), partCount, &sent, 0, nullptr, nullptr) == 0 ? std::int64_t{sent}
                                                                                     : -1;
}

}  // namespace vantrel::platform::native
