// One request to the server's admin port and its reply. The caller keeps other threads off the socket.
#pragma once

#include <chrono>

#include "common/admin_protocol.h"
#include "netlib/error_code.h"
#include "platform/socket.h"

namespace vantrel::netlib {

// For each stall of a send or a receive.
inline constexpr std::chrono::milliseconds kAdminTimeout{6000};

// What an operation reports when the reply is not what it asked for. Hosts tell these codes apart, and
// they differ from one operation to the next.
struct ReplyFaults {
    NetErrorCode noHead = NET_ERR_RECEIVE;
    NetErrorCode otherCommand = NET_ERR_FAILED;
    NetErrorCode cutPayload = NET_ERR_RECEIVE;
};

struct AdminReply {
    NetErrorCode code = NET_OK;
    // Empty after a failure.
    Bytes payload;

    // The result for a caller that does not find its fields in the payload.
    NetErrorCode Shortfall() const { return code == NET_OK ? NET_ERR_RECEIVE : code; }
};

// A number that travels as the host holds it.
inline ByteSpan AsStored(const std::uint32_t& value) {
    return std::as_bytes(std::span(&value, 1));
}

AdminReply ExchangeAdminFrames(const platform::Socket& socket, AdminCmdCode command, ByteSpan payload,
                               const ReplyFaults& faults);

}  // namespace vantrel::netlib
