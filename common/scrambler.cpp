#include "common/scrambler.h"

#include <bit>
#include <cstring>

#include "common/wire.h"

namespace vantrel {
namespace {

static_assert(std::endian::native == std::endian::little, "words are loaded as they lie in memory");

constexpr std::array<std::uint8_t, 32> kRotations{11, 3,  29, 7,  17, 23, 5,  13, 31, 2,  19,
                                                  27, 9,  21, 14, 6,  25, 1,  18, 10, 30, 4,
                                                  22, 15, 8,  28, 12, 20, 26, 16, 24, 19};

enum class Direction { Scramble, Descramble };

// Each word is rotated by a count that the scrambled word before it picks, and chained to that word.
// The bytes after the last whole word are chained in the same way, but mixed with the seed itself.
template <Direction kDirection>
void Transform(MutableByteSpan bytes, std::uint32_t seed) {
    constexpr bool kScramble = kDirection == Direction::Scramble;
    std::uint32_t chain = seed;
    std::uint32_t index = 0;
    for (; bytes.size() >= sizeof(chain); bytes = bytes.subspan(sizeof(chain))) {
        std::uint32_t in = 0;
        std::memcpy(&in, bytes.data(), sizeof(in));
        const std::uint32_t out =
            kScramble ? std::rotr(in, kRotations[index]) ^ chain : std::rotl(in ^ chain, kRotations[index]);
        std::memcpy(bytes.data(), &out, sizeof(out));
        chain = kScramble ? out : in;
        index = chain >> 24 & 31;
    }
    for (std::byte& byte : bytes) {
        const int rotation = static_cast<int>(index & 7);
        const auto in = std::to_integer<std::uint8_t>(byte);
        const auto key = static_cast<std::uint8_t>(seed);
        const std::uint8_t out = kScramble ? std::rotr(in, rotation) ^ key
                                           : std::rotl(static_cast<std::uint8_t>(in ^ key), rotation);
        byte = std::byte{out};
        index = kScramble ? out : in;
        seed >>= 8;
    }
}

template <Direction kDirection>
void TransformChunks(MutableByteSpan bytes, const InfoHash& hash) {
    const std::uint32_t seed = WireReader(hash.bytes).U32Le() + 1;
    for (std::size_t start = 0; start < bytes.size(); start += kCacheChunkSize) {
        Transform<kDirection>(bytes.subspan(start, std::min(kCacheChunkSize, bytes.size() - start)), seed);
    }
}

}  // namespace

void ScrambleBuffer(MutableByteSpan bytes, std::uint32_t seed) {
    Transform<Direction::Scramble>(bytes, seed);
}

void DescrambleBuffer(MutableByteSpan bytes, std::uint32_t seed) {
    Transform<Direction::Descramble>(bytes, seed);
}

void ScrambleStream(MutableByteSpan bytes, std::uint32_t seed) {
    ScrambleBuffer(bytes, seed + 1);
}

void DescrambleStream(MutableByteSpan bytes, std::uint32_t seed) {
    DescrambleBuffer(bytes, seed + 1);
}

void ScrambleCacheChunks(MutableByteSpan bytes, const InfoHash& hash) {
    TransformChunks<Direction::Scramble>(bytes, hash);
}

void DescrambleCacheChunks(MutableByteSpan bytes, const InfoHash& hash) {
    TransformChunks<Direction::Descramble>(bytes, hash);
}

}  // namespace vantrel
