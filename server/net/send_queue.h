// The bytes that a TCP socket could not take at once, in order. An empty queue holds no memory.
// It has no lock: its owner guards it.
#pragma once

#include <list>
#include <optional>

#include "common/bytes.h"
#include "platform/socket.h"

namespace vantrel {

class SendQueue {
public:
    std::size_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }

    // Sends `head` and `body` at once if nothing waits before them, and queues what is left.
    // The count that went out, or nothing when the connection has failed.
    std::optional<std::size_t> Send(const platform::Socket& socket, ByteSpan head, ByteSpan body = {});

    // Sends as much as the socket takes. False when the connection has failed.
    bool Flush(const platform::Socket& socket);

    void Append(ByteSpan bytes);

private:
    void Drop(std::size_t count);

    // Blocks of one capacity, so that a long queue is never moved and small messages leave together.
    std::list<Bytes> blocks_;
    std::size_t sentOfFront_ = 0;
    std::size_t size_ = 0;
};

}  // namespace vantrel
