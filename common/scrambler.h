// The transform that hides the bytes of two peer wires and of a cache node's data files. It is no
// cipher: whoever has the seed can undo it. All of these work in place, on any thread.
#pragma once

#include <cstdint>

#include "common/bytes.h"
#include "common/info_hash.h"

namespace vantrel {

void ScrambleBuffer(MutableByteSpan bytes, std::uint32_t seed);
void DescrambleBuffer(MutableByteSpan bytes, std::uint32_t seed);

// The wires' form: the same with seed + 1.
void ScrambleStream(MutableByteSpan bytes, std::uint32_t seed);
void DescrambleStream(MutableByteSpan bytes, std::uint32_t seed);

// A cache file is scrambled in chunks that lie at multiples of this size, each on its own. The bytes
// passed must start at such a boundary, and end at one or at the end of the file.
inline constexpr std::size_t kCacheChunkSize = 16384;
void ScrambleCacheChunks(MutableByteSpan bytes, const InfoHash& hash);
void DescrambleCacheChunks(MutableByteSpan bytes, const InfoHash& hash);

}  // namespace vantrel
