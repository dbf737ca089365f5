// The scrambled envelope in which the own wire and the Tarvo wire send every message: two seeds, a
// pad, the seeds again and the message. Only the first 108 bytes are scrambled, so the rest of a long
// message is neither touched nor copied. Any thread may call these.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "common/bytes.h"

namespace vantrel {

// An envelope's size, apart from its pad and its message.
inline constexpr std::size_t kEnvelopeOverhead = 17;
inline constexpr std::size_t kScrambledSize = 108;
inline constexpr std::size_t kMaxPadSize = 15;

// A message as it goes on the wire: `head`, then `rest`, which still lies in the sender's buffer.
struct WireBytes {
    Bytes head;
    ByteSpan rest;
};

struct EnvelopeSeeds {
    std::uint32_t outer = 0;
    std::uint32_t inner = 0;
};

// The message is `head` followed by `body`. The first form draws the seeds and the pad.
WireBytes WrapEnvelope(ByteSpan head, ByteSpan body);
WireBytes WrapEnvelope(ByteSpan head, ByteSpan body, EnvelopeSeeds seeds, ByteSpan pad);

struct ScrambledEnvelope {
    std::size_t padSize = 0;
    // Of the whole envelope, as it announces itself; not all of it need have arrived.
    std::uint64_t size = 0;

    std::size_t MessageOffset() const { return padSize + kEnvelopeOverhead; }
};

// Whether `received` starts with the whole envelope of a handshake of that size.
std::optional<ScrambledEnvelope> FindHandshakeEnvelope(ByteSpan received, std::size_t handshakeSize);
// Whether it starts with a frame's envelope, of which the frame's length field has arrived.
std::optional<ScrambledEnvelope> FindFrameEnvelope(ByteSpan received);

// Descrambles in place the envelope that was found at the start of `received`. False, with nothing
// changed, while some of its scrambled bytes are missing.
bool UnwrapEnvelope(MutableByteSpan received, const ScrambledEnvelope& envelope);

}  // namespace vantrel
