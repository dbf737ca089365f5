// The input is the progress file of a task of 21 pieces.
#include <cstdlib>

#include "server/task/piece_map.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantrel;
    const PieceLayout layout{20 * kBlockSize + 1, kBlockSize};
    const PieceBitfield present = ParseProgressFile(std::as_bytes(std::span(data, size)), layout);
    if (present.Length() != 3 || present.Has(21) || present.Has(22) || present.Has(23)) {
        std::abort();
    }
    return 0;
}
