// The input is a series of Tarvo frames from two peers of one channel, each behind a byte that picks
// the peer and a 16-bit size. A player reads along.
#include "common/wire.h"
#include "server/media/channel_mgr.h"
#include "server/media/tarvo_frames.h"
#include "server/media/tarvo_wire.h"
#include "tests/unit/support/recording_hub.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    test::RecordingHub hub;
    CChannelMgr channels(hub, [](const InfoHash&) { return false; });
    CMsgLiveHandle wire(channels, hub, [] { return PeerId(); });
    const RefPtr<CChannel> channel = channels.OpenChannel({}, PlayerKey{1});

    for (WireReader in(std::as_bytes(std::span(data, size))); in.Remaining() > 0;) {
        const std::uint8_t choice = in.U8();
        const ConnKey conn{.id = static_cast<ConnId>(1 + choice % 2)};
        Bytes frame = ToBytes(in.Take(in.U16()));
        // No mutation finds a digest, so a block request can stand for the sound block of its number.
        const DataPoolRecord asked{conn, frame};
        if (choice >= 0x80 && asked.HasId()) {
            static const LivePiece piece{.digest = Sha1(Bytes(kLivePieceSize)), .data = {}};
            frame = MakeBlock(ParsePieceNumber(asked.Payload()).value_or(0), piece);
        }
        wire.DispatchTarvoWire({conn, frame});
        channel->TakeNextPiece(PlayerKey{1});
        channel->IsWindowFilling();
        hub.sent.clear();
    }
    return 0;
}
