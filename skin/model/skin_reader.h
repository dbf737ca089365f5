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
    // An absent image is `fallback`, unless that is empty too. An image with a side longer than
    // `longestSide` fails the reader.
    ImageSlot ReadStateImage(const ImageSlot& fallback, std::uint32_t longestSide = kAnySide);
    AlphaImage ReadGdiPlusImage(const AlphaImage& fallback = {}, std::uint32_t longestSide = kAnySide);

    std::string ReadFaceName();
    // A distance in pixels from 0 to `greatest`; one outside fails the reader.
    int ReadDistance(int greatest);
    // A frame's margins: the sides up to kGreatestSideMargin, the top up to kGreatestCaption and the
    // bottom up to kGreatestBottomMargin.
    Margins ReadMargins();
    // Fails the reader unless the data hold the rectangles that their header counts.
    Bytes ReadRegion(size_t size);

    // Whether the reader failed at an image, which it has then reported itself.
    bool FailedAtBitmap() const { return failedAtBitmap_; }

    // The images, bitmaps and alpha images together, that one reader makes at most; later ones are
    // refused. That is about seven times what the product's skin holds, and two skins of that many, the
    // one in use and the next, stay far below the GDI objects that a process may have.
    static constexpr int kMostBitmaps = 2048;
    // The bytes that the images of one load may take once made. A bitmap is charged four bytes a pixel,
    // what its section takes whatever its depth; an alpha image sixteen, since the decoder keeps more
    // than one copy of what it decoded, and under Wine a decoded image of 16 bits a channel was measured
    // at 15.5 bytes a pixel. The product's skin needs 2.2 MB. An image past the budget fails the reader,
    // and so does an alpha image with a longer side than any screen has.
    static constexpr std::uint64_t kMostPixelBytes = std::uint64_t{32} << 20;
    static constexpr std::uint64_t kBitmapBytesAPixel = 4;
    static constexpr std::uint64_t kAlphaImageBytesAPixel = 16;
    static constexpr std::uint32_t kLongestAlphaSide = 8192;
    static constexpr std::uint32_t kAnySide = UINT32_MAX;
    // A JPEG's decoder walks all of its pixels once a scan, and a progressive file may repeat a scan for as
    // long as its bytes last. Progressive files as encoders make them have up to about ten scans; an
    // alpha image of more fails the reader.
    static constexpr std::uint32_t kMostScans = 64;
    // Frame margins take the client area from a window of the size that its host gave it, and a negative
    // one moves the client area off its window. The console's window of 1,024 by 743 holds its pages,
    // which need a client area of 988 by 653, and a help button that needs 994 by 704: its sides may give
    // up 30 pixels between them. The caption, the top margin, may be 64 high, which with the bottom's 7
    // leaves the pages whole; a caption of more than 35 hides part of the help button. The product's
    // skin uses 4 and a caption of 30.
    static constexpr int kGreatestSideMargin = 15;
    static constexpr int kGreatestCaption = 64;
    static constexpr int kGreatestBottomMargin = 7;
    // The left and right insets of a caption's text and the right inset of its buttons; the product's
    // skin uses at most 80.
    static constexpr int kGreatestInset = 256;
    // A caption button is laid out at its image's own size over the window, and takes the clicks there.
    // Neither side of a caption button's image may exceed the greatest caption, so that three buttons at
    // the greatest inset keep to the top right of the console's window, and under a caption of 0 cover at
    // most 64 rows of its client area. The product's skin has buttons of 18 by 18.
    static constexpr std::uint32_t kLongestCaptionButtonSide = kGreatestCaption;

private:
    ImageSlot ReadBitmap(std::uint32_t longestSide);
    // Takes an image of these sides, at this charge a pixel, from what the load may still make.
    bool TakePixels(std::uint64_t width, std::uint64_t height, std::uint64_t bytesAPixel);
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
