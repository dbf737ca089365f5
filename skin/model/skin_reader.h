// The records that element payloads are made of, read from a skin archive. Like a WireReader it fails for
// good at the end of the data, so an element reads all its fields and the loader asks once.
#pragma once

#include <cstdint>
#include <string>

#include "common/wire.h"
#include "skin/model/image.h"

namespace vantrel::skin {

class SkinBackend;

class SkinReader : public WireReader {
public:
    SkinReader(ByteSpan archive, SkinBackend& backend) : WireReader(archive), backend_(backend) {}

    // An absent image is the placeholder. A refused one is reported to the user and comes out empty.
    ImageSlot ReadImageRecord() { return ReadStateImage({}); }
    // An absent image is `fallback`, unless that is empty too.
    ImageSlot ReadStateImage(const ImageSlot& fallback);
    AlphaImage ReadGdiPlusImage(const AlphaImage& fallback = {});

    std::string ReadFaceName();
    // A distance in pixels. One beyond what a window on a screen can use fails the reader.
    int ReadDistance();
    Margins ReadMargins();
    // Fails the reader unless the data hold the rectangles that their header counts.
    Bytes ReadRegion(size_t size);

    // Whether the reader failed at an image, which it has then reported itself.
    bool FailedAtBitmap() const { return failedAtBitmap_; }

    // The images, bitmaps and alpha images together, that one reader makes at most; later ones are
    // refused. That is about seven times what the product's skin holds, and two skins of that many, the
    // one in use and the next, stay far below the GDI objects that a process may have.
    static constexpr int kMostBitmaps = 2048;
    // The pixels of all images of one load, counted at four bytes each whatever their depth, since that
    // is what they take once drawn or decoded. The product's skin needs 2.2 MB. An image past it fails
    // the reader, and so does an alpha image with a longer side than any screen has.
    static constexpr std::uint64_t kMostPixelBytes = std::uint64_t{64} << 20;
    static constexpr std::uint32_t kLongestAlphaSide = 8192;
    // Margins, insets and offsets; the product's skin uses at most 80.
    static constexpr int kGreatestDistance = 1024;

private:
    ImageSlot ReadBitmap();
    // Takes the pixels of an image of these sides from what the load may still decode.
    bool TakePixels(std::uint64_t width, std::uint64_t height);
    // Fails the reader at an image that it has refused for good.
    void FailAtImage();
    // The user is shown the first refusal; the rest are logged.
    void ReportRefusal(std::wstring_view logged);
    const ImageSlot& Placeholder();

    SkinBackend& backend_;
    ImageSlot placeholder_;
    int imagesMade_ = 0;
    std::uint64_t pixelBytesLeft_ = kMostPixelBytes;
    bool refusalShown_ = false;
    bool failedAtBitmap_ = false;
};

}  // namespace vantrel::skin
