/*
 * Checks that image dimensions, and for JPEG the number of scans, are read from headers alone. The
 * builders write just enough of each format for the reader, with no real pixel data, and the JPEG
 * ones stack: a frame first, then scans with whatever a case puts between and after them. Damaged
 * input must give either no result or, where the sides are already known, a scan count marked as
 * uncounted.
 */
#include "skin/model/image_sides.h"

#include <gtest/gtest.h>

#include "common/wire.h"

namespace vantrel::skin {
namespace {

// The length and sides are big-endian. The other five header bytes stay zero, and no checksum
// follows.
Bytes Png(std::uint32_t width, std::uint32_t height, std::string_view type = "IHDR") {
    ByteBuffer file;
    file.Append(AsBytes(std::string_view("\x89PNG\r\n\x1a\n", 8))).AppendU32(13).AppendText(type);
    return file.AppendU32(width).AppendU32(height).AppendZeros(5).Release();
}

Bytes Bmp(std::uint32_t headerSize, std::int32_t width, std::int32_t height) {
    ByteBuffer file;
    file.AppendText("BM").AppendZeros(12).AppendU32Le(headerSize);
    // The 12-byte header stores its sides in 16 bits, the later ones in 32 signed bits.
    if (headerSize == 12) {
        file.AppendU16Le(static_cast<std::uint16_t>(width)).AppendU16Le(static_cast<std::uint16_t>(height));
    } else {
        file.AppendU32Le(static_cast<std::uint32_t>(width)).AppendU32Le(static_cast<std::uint32_t>(height));
    }
    // Fills the file up to 54 bytes, the 14-byte file header plus a 40-byte info header.
    return file.AppendZeros(28).Release();
}

// Start of image, an application segment, fill bytes, a restart marker, then the frame header.
Bytes Jpeg(std::uint8_t frameMarker, std::uint16_t width, std::uint16_t height) {
    ByteBuffer file;
    file.AppendU16(0xFFD8).AppendU16(0xFFE0).AppendU16(6).AppendText("JFIF");
    // The restart marker D0 has no length field, so the reader must not skip a segment there. C4
    // is a table segment although its number lies among the frame markers, so it must not be taken
    // for a frame.
    file.AppendU16(0xFFFF).AppendU8(0xD0).AppendU8(0xFF).AppendU8(0xC4).AppendU16(3).AppendU8(0);
    // The length 11 counts its own two bytes, and the height comes before the width.
    file.AppendU8(0xFF).AppendU8(frameMarker).AppendU16(11).AppendU8(8).AppendU16(height).AppendU16(width);
    return file.AppendZeros(4).Release();
}

// A scan header for one component, then entropy-coded data that holds a stuffed zero and a restart marker.
ByteBuffer& AppendScan(ByteBuffer& file) {
    file.AppendU16(0xFFDA).AppendU16(8).AppendU8(1).AppendU8(1).AppendU8(0).AppendU8(1).AppendU8(5).AppendU8(
        0);
    // FF 00 is a data byte and FF D3 a restart marker; neither ends the scan, so the search for
    // the next segment has to go past both.
    return file.AppendU8(0x12).AppendU16(0xFF00).AppendU8(0x34).AppendU16(0xFFD3).AppendU8(0x56);
}

// The frame of Jpeg(), then the scans, with what each case puts between and after them.
Bytes ProgressiveJpeg(int scans, std::string_view between, std::string_view after) {
    ByteBuffer file;
    file.Append(Jpeg(0xC2, 64, 48));
    for (int scan = 0; scan < scans; ++scan) {
        // A table segment follows each scan, so the reader must find where the coded data stops.
        AppendScan(file).AppendU16(0xFFC4).AppendU16(3).AppendU8(0).AppendText(between);
    }
    return file.AppendText(after).Release();
}

TEST(ReadImageSides, CountsAJpegsScansToTheEndOfItsImage) {
    const std::string_view end("\xFF\xD9", 2);
    // The explicit length keeps the zero byte, at which a plain literal would end.
    const std::string_view scanAfterEnd("\xFF\xD9\xFF\xDA\x00\x02", 6);
    // The frame takes 31 bytes, so the file cut at 36 keeps the scan marker, its length and one
    // byte, and that scan still counts. A segment length includes its own two bytes, so the length
    // 0 is invalid and makes the count uncounted, while the sides stay known.
    const struct {
        const char* name;
        Bytes file;
        std::uint32_t scans;
    } cases[] = {
        {"ten scans and the end", ProgressiveJpeg(10, "", end), 10},
        {"fill bytes before each marker", ProgressiveJpeg(3, "\xFF\xFF", end), 3},
        {"stray bytes between scans", ProgressiveJpeg(4, "junk", end), 4},
        {"no end", ProgressiveJpeg(200, "", ""), 200},
        {"a scan after the end", ProgressiveJpeg(2, "", scanAfterEnd), 2},
        {"a file that ends in a scan header", ToBytes(ByteSpan(ProgressiveJpeg(1, "", "")).first(36)), 1},
        {"no scan", Jpeg(0xC2, 64, 48), 0},
        {"a segment too short to have its length, between scans",
         ProgressiveJpeg(3, std::string_view("\xFF\xFE\x00\x00", 4), end), ImageSides::kUncounted},
    };
    for (const auto& [name, file, scans] : cases) {
        EXPECT_EQ(ReadImageSides(file), (ImageSides{64, 48, scans})) << name;
    }
}

TEST(ReadImageSides, ReadsWhatEachFormatStatesAndNothingElse) {
    const Bytes png = Png(30000, 30000);
    // The PNG cut at 20 bytes ends right after its width, the JPEG right after its frame marker. A
    // negative BMP height means rows stored top-down, so its magnitude is taken; that of INT32_MIN
    // is 2147483648, which only fits unsigned. A zero side gives no result.
    const struct {
        const char* name;
        Bytes file;
        std::optional<ImageSides> sides;
    } cases[] = {
        {"png", Png(30000, 20000), ImageSides{30000, 20000}},
        {"png of the greatest sides", Png(UINT32_MAX, 1), ImageSides{UINT32_MAX, 1}},
        {"png without its header first", Png(3, 4, "gAMA"), std::nullopt},
        {"png of no width", Png(0, 4), std::nullopt},
        {"png cut in its header", ToBytes(ByteSpan(png).first(20)), std::nullopt},
        {"bmp", Bmp(40, 8000, 7000), ImageSides{8000, 7000}},
        {"top-down bmp", Bmp(40, 8000, -7000), ImageSides{8000, 7000}},
        {"bmp of the lowest height", Bmp(40, 1, INT32_MIN), ImageSides{1, 2147483648U}},
        {"bmp of a later header", Bmp(124, 5, 6), ImageSides{5, 6}},
        {"bmp of the oldest header", Bmp(12, 65535, 2), ImageSides{65535, 2}},
        {"bmp of a negative width", Bmp(40, -5, 6), std::nullopt},
        {"baseline jpeg", Jpeg(0xC0, 640, 480), ImageSides{640, 480}},
        {"progressive jpeg", Jpeg(0xC2, 65535, 65535), ImageSides{65535, 65535}},
        {"jpeg whose height comes later", Jpeg(0xC0, 640, 0), std::nullopt},
        {"jpeg without a frame", ToBytes(ByteSpan(Jpeg(0xC0, 1, 1)).first(20)), std::nullopt},
        {"gif", ToBytes(AsBytes(std::string_view("GIF89a\x01\x00\x01\x00", 10))), std::nullopt},
        {"nothing", {}, std::nullopt},
        {"text", ToBytes(AsBytes(std::string_view("not an image"))), std::nullopt},
    };
    for (const auto& [name, file, sides] : cases) {
        EXPECT_EQ(ReadImageSides(file), sides) << name;
    }
}

}  // namespace
}  // namespace vantrel::skin
