#pragma once

#include <winsock2.h>

#include <ws2tcpip.h>

namespace vantrel::platform::native {

using Handle = SOCKET;

inline constexpr int kShutSending = SD_SEND;
inline constexpr int kShutBoth = SD_BOTH;
// Here the option would let a second program take over a port that is in use.
inline constexpr bool kListenersReuseAddress = false;
inline constexpr int kUnsentLimitLevel = SOL_SOCKET;
inline constexpr int kUnsentLimitOption = SO_SNDBUF;

}  // namespace vantrel::platform::native

#include "platform/socket_calls.h"
