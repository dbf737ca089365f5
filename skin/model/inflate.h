// A deflate decoder (RFC 1951) that works from one block of memory into another.
#pragma once

#include <cstddef>

#include "common/bytes.h"

namespace vantrel::skin {

struct InflateResult {
    // False when the stream is invalid, ends early or does not fit into the output.
    bool complete = false;
    size_t consumed = 0;
    size_t produced = 0;
};

InflateResult Inflate(ByteSpan input, MutableByteSpan output);

}  // namespace vantrel::skin
