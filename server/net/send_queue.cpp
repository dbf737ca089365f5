/*
 * Sends directly while nothing waits, and otherwise keeps the bytes in a list of blocks that Flush
 * empties from the front. New bytes go behind the waiting ones, so the stream keeps its order.
 */
#include "server/net/send_queue.h"

#include <algorithm>

#include "server/util/spare_buffers.h"

namespace vantrel {
namespace {

constexpr std::size_t kBlockSize = 65536;

}  // namespace

std::optional<std::size_t> SendQueue::Send(const platform::Socket& socket, ByteSpan head, ByteSpan body) {
    std::size_t sent = 0;
    if (Empty()) {
        const platform::Transfer transfer = socket.Send(head, body);
        if (transfer.Ended()) {
            return std::nullopt;
        }
        sent = transfer.count;
    }
    // The count covers both parts: with a head of 10, a body of 100 and 30 sent, nothing of the
    // head and the last 80 of the body are queued. If older bytes wait, the count is 0 and both
    // are queued whole.
    const std::size_t sentOfHead = std::min(sent, head.size());
    Append(head.subspan(sentOfHead));
    Append(body.subspan(sent - sentOfHead));
    return sent;
}

bool SendQueue::Flush(const platform::Socket& socket) {
    while (!Empty()) {
        const ByteSpan first = ByteSpan(blocks_.front()).subspan(sentOfFront_);
        const ByteSpan second = blocks_.size() > 1 ? ByteSpan(*std::next(blocks_.begin())) : ByteSpan();
        const std::size_t offered = first.size() + second.size();
        const platform::Transfer transfer = socket.Send(first, second);
        if (transfer.Ended()) {
            return false;
        }
        Drop(transfer.count);
        // The socket took less than it was offered, so it is full for now and the rest waits for a
        // later call.
        if (transfer.count < offered) {
            break;
        }
    }
    return true;
}

void SendQueue::Append(ByteSpan bytes) {
    size_ += bytes.size();
    while (!bytes.empty()) {
        if (blocks_.empty() || blocks_.back().size() == kBlockSize) {
            blocks_.push_back(TakeEmptyBuffer(kBlockSize));
        }
        const std::size_t count = std::min(bytes.size(), kBlockSize - blocks_.back().size());
        AppendBytes(blocks_.back(), bytes.first(count));
        bytes = bytes.subspan(count);
    }
}

void SendQueue::Drop(std::size_t count) {
    size_ -= count;
    sentOfFront_ += count;
    // One send may end inside the second block: at 60000 of a full front, 10000 more pop that
    // block and leave the offset at 4464. A last, partly filled block is popped too once all of it
    // is sent.
    while (!blocks_.empty() && sentOfFront_ >= blocks_.front().size()) {
        sentOfFront_ -= blocks_.front().size();
        RecycleBuffer(std::move(blocks_.front()));
        blocks_.pop_front();
    }
}

}  // namespace vantrel
