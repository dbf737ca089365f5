// One connection of the load generator. Each has a thread of its own.
#pragma once

#include <chrono>
#include <cstddef>
#include <stdexcept>

#include "common/bytes.h"
#include "platform/socket.h"

namespace vantrel::bench {

class Receiver {
public:
    virtual ~Receiver() = default;

    // Waits for data, and gives the count of content bytes that have become whole. Throws when the
    // other side fails, since a rate would mean nothing then.
    virtual std::size_t Receive() = 0;
};

inline constexpr std::chrono::seconds kPatience{60};
inline constexpr std::size_t kReceiveBufferSize = 256 << 10;

inline void Require(bool holds, const char* complaint) {
    if (!holds) {
        throw std::runtime_error(complaint);
    }
}

inline std::size_t ReceiveSome(const platform::Socket& socket, MutableByteSpan room) {
    const platform::Transfer transfer = socket.ReceiveWithin(room, kPatience);
    Require(transfer.Ok(), "the other side has closed or fallen silent");
    return transfer.count;
}

}  // namespace vantrel::bench
