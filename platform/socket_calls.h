// The socket calls that differ between the systems; each back end's native_socket.h includes this
// after it has said what a Handle is. A socket that could not be made is -1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vantrel::platform::native {

enum class Error { TryAgain, PortUnavailable, Unreachable, DatagramCut, Other };
Error LastError();

bool Start();
// New sockets do not block, and child processes do not inherit them.
std::intptr_t Open(int type);
std::intptr_t Accept(Handle listener, sockaddr* address, socklen_t* size);
void Close(Handle socket);
std::int64_t Send(Handle socket, std::span<const std::byte> head, std::span<const std::byte> body);

}  // namespace vantrel::platform::native
