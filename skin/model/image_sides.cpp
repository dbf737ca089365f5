#include "skin/model/image_sides.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "common/wire.h"

namespace vantrel::skin {
namespace {

constexpr std::array kPngSignature{std::byte{0x89}, std::byte{'P'},  std::byte{'N'},  std::byte{'G'},
                                   std::byte{0x0D}, std::byte{0x0A}, std::byte{0x1A}, std::byte{0x0A}};
constexpr std::uint32_t kPngHeaderType = 0x49484452;  // "IHDR"
constexpr std::uint16_t kBitmapType = 0x4D42;         // "BM"
constexpr size_t kCoreHeaderSize = 12;
constexpr std::uint8_t kMarker = 0xFF;
constexpr std::uint8_t kJpegStart = 0xD8;
constexpr std::uint8_t kJpegEnd = 0xD9;
constexpr std::uint8_t kScanStart = 0xDA;

std::optional<ImageSides> Checked(const WireReader& in, std::uint64_t width, std::uint64_t height) {
    if (!in.Ok() || width == 0 || height == 0 || width > UINT32_MAX || height > UINT32_MAX) {
        return std::nullopt;
    }
    return ImageSides{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
}

// The first chunk of every PNG is its header.
std::optional<ImageSides> PngSides(WireReader in) {
    in.Skip(kPngSignature.size() + 4);  // and the chunk's length
    if (in.U32() != kPngHeaderType) {
        return std::nullopt;
    }
    const std::uint32_t width = in.U32();
    return Checked(in, width, in.U32());
}

// A bottom-up bitmap has a positive height, a top-down one a negative height.
std::optional<ImageSides> BmpSides(WireReader in) {
    in.Skip(14);  // the file header
    if (in.U32Le() == kCoreHeaderSize) {
        const std::uint16_t width = in.U16Le();
        return Checked(in, width, in.U16Le());
    }
    const std::int32_t width = in.I32Le();
    const std::int64_t height = std::abs(std::int64_t{in.I32Le()});
    return Checked(in, width > 0 ? width : 0, static_cast<std::uint64_t>(height));
}

bool IsFrameStart(std::uint8_t marker) {
    // SOF0 to SOF15, but for the Huffman table, JPEG extensions and arithmetic coding markers among them.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool HasNoLength(std::uint8_t marker) {
    return (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01;
}

// The next marker after entropy-coded data or stray bytes, as a decoder finds it: a stuffed zero or a restart
// marker belongs to the data, and any byte before a marker is passed over.
std::optional<std::uint8_t> NextMarker(WireReader& in) {
    while (true) {
        const ByteSpan rest = in.PeekRest();
        const auto found = std::ranges::find(rest, std::byte{kMarker});
        if (found == rest.end()) {
            return std::nullopt;
        }
        in.Skip(static_cast<size_t>(found - rest.begin()) + 1);
        std::uint8_t marker = in.U8();
        while (marker == kMarker && in.Ok()) {  // fill bytes
            marker = in.U8();
        }
        if (!in.Ok()) {
            return std::nullopt;
        }
        if (marker != 0x00 && !HasNoLength(marker)) {
            return marker;
        }
    }
}

// Every scan makes the decoder walk all of the image's blocks again, so the scans are counted to the end of
// the image, or to the end of the file when the image has no end.
std::uint32_t CountScans(WireReader in) {
    std::uint32_t scans = 0;
    while (const auto marker = NextMarker(in)) {
        if (*marker == kJpegEnd) {
            break;
        }
        if (*marker == kScanStart) {
            ++scans;
        }
        const std::uint16_t length = in.U16();
        if (!in.Ok()) {
            break;
        }
        if (length < 2) {
            return ImageSides::kUncounted;
        }
        in.Skip(std::min<size_t>(length - 2U, in.Remaining()));
    }
    return scans;
}

// Segments are walked up to the first frame header, which holds the sides; from there on only the scans
// are counted.
std::optional<ImageSides> JpegSides(WireReader in) {
    in.Skip(2);
    while (in.Ok()) {
        if (in.U8() != kMarker) {
            return std::nullopt;
        }
        std::uint8_t marker = in.U8();
        while (marker == kMarker && in.Ok()) {  // fill bytes
            marker = in.U8();
        }
        if (HasNoLength(marker)) {
            continue;
        }
        const std::uint16_t length = in.U16();
        if (IsFrameStart(marker)) {
            WireReader header = in;
            header.Skip(1);  // precision
            const std::uint16_t height = header.U16();
            auto sides = Checked(header, header.U16(), height);
            if (sides && length >= 2) {
                in.Skip(std::min<size_t>(length - 2U, in.Remaining()));
                sides->scans = CountScans(in);
            }
            return sides;
        }
        if (length < 2) {
            return std::nullopt;
        }
        in.Skip(length - 2U);
    }
    return std::nullopt;
}

}  // namespace

std::optional<ImageSides> ReadImageSides(ByteSpan file) {
    WireReader in(file);
    if (file.size() >= kPngSignature.size() &&
        std::ranges::equal(file.first(kPngSignature.size()), kPngSignature)) {
        return PngSides(in);
    }
    WireReader type(file);
    if (type.U16Le() == kBitmapType) {
        return BmpSides(in);
    }
    WireReader start(file);
    if (start.U8() == kMarker && start.U8() == kJpegStart) {
        return JpegSides(in);
    }
    return std::nullopt;
}

}  // namespace vantrel::skin
