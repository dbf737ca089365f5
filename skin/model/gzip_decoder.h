// Unpacks a skin file: 1F 8B 08, a raw deflate stream (RFC 1951), the CRC-32 and the length of the output.
// That is a gzip member without the rest of its header, so a standard gzip file is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/bytes.h"

namespace vantrel::skin {

enum class DecodeStatus {
    Damaged = -2,
    CapacityBelowInput = -1,
    CapacityBelowStoredLength = 0,
    Done = 8,
};

struct DecodeResult {
    DecodeStatus status;
    size_t produced = 0;
};

DecodeResult GzipDecoder(ByteSpan input, MutableByteSpan output);

// The longest archive that a skin file may hold; the product's holds 1.7 MB.
constexpr size_t kLongestArchive = size_t{64} << 20;

// Decodes into a block of the size that the file needs; nothing when it is damaged, or when it or its
// archive is longer than kLongestArchive.
std::optional<Bytes> UnpackSkinFile(ByteSpan file);

}  // namespace vantrel::skin
