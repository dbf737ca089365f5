#pragma once

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantrel::platform::native {

using Handle = int;

inline constexpr int kShutSending = SHUT_WR;
inline constexpr int kShutBoth = SHUT_RDWR;
// Without it a restarted server waits a minute for its port.
inline constexpr bool kListenersReuseAddress = true;
// SO_SNDBUF would count the bytes in flight too, and stop the kernel from sizing the buffer to the path.
inline constexpr int kUnsentLimitLevel = IPPROTO_TCP;
inline constexpr int kUnsentLimitOption = TCP_NOTSENT_LOWAT;

}  // namespace vantrel::platform::native

#include "platform/socket_calls.h"
