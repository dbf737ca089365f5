// The input is what a player sends to the live port, in reads of the size that its first byte gives.
#include "server/media/live_request.h"

#include "common/wire.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    WireReader in(std::as_bytes(std::span(data, size)));
    const std::size_t readSize = 1 + 4 * std::size_t{in.U8()};
    for (LiveRequestReader reader; in.Remaining() > 0;) {
        reader.Feed(AsText(in.Take(std::min(readSize, in.Remaining()))));
    }
    return 0;
}
