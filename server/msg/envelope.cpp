#include "server/msg/envelope.h"

#include <algorithm>

#include "common/random.h"
#include "common/scrambler.h"
#include "common/wire.h"
#include "server/msg/wire_message.h"

namespace vantrel {
namespace {

// Each layer is keyed by the word in front of it.
constexpr std::size_t kWordSize = 4;
constexpr std::size_t kOuterLayerOffset = 4;
constexpr std::size_t kInnerLayerOffset = 8;
constexpr std::size_t kLayerSize = 100;

MutableByteSpan LayerAt(MutableByteSpan envelope, std::size_t offset) {
    return envelope.subspan(offset, std::min(envelope.size() - offset, kLayerSize));
}

std::uint32_t SeedBefore(ByteSpan envelope, std::size_t offset) {
    return WireReader(envelope.subspan(offset - kWordSize)).U32Le();
}

void Descramble(MutableByteSpan envelope) {
    for (const std::size_t offset : {kOuterLayerOffset, kInnerLayerOffset}) {
        DescrambleStream(LayerAt(envelope, offset), SeedBefore(envelope, offset));
    }
}

// The scrambler treats the bytes after the last whole word differently, and a receiver does not know
// where a short envelope ends before it has descrambled it. So short ones are whole words.
std::size_t ChoosePadSize(std::size_t messageSize) {
    const std::size_t pad = Random32() % (kMaxPadSize + 1);
    const std::size_t total = messageSize + pad + kEnvelopeOverhead;
    const std::size_t surplus = total % kWordSize;
    if (total >= kScrambledSize || surplus == 0) {
        return pad;
    }
    return pad > surplus ? pad - surplus : pad + kWordSize - surplus;
}

struct Opening {
    std::size_t padSize;
    std::uint32_t firstWord;  // of the message
};

// Bytes are an envelope when the two seeds turn up again behind the pad.
std::optional<Opening> TestEnvelope(ByteSpan received, std::size_t leastMessageSize) {
    if (received.size() < kEnvelopeOverhead + leastMessageSize) {
        return std::nullopt;
    }
    std::array<std::byte, kScrambledSize> storage;
    const MutableByteSpan copy = std::span(storage).first(std::min(received.size(), kScrambledSize));
    std::ranges::copy(received.first(copy.size()), copy.begin());
    Descramble(copy);

    WireReader in(copy);
    const std::uint64_t seeds = in.U64();
    const std::size_t padSize = in.U8();
    in.Skip(padSize);
    if (in.U64() != seeds || in.Remaining() < leastMessageSize) {
        return std::nullopt;
    }
    return Opening{padSize, in.U32()};
}

}  // namespace

WireBytes WrapEnvelope(ByteSpan head, ByteSpan body) {
    std::array<std::uint32_t, (kMaxPadSize + 1) / kWordSize> noise;
    std::ranges::generate(noise, Random32);
    const ByteSpan pad = std::as_bytes(std::span(noise)).first(ChoosePadSize(head.size() + body.size()));
    return WrapEnvelope(head, body, {Random32(), Random32()}, pad);
}

WireBytes WrapEnvelope(ByteSpan head, ByteSpan body, EnvelopeSeeds seeds, ByteSpan pad) {
    ByteBuffer out(kScrambledSize);
    out.AppendU32Le(seeds.outer).AppendU32Le(seeds.inner);
    out.AppendU8(static_cast<std::uint8_t>(pad.size())).Append(pad);
    out.AppendU32Le(seeds.outer).AppendU32Le(seeds.inner).Append(head);
    const std::size_t scrambledOfBody =
        std::min(body.size(), kScrambledSize - std::min(out.Size(), kScrambledSize));
    out.Append(body.first(scrambledOfBody));

    WireBytes wire{out.Release(), body.subspan(scrambledOfBody)};
    ScrambleStream(LayerAt(wire.head, kInnerLayerOffset), seeds.inner);
    ScrambleStream(LayerAt(wire.head, kOuterLayerOffset), seeds.outer);
    return wire;
}

std::optional<ScrambledEnvelope> FindHandshakeEnvelope(ByteSpan received, std::size_t handshakeSize) {
    const auto opening = TestEnvelope(received, handshakeSize);
    if (!opening) {
        return std::nullopt;
    }
    return ScrambledEnvelope{opening->padSize, opening->padSize + kEnvelopeOverhead + handshakeSize};
}

std::optional<ScrambledEnvelope> FindFrameEnvelope(ByteSpan received) {
    // A word that has arrived in part would descramble wrongly, and it may hold the length.
    const ByteSpan wholeWords = received.first(received.size() - received.size() % kWordSize);
    const auto opening = TestEnvelope(wholeWords, kFrameLengthSize);
    if (!opening) {
        return std::nullopt;
    }
    const std::uint64_t frameSize = std::uint64_t{opening->firstWord} + kFrameLengthSize;
    return ScrambledEnvelope{opening->padSize, opening->padSize + kEnvelopeOverhead + frameSize};
}

bool UnwrapEnvelope(MutableByteSpan received, const ScrambledEnvelope& envelope) {
    const std::size_t scrambled = std::min<std::uint64_t>(envelope.size, kScrambledSize);
    if (received.size() < scrambled) {
        return false;
    }
    Descramble(received.first(scrambled));
    return true;
}

}  // namespace vantrel
