// The input is a dispatcher kind, the size of each read, and what a connection sends.
#include <cstdlib>

#include "server/msg/reassembly.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantrel;
    WireReader in(std::as_bytes(std::span(data, size)));
    const std::uint8_t choice = in.U8();
    const std::size_t step = in.U8() + 1;
    ReassemblyEntry entry({}, choice < 0x80 ? TRANSPORT_TCP : TRANSPORT_TUDP,
                          static_cast<DispatcherKind>(choice % 8));

    CDataPool pool;
    std::size_t unaccounted = 0;
    const MessageHandler check = [&](const DataPoolRecord& record) {
        const Bytes copy = ToBytes(record.data);
        const bool isFrame = WireReader(copy).U32() == copy.size() - kFrameLengthSize;
        const bool isHandshake = copy.size() == kHandshakeSize || copy.size() == kTarvoHandshakeSize;
        if (!(isFrame || isHandshake) || (!record.notice && copy.size() > unaccounted)) {
            std::abort();
        }
        unaccounted -= record.notice ? 0 : copy.size();
    };
    while (in.Remaining() > 0) {
        const ByteSpan read = in.Take(std::min(step, in.Remaining()));
        unaccounted += read.size();
        entry.OnEvent({.data = ToBytes(read)}, pool, check);
    }
    return 0;
}
