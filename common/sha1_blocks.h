// SHA-1's compression function, in its two forms. For sha1.cpp and its tests.
#pragma once

#include <array>
#include <cstdint>

#include "common/bytes.h"

namespace vantrel::sha1 {

inline constexpr std::size_t kBlockSize = 64;

using State = std::array<std::uint32_t, 5>;

// `blocks` holds whole blocks only.
void ProcessPortably(State& state, ByteSpan blocks);
// With the processor's SHA instructions where it has them, else as above.
void Process(State& state, ByteSpan blocks);

}  // namespace vantrel::sha1
