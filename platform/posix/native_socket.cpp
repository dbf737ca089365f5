#include "native_socket.h"

#include <sys/resource.h>

#include <array>
#include <cerrno>

namespace vantrel::platform::native {

Error LastError() {
    switch (errno) {
        case EAGAIN:
        case EINTR:
        case EINPROGRESS:
            return Error::TryAgain;
        case EADDRINUSE:
        case EACCES:
            return Error::PortUnavailable;
        case ECONNREFUSED:
            return Error::Unreachable;
        default:
            return Error::Other;
    }
}

bool Start() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return false;
    }
    limit.rlim_cur = limit.rlim_max;
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

std::intptr_t Open(int type) {
    return socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

std::intptr_t Accept(Handle listener, sockaddr* address, socklen_t* size) {
    return accept4(listener, address, size, SOCK_NONBLOCK | SOCK_CLOEXEC);
}

void Close(Handle socket) {
    close(socket);
}

std::int64_t Send(Handle socket, std::span<const std::byte> head, std::span<const std::byte> body) {
    std::array parts{iovec{const_cast<std::byte*>(head.data()), head.size()},
                     iovec{const_cast<std::byte*>(body.data()), body.size()}};
    msghdr message{};
    message.msg_iov = parts.data();
    message.msg_iovlen = body.empty() ? 1 : 2;
    return sendmsg(socket, &message, MSG_NOSIGNAL);
}

}  // namespace vantrel::platform::native
