// SHA-1 (RFC 3174). Publishing is bound by it, so it uses the processor's SHA instructions where
// they exist. A context belongs to one thread at a time.
#pragma once

#include <array>
#include <cstdint>

#include "common/bytes.h"

namespace vantrel {

using Sha1Digest = std::array<std::byte, 20>;

struct SHA1Context {
    std::array<std::uint32_t, 5> state{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::uint64_t length = 0;
    std::array<std::byte, 64> block{};
    bool computed = false;
    bool corrupted = false;
};

enum class Sha1Code { Success = 0, InputTooLong = 2, StateError = 3 };

void SHA1Reset(SHA1Context& context);
// Input after the result was taken corrupts the context until it is reset.
Sha1Code SHA1Input(SHA1Context& context, ByteSpan bytes);
Sha1Code SHA1Result(SHA1Context& context, Sha1Digest& digest);

Sha1Digest Sha1(ByteSpan bytes);

}  // namespace vantrel
