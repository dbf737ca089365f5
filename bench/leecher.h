// A peer that asks a seeder for 16 KiB blocks in order, round and round, and keeps 64 requests open.
// It speaks to Ostrand in envelopes, as players do, and to a BitTorrent client in the clear.
#pragma once

#include "bench/receiver.h"
#include "common/piece_layout.h"
#include "server/msg/dispatch.h"

namespace vantrel::bench {

struct Seeder {
    std::uint16_t port = 0;
    bool ownProtocol = false;
    InfoHash hash;
    // The length is a whole number of blocks.
    PieceLayout layout;
};

class Leecher final : public Receiver {
public:
    // The leechers of a run start at different places, and each comes from an address of its own.
    Leecher(const Seeder& seeder, std::uint8_t number, std::uint8_t count);

    std::size_t Receive() override;

private:
    std::size_t Handle(const DataPoolRecord& message);
    void RequestNext();
    void Queue(ByteSpan message);
    void SendQueued();

    const Seeder seeder_;
    const CDispatch& framing_;
    platform::Socket socket_ = platform::Socket::Tcp();
    std::uint64_t nextOffset_;
    bool unchoked_ = false;

    Bytes outgoing_;
    Bytes incoming_ = Bytes(kReceiveBufferSize);
    std::size_t unparsed_ = 0;  // at the start of incoming_
    InboundStream stream_;
    CDataPool messages_;
};

}  // namespace vantrel::bench
