#include "bench/leecher.h"

#include <algorithm>
#include <cstring>

#include "common/random.h"
#include "server/msg/peer_frames.h"

namespace vantrel::bench {
namespace {

constexpr int kOpenRequests = 64;

PeerId RandomPeerId() {
    PeerId id;
    std::ranges::generate(id.bytes, [] { return static_cast<std::byte>(RandomBetween('a', 'z')); });
    return id;
}

}  // namespace

Leecher::Leecher(const Seeder& seeder, std::uint8_t number, std::uint8_t count)
    : seeder_(seeder),
      framing_(GetDispatcher(seeder.ownProtocol ? DISPATCH_ZELK : DISPATCH_BT)),
      nextOffset_(seeder.layout.OffsetOf(seeder.layout.PieceCount() * number / count)) {
    Require(socket_.Bind({Ipv4Address(127, 1, number, 1), 0}) == platform::BindResult::Ok &&
                socket_.ConnectWithin({platform::kLoopback, seeder.port}, kPatience),
            "the seeder cannot be reached");
    socket_.SetNoDelay();
    Queue(MakeHandshake({seeder.ownProtocol, seeder.hash, RandomPeerId()}));
    SendQueued();
}

std::size_t Leecher::Receive() {
    const std::size_t filled = unparsed_ + ReceiveSome(socket_, std::span(incoming_).subspan(unparsed_));
    stream_.rest = std::span(incoming_).first(filled);
    messages_.Clear();
    framing_.Parse(stream_, messages_);
    Require(!stream_.broken, "the seeder's framing is broken");

    std::size_t content = 0;
    for (const DataPoolRecord& message : messages_.Records()) {
        content += Handle(message);
    }
    SendQueued();
    unparsed_ = stream_.rest.size();
    std::memmove(incoming_.data(), stream_.rest.data(), unparsed_);
    return content;
}

std::size_t Leecher::Handle(const DataPoolRecord& message) {
    if (ParseHandshake(message.data)) {
        Queue(MakeFrame(PEER_INTERESTED));
        return 0;
    }
    if (!message.HasId()) {
        return 0;
    }
    Require(message.Id() != PEER_CHOKE && message.Id() != PEER_REQUEST_REJECTED, "the seeder has refused");
    if (message.Id() == PEER_UNCHOKE && !std::exchange(unchoked_, true)) {
        for (int open = 0; open < kOpenRequests; ++open) {
            RequestNext();
        }
    }
    if (message.Id() != PEER_PIECE) {
        return 0;
    }
    Require(message.data.size() == kPieceHeadSize + kBlockSize, "a block has the wrong size");
    RequestNext();
    return kBlockSize;
}

void Leecher::RequestNext() {
    Queue(MakePieceRequest(seeder_.layout.RangeAt(nextOffset_, kBlockSize)));
    nextOffset_ = (nextOffset_ + kBlockSize) % seeder_.layout.totalLength;
}

void Leecher::Queue(ByteSpan message) {
    const WireBytes wire = framing_.Frame({}, {}, message).value();
    AppendBytes(outgoing_, wire.head);
    AppendBytes(outgoing_, wire.rest);
}

void Leecher::SendQueued() {
    Require(socket_.SendAllWithin(outgoing_, kPatience), "the seeder takes no requests");
    outgoing_.clear();
}

}  // namespace vantrel::bench
