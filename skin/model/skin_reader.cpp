/*
 * Reads the parts that skin elements are made of, in the order in which they lie in the archive,
 * and has the backend make the images. Bitmaps and alpha images draw on the same two budgets,
 * imagesMade_ and pixelBytesLeft_, so the limits hold for the skin as a whole. A refused image
 * leads to one of two outcomes: an empty image, after which reading goes on, or a failure of the
 * whole archive through FailAtImage.
 */
#include "skin/model/skin_reader.h"

#include <algorithm>
#include <utility>

#include "skin/model/dib_image.h"
#include "skin/model/image_sides.h"
#include "skin/model/skin_backend.h"

namespace vantrel::skin {
namespace {

constexpr std::wstring_view kBitmapRefused = L"ReadSection error";
constexpr std::wstring_view kTooManyBitmaps = L"ReadSection error: a skin has more images than can be made";
constexpr std::wstring_view kTooManyPixels = L"ReadSection error: an image is larger than a skin may hold";
constexpr std::wstring_view kTooLongASide =
    L"ReadSection error: an image is larger than its place in a window";
constexpr size_t kTagSize = 4;
constexpr size_t kFaceNameSize = 260;
constexpr size_t kRegionHeaderSize = 32;
constexpr size_t kRegionCountOffset = 8;
constexpr size_t kRectangleSize = 16;

}  // namespace

ImageSlot SkinReader::ReadStateImage(const ImageSlot& fallback, SideBounds bounds) {
    Skip(kTagSize);
    // Zero means that no bitmap follows, so nothing more is read for this image.
    if (U32Le() != 0) {
        return ReadBitmap(bounds);
    }
    return fallback.native ? fallback : Placeholder();
}

AlphaImage SkinReader::ReadGdiPlusImage(const AlphaImage& fallback, SideBounds bounds) {
    Skip(kTagSize);
    const ByteSpan file = Take(U32Le());
    if (file.empty()) {
        return fallback;
    }
    // Only a file whose sides are known beforehand is decoded; any other counts as no image.
    const auto sides = ReadImageSides(file);
    if (!sides) {
        return {};
    }
    // Not a failure: the file's bytes are already taken, so the next item can still be read.
    if (imagesMade_ == kMostBitmaps) {
        ReportRefusal(kTooManyBitmaps);
        return {};
    }
    if (sides->width > bounds.width || sides->height > bounds.height) {
        ReportRefusal(kTooLongASide);
        FailAtImage();
        return {};
    }
    // TakePixels comes last because it draws on the budget, which an image refused for its sides
    // or scans must not do.
    if (std::max(sides->width, sides->height) > kLongestAlphaSide || sides->scans > kMostScans ||
        !TakePixels(sides->width, sides->height, kAlphaImageBytesAPixel)) {
        ReportRefusal(kTooManyPixels);
        FailAtImage();
        return {};
    }
    // Counted before decoding, so a file that the backend cannot decode uses up a place too.
    // ReadBitmap counts just the bitmaps that were made.
    ++imagesMade_;
    return backend_.DecodeAlphaImage(file);
}

std::string SkinReader::ReadFaceName() {
    return std::string(FixedText(kFaceNameSize));
}

int SkinReader::ReadDistance(int greatest) {
    const std::int32_t distance = I32Le();
    if (distance < 0 || distance > greatest) {
        Fail();
        // Callers get a usable distance even after a failure and need not check each one.
        return 0;
    }
    return distance;
}

int SkinReader::ReadByteDistance(int greatest) {
    const int distance = U8();
    if (distance > greatest) {
        Fail();
        return 0;
    }
    return distance;
}

Margins SkinReader::ReadMargins() {
    // A braced list is evaluated from left to right, so the four reads follow the archive. As
    // arguments of a function call they could come in any order.
    return {.left = ReadDistance(kGreatestSideMargin),
            .top = ReadDistance(kGreatestCaption),
            .right = ReadDistance(kGreatestSideMargin),
            .bottom = ReadDistance(kGreatestBottomMargin)};
}

Bytes SkinReader::ReadRegion(size_t size) {
    const ByteSpan data = Take(size);
    WireReader header(data);
    header.Skip(kRegionCountOffset);
    // Three rectangles need 32 + 3 * 16 = 80 bytes. In 64 bits the largest count cannot wrap to a
    // small size.
    const std::uint64_t needed = kRegionHeaderSize + std::uint64_t{header.U32Le()} * kRectangleSize;
    // An empty region is accepted. Data shorter than the header fails whatever count was read from
    // it, as needed is at least 32.
    if (!data.empty() && data.size() < needed) {
        Fail();
    }
    return ToBytes(data);
}

ImageSlot SkinReader::ReadBitmap(SideBounds bounds) {
    const DibRecord record = ReadDib(PeekRest());
    // A known size lets reading go on behind a bitmap that cannot be used. Without it the start of
    // the next item is unknown, so the archive fails.
    if (record.size) {
        Skip(*record.size);
    } else {
        FailAtImage();
    }
    if (record.image && imagesMade_ == kMostBitmaps) {
        ReportRefusal(kTooManyBitmaps);
        return {};
    }
    if (record.image && (std::cmp_greater(record.image->width, bounds.width) ||
                         std::cmp_greater(record.image->height, bounds.height))) {
        ReportRefusal(kTooLongASide);
        FailAtImage();
        return {};
    }
    if (record.image && !TakePixels(record.image->width, record.image->height, kBitmapBytesAPixel)) {
        ReportRefusal(kTooManyPixels);
        FailAtImage();
        return {};
    }
    if (auto native = record.image ? backend_.MakeBitmap(*record.image) : nullptr) {
        ++imagesMade_;
        return {std::move(native), record.image->width, record.image->height};
    }
    // Reached when the record holds no usable image or the backend could not make the bitmap.
    ReportRefusal(kBitmapRefused);
    return {};
}

// Takes an image's bytes from the budget, or leaves it untouched and returns false. With 100 bytes
// left, 4 bytes a pixel and a height of 5, the greatest width is 100 / 4 / 5 = 5, which uses up
// all of it; a width of 6 is refused.
bool SkinReader::TakePixels(std::uint64_t width, std::uint64_t height, std::uint64_t bytesAPixel) {
    // Neither side exceeds 2^32, so the product cannot overflow before it is compared.
    if (height != 0 && width > pixelBytesLeft_ / bytesAPixel / height) {
        return false;
    }
    pixelBytesLeft_ -= width * height * bytesAPixel;
    return true;
}

// The flag keeps SkinManager::Serialize from adding a message of its own, so a caller must also
// report the refusal.
void SkinReader::FailAtImage() {
    Fail();
    failedAtBitmap_ = true;
}

void SkinReader::ReportRefusal(std::wstring_view logged) {
    // The first refusal shows the general text whatever the argument; from the second on, the
    // given reason goes to the log.
    if (std::exchange(refusalShown_, true)) {
        backend_.Log(logged);
    } else {
        backend_.ShowMessage(kBitmapRefused);
    }
}

// It has the usual key colour, so that it draws as nothing.
const ImageSlot& SkinReader::Placeholder() {
    // Made at first need and then shared by all images left out. It counts towards neither budget.
    // If the backend returns null, the next call tries again.
    if (!placeholder_.native) {
        constexpr int kSide = ImageSlot::kPlaceholderSide;
        constexpr std::uint32_t kRed = 0xFF0000;
        // Both colours are the same, so the pixel bits do not matter. A row of 10 one-bit pixels
        // is padded to 4 bytes, which makes 40 bytes for the square.
        const DibImage blank{.width = kSide,
                             .height = kSide,
                             .bitCount = 1,
                             .colourTable = {kRed, kRed},
                             .sectionSize = kSide * sizeof(std::uint32_t)};
        placeholder_ = {backend_.MakeBitmap(blank), kSide, kSide};
    }
    return placeholder_;
}

}  // namespace vantrel::skin
