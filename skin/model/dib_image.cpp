#include "skin/model/dib_image.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "common/wire.h"

namespace vantrel::skin {
namespace {

constexpr std::uint16_t kBitmapType = 0x4D42;
constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;
constexpr std::array kBitCounts{1, 4, 8, 16, 24, 32};

struct Header {
    std::uint16_t type;
    std::uint32_t pixelOffset;
    std::uint32_t infoSize;
    std::int32_t width;
    std::int32_t height;
    std::uint16_t bitCount;
    std::uint32_t compression;
    std::uint32_t statedPixelBytes;
    std::uint32_t statedColours;

    std::uint64_t Rows() const { return static_cast<std::uint64_t>(std::abs(std::int64_t{height})); }
    std::uint64_t Stride() const {
        return (std::uint64_t{bitCount} * static_cast<std::uint32_t>(width) + 31) / 32 * 4;
    }
    // Nothing when the rows need more than `limit` bytes.
    std::optional<size_t> SectionSize(size_t limit) const {
        return Rows() == 0 || Stride() <= limit / Rows() ? std::optional(Rows() * Stride()) : std::nullopt;
    }
    bool IsSupported() const {
        return type == kBitmapType && infoSize == kInfoHeaderSize && compression == 0 && width > 0 &&
               height != 0 && height != INT32_MIN && std::ranges::count(kBitCounts, bitCount) != 0;
    }
};

Header ReadHeader(WireReader& in) {
    Header header{};
    header.type = in.U16Le();
    in.Skip(8);  // file size, reserved
    header.pixelOffset = in.U32Le();
    header.infoSize = in.U32Le();
    header.width = in.I32Le();
    header.height = in.I32Le();
    in.Skip(2);  // planes
    header.bitCount = in.U16Le();
    header.compression = in.U32Le();
    header.statedPixelBytes = in.U32Le();
    in.Skip(8);  // resolution
    header.statedColours = in.U32Le();
    in.Skip(4);  // important colours
    return header;
}

// Entries that the stored table is too short for are black.
std::vector<std::uint32_t> ReadColourTable(const Header& header, ByteSpan stored) {
    if (header.bitCount > 8) {
        return {};
    }
    const std::uint32_t full = 1U << header.bitCount;
    std::vector<std::uint32_t> table(header.statedColours == 0 ? full : std::min(header.statedColours, full));
    WireReader in(stored);
    std::ranges::generate(table, [&] { return in.U32Le(); });
    return table;
}

}  // namespace

DibRecord ReadDib(ByteSpan input) {
    WireReader in(input);
    const Header header = ReadHeader(in);
    if (header.pixelOffset < kFileHeaderSize + kInfoHeaderSize) {
        return {};
    }
    const ByteSpan table = in.Take(header.pixelOffset - kFileHeaderSize - kInfoHeaderSize);
    // The section is filled from the record alone, so it may need no more than the record stores. Else a
    // few bytes that state huge sides would have gigabytes reserved for them.
    const auto sectionSize =
        header.SectionSize(header.statedPixelBytes != 0 ? header.statedPixelBytes : in.Remaining());
    if (header.statedPixelBytes == 0 && !sectionSize) {
        return {};
    }
    const ByteSpan pixels = in.Take(header.statedPixelBytes != 0 ? header.statedPixelBytes : *sectionSize);
    if (!in.Ok()) {
        return {};
    }

    DibRecord record{.size = input.size() - in.Remaining()};
    if (header.IsSupported() && sectionSize) {
        record.image = DibImage{.width = header.width,
                                .height = static_cast<int>(header.Rows()),
                                .topDown = header.height < 0,
                                .bitCount = header.bitCount,
                                .colourTable = ReadColourTable(header, table),
                                .sectionSize = *sectionSize,
                                .pixels = pixels.first(*sectionSize)};
    }
    return record;
}

}  // namespace vantrel::skin
