#include "skin/model/image_sides.h"

#include <gtest/gtest.h>

#include "common/wire.h"

namespace vantrel::skin {
namespace {

Bytes Png(std::uint32_t width, std::uint32_t height, std::string_view type = "IHDR") {
    ByteBuffer file;
    file.Append(AsBytes(std::string_view("\x89PNG\r\n\x1a\n", 8))).AppendU32(13).AppendText(type);
    return file.AppendU32(width).AppendU32(height).AppendZeros(5).Release();
}

Bytes Bmp(std::uint32_t headerSize, std::int32_t width, std::int32_t height) {
    ByteBuffer file;
    file.AppendText("BM").AppendZeros(12).AppendU32Le(headerSize);
    if (headerSize == 12) {
        file.AppendU16Le(static_cast<std::uint16_t>(width)).AppendU16Le(static_cast<std::uint16_t>(height));
    } else {
        file.AppendU32Le(static_cast<std::uint32_t>(width)).AppendU32Le(static_cast<std::uint32_t>(height));
    }
    return file.AppendZeros(28).Release();
}

// Start of image, an application segment, fill bytes, a restart marker, then the frame header.
Bytes Jpeg(std::uint8_t frameMarker, std::uint16_t width, std::uint16_t height) {
    ByteBuffer file;
    file.AppendU16(0xFFD8).AppendU16(0xFFE0).AppendU16(6).AppendText("JFIF");
    file.AppendU16(0xFFFF).AppendU8(0xD0).AppendU8(0xFF).AppendU8(0xC4).AppendU16(3).AppendU8(0);
    file.AppendU8(0xFF).AppendU8(frameMarker).AppendU16(11).AppendU8(8).AppendU16(height).AppendU16(width);
    return file.AppendZeros(4).Release();
}

TEST(ReadImageSides, ReadsWhatEachFormatStatesAndNothingElse) {
    const Bytes png = Png(30000, 30000);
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
