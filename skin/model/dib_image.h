// Reads the uncompressed BMP files that a skin stores its bitmaps as.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/bytes.h"

namespace vantrel::skin {

struct DibImage {
    int width = 0;
    int height = 0;
    bool topDown = false;
    int bitCount = 0;
    std::vector<std::uint32_t> colourTable;  // RGBQUADs; empty above 8 bits a pixel
    size_t sectionSize = 0;                  // of all rows
    ByteSpan pixels;                         // part of the input, sectionSize bytes long
};

struct DibRecord {
    std::optional<DibImage> image;  // nothing when the bitmap is refused
    std::optional<size_t> size;     // nothing when the header gives no end within the input
};

// `input` runs from the bitmap to the end of the archive.
DibRecord ReadDib(ByteSpan input);

}  // namespace vantrel::skin
