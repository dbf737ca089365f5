// The records that element payloads are made of, read from a skin archive. Like a WireReader it fails for
// good at the end of the data, so an element reads all its fields and the loader asks once.
#pragma once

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
    // A distance in pixels, held to what no arithmetic on rectangles can overflow with.
    int ReadDistance();
    Margins ReadMargins();
    // Fails the reader unless the data hold the rectangles that their header counts.
    Bytes ReadRegion(size_t size);

    // Whether the reader failed at a bitmap, which it has then reported itself.
    bool FailedAtBitmap() const { return failedAtBitmap_; }

    // The bitmaps that one reader makes at most; later ones are refused. That is about seven times what
    // the product's skin holds, and two skins of that many, the one in use and the next, stay far below
    // the GDI objects that a process may have.
    static constexpr int kMostBitmaps = 2048;

private:
    ImageSlot ReadBitmap();
    // The user is shown the first refusal; the rest are logged.
    void ReportRefusal(std::wstring_view logged);
    const ImageSlot& Placeholder();

    SkinBackend& backend_;
    ImageSlot placeholder_;
    int bitmapsMade_ = 0;
    bool refusalShown_ = false;
    bool failedAtBitmap_ = false;
};

}  // namespace vantrel::skin
