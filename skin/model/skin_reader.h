// The records that element payloads are made of, read from a skin archive. Like a WireReader it fails for
// good at the end of the data, so an element reads all its fields and the loader asks once.
#pragma once

#include <cstdint>
#include <string>

#include "common/wire.h"
#include "skin/model/image.h"

namespace vantrel::skin {

class SkinBackend;

// The longest width and height that an image may have; past either it fails the reader.
struct SideBounds {
    std::uint32_t width = UINT32_MAX;
    std::uint32_t height = UINT32_MAX;

    static constexpr SideBounds Square(std::uint32_t side) { return {side, side}; }
};

class SkinReader : public WireReader {
public:
    SkinReader(ByteSpan archive, SkinBackend& backend) : WireReader(archive), backend_(backend) {}

    // An absent image is the placeholder. A refused one is reported to the user and comes out empty.
    ImageSlot ReadImageRecord() { return ReadStateImage({}); }
    // An absent image is `fallback`, unless that is empty too. An image wider or higher than `bounds`
    // fails the reader.
    ImageSlot ReadStateImage(const ImageSlot& fallback, SideBounds bounds = {});
    AlphaImage ReadGdiPlusImage(const AlphaImage& fallback = {}, SideBounds bounds = {});

    std::string ReadFaceName();
    // A distance in pixels from 0 to `greatest`; one outside fails the reader.
    int ReadDistance(int greatest);
    // The same stored in one byte.
    int ReadByteDistance(int greatest);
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
    // Some parts of controls are laid out at a side of their images: the scroll bars take their thickness
    // from the width of the vertical track, and the length of their arrows, and again their thickness,
    // from the width of the up arrow; check boxes and radio buttons draw their mark at the size of the
    // unchecked one, over their label; a trackbar's thumb is as long along its channel as its image. Each
    // of those sides is held to 48, a little under three times the product's scroll bars of 17, so that
    // a bar or a mark takes a bounded part of what it belongs to. The product's marks are 13 by 13 and its
    // thumbs 11 long.
    static constexpr std::uint32_t kLongestControlPartSide = 48;
    // A combo box's items, the field that shows the chosen one included, are as high as the skin states.
    // The product's skin leaves the height to the default of 20.
    static constexpr int kGreatestItemHeight = 48;

private:
    ImageSlot ReadBitmap(SideBounds bounds);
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
