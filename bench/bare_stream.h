// The yardstick without a protocol: a thread reads a file, 16 KiB at a time and round and round, and
// sends it over loopback.
#pragma once

#include <string_view>
#include <thread>

#include "bench/receiver.h"

namespace vantrel::bench {

class BareStream final : public Receiver {
public:
    explicit BareStream(std::string_view path);

    std::size_t Receive() override { return ReceiveSome(socket_, buffer_); }

private:
    // Joined after the socket has closed, which is what ends it.
    std::jthread sender_;
    platform::Socket socket_ = platform::Socket::Tcp();
    Bytes buffer_ = Bytes(kReceiveBufferSize);
};

}  // namespace vantrel::bench
