// The sides that an alpha image's file states, read before anything decodes it, so that the reader can
// refuse an image too large for memory without having reserved that memory.
#pragma once

#include <cstdint>
#include <optional>

#include "common/bytes.h"

namespace vantrel::skin {

struct ImageSides {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // A JPEG's scans, each of which the decoder makes over all of its pixels; none for the other formats.
    std::uint32_t scans = 0;
    // After a segment that states a length below its own two bytes a decoder still goes on, so the scans
    // that follow cannot be counted: they are taken to be more than any bound allows.
    static constexpr std::uint32_t kUncounted = UINT32_MAX;

    bool operator==(const ImageSides&) const = default;
};

// For a PNG, BMP or JPEG file; nothing for any other bytes, or when the file ends before its sides.
std::optional<ImageSides> ReadImageSides(ByteSpan file);

}  // namespace vantrel::skin
