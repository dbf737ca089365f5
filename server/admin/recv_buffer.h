// Cuts the byte stream of one admin connection into frames. It belongs to the admin loop's thread.
#pragma once

#include <optional>

#include "common/bytes.h"
#include "platform/socket.h"

namespace vantrel {

class RecvBuffer {
public:
    void Append(ByteSpan bytes);

    // The next whole frame, head included, valid until the next Append; nothing while it is incomplete.
    std::optional<ByteSpan> NextFrame();

    // A frame announced a length that no request has. Nothing after it can be trusted.
    bool IsBroken() const { return broken_; }
    bool HoldsPartialFrame() const { return taken_ < bytes_.size(); }

private:
    Bytes bytes_;
    std::size_t taken_ = 0;
    bool broken_ = false;
};

// Adds what has arrived to the buffer, without waiting. False when no more will come.
bool RecvMessage(const platform::Socket& socket, RecvBuffer& buffer);

}  // namespace vantrel
