// The input is a series of steps for one reliable-UDP endpoint: an action byte, a 16-bit count, and
// for a datagram that many bytes.
#include <cstdlib>

#include "common/wire.h"
#include "server/net/tudp_manager.h"

namespace {

using namespace vantrel;

enum Action { kRawDatagram, kDatagramBehindItsLength, kConnect, kSend, kTick, kActionCount };

struct SteppedClock : platform::Clock {
    platform::Tick Now() const override { return now; }
    std::time_t WallTime() const override { return 0; }
    platform::Tick now = 1'000'000;
};

void CheckOutgoing(const ConnKey& /*key*/, ByteSpan datagram) {
    if (!HasTudpLength(datagram) || datagram.size() > kTudpHeadSize + kTudpMaxPayload) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SteppedClock clock;
    platform::SetClock(&clock);
    platform::Event wake;
    CFragmentPool events(wake);
    CConnectMgr transport(events, CheckOutgoing);
    transport.Start(CConnectMgr::Ticking::ByCaller);

    const ConnKey key;
    for (WireReader in(std::as_bytes(std::span(data, size))); in.Remaining() > 0;) {
        const int action = in.U8() % kActionCount;
        const std::uint16_t count = in.U16();
        if (action == kRawDatagram) {
            transport.OnDatagram(key, ToBytes(in.Take(count)));
        } else if (action == kDatagramBehindItsLength) {
            transport.OnDatagram(key,
                                 ByteBuffer(count + 4U).AppendU32(count + 4U).Append(in.Take(count)).View());
        } else if (action == kConnect) {
            transport.Connect(key);
        } else if (action == kSend) {
            transport.Send(key, Bytes(count % 4096));
        } else {
            clock.now += count;
            transport.Tick();
        }
        events.Clear();
    }
    platform::SetClock(nullptr);
    return 0;
}
