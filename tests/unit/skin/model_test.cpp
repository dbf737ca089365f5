#include <gtest/gtest.h>

#include <functional>

#include "common/wire.h"
#include "skin/model/caption.h"
#include "skin/model/caption_tip_texts.h"
#include "skin/model/skin_manager.h"
#include "skin/model/skin_reader.h"
#include "skin/model/skin_rules.h"
#include "tests/unit/support/skin_backend.h"

namespace vantrel::skin {
namespace {

constexpr size_t kEmptyArchiveSize = 3632;

// Two rows of one pixel, and then bytes that are not the bitmap's.
Bytes Bitmap(std::uint16_t bitCount, std::uint32_t storedColours, std::uint32_t statedColours) {
    ByteBuffer file;
    file.AppendText("BM").AppendZeros(8).AppendU32Le(54 + 4 * storedColours);
    file.AppendU32Le(40).AppendU32Le(1).AppendU32Le(2).AppendU16Le(1).AppendU16Le(bitCount);
    file.AppendZeros(16).AppendU32Le(statedColours).AppendZeros(4);
    for (std::uint32_t i = 0; i < storedColours; ++i) {
        file.AppendU32Le(i + 1);
    }
    return file.AppendText("12345678 and more").Release();
}

TEST(ReadDib, FindsThePixelsAndSizesTheColourTable) {
    const struct {
        std::uint16_t bitCount;
        std::uint32_t stored;
        std::uint32_t stated;
        size_t entries;
        std::uint32_t last;
    } cases[] = {{24, 0, 0, 0, 0},    {24, 3, 3, 0, 0}, {8, 256, 0, 256, 256},
                 {8, 20, 16, 16, 16}, {4, 2, 0, 16, 0}, {1, 4, 4, 2, 2}};
    for (const auto& [bitCount, stored, stated, entries, last] : cases) {
        SCOPED_TRACE(testing::Message() << bitCount << " bits, " << stored << " colours");
        const Bytes file = Bitmap(bitCount, stored, stated);
        const DibRecord record = ReadDib(file);
        ASSERT_TRUE(record.image);
        EXPECT_EQ(record.size, 54 + 4 * stored + 8);
        EXPECT_EQ(AsText(record.image->pixels), "12345678");
        ASSERT_EQ(record.image->colourTable.size(), entries);
        EXPECT_EQ(entries == 0 ? 0 : record.image->colourTable.back(), last);
    }
}

// A bitmap with these sides that states how many pixel bytes it has, followed by 64 KiB that are not its own.
Bytes SizedBitmap(std::int32_t width, std::int32_t height, std::uint32_t statedPixelBytes, size_t stored,
                  std::uint32_t compression = 0) {
    ByteBuffer file;
    file.AppendText("BM").AppendZeros(8).AppendU32Le(54);
    file.AppendU32Le(40).AppendU32Le(width).AppendU32Le(height).AppendU16Le(1).AppendU16Le(24);
    file.AppendU32Le(compression).AppendU32Le(statedPixelBytes).AppendZeros(16);
    return file.AppendZeros(stored + 64 * 1024).Release();
}

TEST(ReadDib, RefusesASectionLargerThanTheRecordStores) {
    const struct {
        const char* name;
        std::int32_t width;
        std::int32_t height;
        std::uint32_t stated;
        size_t stored;
        bool made;
    } cases[] = {
        {"no count: the rows", 1, 2, 0, 8, true},
        {"the rows exactly", 1, 2, 8, 8, true},
        {"more than the rows", 1, 2, 9, 9, true},
        {"a byte short", 1, 2, 7, 7, false},
        {"huge sides and four bytes", 4096, 4096, 4, 4, false},
        {"sides whose rows the archive holds, and one byte", 64, 64, 1, 1, false},
    };
    for (const auto& [name, width, height, stated, stored, made] : cases) {
        SCOPED_TRACE(name);
        const DibRecord record = ReadDib(SizedBitmap(width, height, stated, stored));
        EXPECT_EQ(record.size, 54 + stored) << "the archive goes on after the record in every case";
        ASSERT_EQ(record.image.has_value(), made);
        if (made) {
            EXPECT_EQ(record.image->sectionSize, 8U);
            EXPECT_EQ(record.image->pixels.size(), 8U);
        }
    }
}

// An archive whose fixed elements have no images, and then `count` extra buttons with `bitmap` five times.
Bytes WithButtons(std::int32_t count, const Bytes& bitmap) {
    constexpr std::uint32_t kButtonKind = 1;
    ByteBuffer archive;
    archive.AppendZeros(kEmptyArchiveSize - 4).AppendU32Le(count);
    for (std::int32_t id = 0; id < count; ++id) {
        archive.AppendU32Le(id).AppendU32Le(kButtonKind);
        for (int image = 0; image < 5; ++image) {
            archive.AppendZeros(4).AppendU32Le(1).Append(bitmap);
        }
        archive.AppendZeros(6 * 4 + 1);
    }
    return archive.Release();
}

TEST(SkinManager, ShowsOneRefusalALoadAndMakesABoundedNumberOfBitmaps) {
    constexpr size_t kMost = SkinReader::kMostBitmaps;
    const Bytes good = ToBytes(ByteSpan(SizedBitmap(1, 1, 0, 4)).first(58));
    const Bytes compressed = ToBytes(ByteSpan(SizedBitmap(1, 1, 0, 4, 1)).first(58));
    const struct {
        const char* name;
        std::int32_t buttons;
        const Bytes& bitmap;
        size_t made;
        size_t shown;
        size_t logged;
    } cases[] = {
        {"20,000 bad bitmaps", 4000, compressed, 0, 1, 19'999},
        {"20,000 good ones", 4000, good, kMost, 1, 20'000 - kMost - 1},
        {"as many as may be made", kMost / 5, good, kMost / 5 * 5, 0, 0},
    };
    for (const auto& [name, buttons, bitmap, made, shown, logged] : cases) {
        SCOPED_TRACE(name);
        SkinManager manager;
        test::RecordingSkinBackend backend;
        ASSERT_TRUE(manager.Serialize(WithButtons(buttons, bitmap), backend));
        size_t present = 0;
        for (std::int32_t id = 0; id < buttons; ++id) {
            const auto element = manager.FindExtraElement(static_cast<std::uint32_t>(id), WK_BUTTON);
            ASSERT_TRUE(element);
            for (const ImageSlot& image : dynamic_cast<const ButtonElement&>(*element).StateImages) {
                present += image.native ? 1 : 0;
            }
        }
        EXPECT_EQ(present, made);
        EXPECT_EQ(backend.messages, std::vector<std::wstring>(shown, L"ReadSection error"));
        EXPECT_EQ(backend.logged.size(), logged);
    }
}

// A 1-bit bitmap of these sides with all its rows, which a drawn or decoded copy takes four bytes a pixel
// for.
Bytes OneBitBitmap(std::int32_t width, std::int32_t height) {
    const size_t rows = static_cast<size_t>((width + 31) / 32 * 4) * static_cast<size_t>(height);
    ByteBuffer file;
    file.AppendText("BM").AppendZeros(8).AppendU32Le(62);
    file.AppendU32Le(40).AppendU32Le(width).AppendU32Le(height).AppendU16Le(1).AppendU16Le(1);
    file.AppendZeros(24).AppendZeros(8);
    return file.AppendZeros(rows).Release();
}

TEST(SkinManager, RefusesALoadWhoseImagesWouldTakeMoreThanTheBudget) {
    constexpr std::int32_t kWidth = 1024;
    // The most rows that five bitmaps a button may have, over all buttons.
    const auto most = [](std::int32_t buttons) {
        return static_cast<std::int32_t>(SkinReader::kMostPixelBytes /
                                         (SkinReader::kBitmapBytesAPixel * kWidth * 5 * buttons));
    };
    const struct {
        const char* name;
        std::int32_t buttons;
        std::int32_t height;
        bool loaded;
    } cases[] = {
        {"one button at the budget", 1, most(1), true},
        {"one button a row over it", 1, most(1) + 1, false},
        {"two buttons at it", 2, most(2), true},
        {"two buttons a row over it", 2, most(2) + 1, false},
    };
    for (const auto& [name, buttons, height, loaded] : cases) {
        SCOPED_TRACE(name);
        SkinManager manager;
        test::RecordingSkinBackend backend;
        EXPECT_EQ(manager.Serialize(WithButtons(buttons, OneBitBitmap(kWidth, height)), backend), loaded);
        EXPECT_EQ(backend.messages, std::vector<std::wstring>(loaded ? 0 : 1, L"ReadSection error"));
        EXPECT_EQ(manager.FindExtraElement(0, WK_BUTTON) != nullptr, loaded);
    }
}

// The empty archive with the dialog's left margin or its title's right inset at `value`.
Bytes WithDialogDistance(size_t offset, std::int32_t value) {
    Bytes archive(kEmptyArchiveSize);
    ByteBuffer field;
    field.AppendU32Le(static_cast<std::uint32_t>(value));
    std::ranges::copy(field.Release(), archive.begin() + static_cast<std::ptrdiff_t>(offset));
    return archive;
}

TEST(SkinManager, RefusesDistancesBeyondWhatAScreenCanShow) {
    // A byte, which the combo box's colours follow; the cases write its value's other bytes over them.
    constexpr size_t kComboItemHeight = 218;
    constexpr size_t kLeftMargin = 1467;
    constexpr size_t kTopMargin = 1471;
    constexpr size_t kBottomMargin = 1479;
    constexpr size_t kTitleTop = 1484;
    constexpr size_t kTitleRight = 1493;
    constexpr int kSide = SkinReader::kGreatestSideMargin;
    constexpr int kCaption = SkinReader::kGreatestCaption;
    constexpr int kBottom = SkinReader::kGreatestBottomMargin;
    constexpr int kInset = SkinReader::kGreatestInset;
    constexpr int kItem = SkinReader::kGreatestItemHeight;
    // The empty archive's caption is 0 high, which is as far as its title may start.
    const struct {
        size_t offset;
        std::int32_t value;
        bool loaded;
    } cases[] = {
        {kLeftMargin, kSide, true},
        {kLeftMargin, kSide + 1, false},
        {kLeftMargin, -1, false},
        {kLeftMargin, kInset, false},
        {kTopMargin, kCaption, true},
        {kTopMargin, kCaption + 1, false},
        {kBottomMargin, kBottom, true},
        {kBottomMargin, kBottom + 1, false},
        {kTitleTop, 0, true},
        {kTitleTop, 1, false},
        {kTitleTop, -1, false},
        {kTitleRight, kInset, true},
        {kTitleRight, kInset + 1, false},
        {kTitleRight, -1, false},
        {kTitleRight, INT32_MIN, false},
        {kComboItemHeight, kItem, true},
        {kComboItemHeight, kItem + 1, false},
        {kComboItemHeight, 255, false},
    };
    for (const auto& [offset, value, loaded] : cases) {
        SCOPED_TRACE(testing::Message() << offset << ": " << value);
        SkinManager manager;
        test::RecordingSkinBackend backend;
        EXPECT_EQ(manager.Serialize(WithDialogDistance(offset, value), backend), loaded);
        EXPECT_EQ(backend.messages, std::vector<std::wstring>(loaded ? 0 : 1, L"解压数据失败"));
        const DialogElement& dialog = manager.GetElement<DialogElement>(WK_DIALOG);
        const int read = offset == kComboItemHeight
                             ? manager.GetElement<ComboBoxElement>(WK_COMBOBOX).ItemHeight
                         : offset == kLeftMargin   ? dialog.FrameMargins.left
                         : offset == kTopMargin    ? dialog.FrameMargins.top
                         : offset == kBottomMargin ? dialog.FrameMargins.bottom
                         : offset == kTitleTop     ? dialog.CaptionTextTop
                                                   : dialog.CaptionTextRight;
        EXPECT_EQ(read, loaded ? value : 0);
    }
}

// A PNG header that states these sides; the reader decodes nothing itself.
Bytes PngStating(std::uint32_t width, std::uint32_t height) {
    ByteBuffer file;
    file.Append(AsBytes(std::string_view("\x89PNG\r\n\x1a\n", 8))).AppendU32(13).AppendText("IHDR");
    return file.AppendU32(width).AppendU32(height).AppendZeros(5).Release();
}

// The dialog's images are the four caption sets, interleaved, and then the frame and the inactive frame.
constexpr size_t kCaptionImages = 4 * kStateCount;
constexpr size_t kFrameImage = kCaptionImages;

// The empty archive with the dialog in this image mode and these files as its images from `first` on:
// alpha images from mode 2 on, bitmaps below it.
Bytes WithDialogImages(std::uint8_t mode, const std::vector<Bytes>& images, size_t first = 0) {
    constexpr size_t kImageMode = 1505;
    constexpr size_t kFirstImage = 1507;
    constexpr size_t kImageRecord = 8;
    const Bytes empty(kEmptyArchiveSize);
    ByteBuffer archive;
    archive.Append(ByteSpan(empty).first(kImageMode)).AppendU8(mode).AppendZeros(1);
    archive.AppendZeros(first * kImageRecord);
    for (const Bytes& image : images) {
        const bool alpha = mode >= 2;
        archive.AppendU32Le(0)
            .AppendU32Le(alpha ? static_cast<std::uint32_t>(image.size()) : 1)
            .Append(image);
    }
    const size_t after = kFirstImage + (first + images.size()) * kImageRecord;
    return archive.Append(ByteSpan(empty).subspan(after)).Release();
}

Bytes WithAlphaDialog(const std::vector<Bytes>& images, size_t first = 0) {
    return WithDialogImages(2, images, first);
}

TEST(SkinManager, ChargesAnAlphaImageWhatItsDecodedCopiesTake) {
    constexpr std::uint32_t kWidth = 1024;
    // The most rows that `count` alpha images of kWidth may have together.
    const auto most = [](std::uint32_t count) {
        return static_cast<std::uint32_t>(SkinReader::kMostPixelBytes /
                                          (SkinReader::kAlphaImageBytesAPixel * kWidth * count));
    };
    const struct {
        const char* name;
        std::uint32_t count;
        std::uint32_t height;
        bool loaded;
    } cases[] = {
        {"one image at the budget", 1, most(1), true},
        {"one image a row over it", 1, most(1) + 1, false},
        {"two images at it", 2, most(2), true},
        {"two images a row over it", 2, most(2) + 1, false},
        {"what a bitmap may take at four bytes a pixel", 1, most(1) * 4, false},
    };
    for (const auto& [name, count, height, loaded] : cases) {
        SCOPED_TRACE(name);
        SkinManager manager;
        test::RecordingSkinBackend backend;
        // The frames, whose images are stretched to their windows, and so have no bound of their own.
        const std::vector<Bytes> images(count, PngStating(kWidth, height));
        EXPECT_EQ(manager.Serialize(WithAlphaDialog(images, kFrameImage), backend), loaded);
        EXPECT_EQ(backend.messages, std::vector<std::wstring>(loaded ? 0 : 1, L"ReadSection error"));
        EXPECT_EQ(manager.IsAlphaSkin(), loaded);
    }
}

TEST(SkinManager, RefusesCaptionButtonsLargerThanTheGreatestCaption) {
    constexpr std::int32_t kLongest = SkinReader::kLongestCaptionButtonSide;
    // Image 1 of the four interleaved sets follows image 0 of each.
    constexpr size_t kHotMinimise = size_t{4} * kStateHot + size_t{DialogElement::kMinimise};
    const struct {
        const char* name;
        std::uint8_t mode;
        size_t image;
        std::int32_t width;
        std::int32_t height;
        bool loaded;
    } cases[] = {
        {"a bitmap close button at the bound", 0, 0, kLongest, kLongest, true},
        {"one a pixel wider", 0, 0, kLongest + 1, 1, false},
        {"one a pixel higher", 0, 0, 1, kLongest + 1, false},
        {"one as large as the console's window", 0, 0, 1024, 743, false},
        {"a hot minimise bitmap a pixel wider", 0, kHotMinimise, kLongest + 1, kLongest, false},
        {"a frame bitmap as large as the window", 0, kFrameImage, 1024, 743, true},
        {"an alpha close button at the bound", 2, 0, kLongest, kLongest, true},
        {"one a pixel wider", 2, 0, kLongest + 1, kLongest, false},
        {"one a pixel higher", 2, 0, kLongest, kLongest + 1, false},
        {"one as large as the console's window", 2, 0, 1024, 743, false},
        {"a hot minimise alpha image a pixel higher", 2, kHotMinimise, kLongest, kLongest + 1, false},
        {"an alpha frame as large as the window", 2, kFrameImage, 1024, 743, true},
    };
    for (const auto& [name, mode, image, width, height, loaded] : cases) {
        SCOPED_TRACE(testing::Message() << name << " in image mode " << int{mode});
        const Bytes file =
            mode >= 2 ? PngStating(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height))
                      : OneBitBitmap(width, height);
        SkinManager manager;
        test::RecordingSkinBackend backend;
        EXPECT_EQ(manager.Serialize(WithDialogImages(mode, {file}, image), backend), loaded);
        EXPECT_EQ(backend.messages, std::vector<std::wstring>(loaded ? 0 : 1, L"ReadSection error"));
        const DialogElement& dialog = manager.GetElement<DialogElement>(WK_DIALOG);
        EXPECT_EQ(dialog.ImageMode, loaded ? mode : 0);
        if (loaded && mode < 2 && image == 0) {
            EXPECT_EQ(dialog.bitmaps.CaptionSets[DialogElement::kClose][kStateNormal].width, width);
        }
    }
}

// The empty archive with a bitmap in place of the absent image at `offset`.
Bytes WithBitmapAt(size_t offset, const Bytes& bitmap) {
    constexpr size_t kImageRecord = 8;
    const Bytes empty(kEmptyArchiveSize);
    ByteBuffer archive;
    archive.Append(ByteSpan(empty).first(offset)).AppendU32Le(0).AppendU32Le(1).Append(bitmap);
    return archive.Append(ByteSpan(empty).subspan(offset + kImageRecord)).Release();
}

TEST(SkinManager, RefusesControlPartsLaidOutLargerThanTheirBound) {
    constexpr std::int32_t kLongest = SkinReader::kLongestControlPartSide;
    constexpr std::int32_t kScreen = 1024;
    // Where the first image of the element starts in the empty archive, and the place of one image among
    // the element's interleaved sets.
    constexpr size_t kScrollBar = 244;
    constexpr size_t kRadioButton = 996;
    constexpr size_t kCheckBox = 1101;
    constexpr size_t kProgressBar = 1712;
    constexpr size_t kTrackbar = 2246;
    const auto at = [](size_t element, size_t sets, size_t set, StateIndex state) {
        return element + (size_t{state} * sets + set) * 8;
    };
    using Scroll = ScrollBarElement;
    const auto scrollImage = [](const SkinManager& manager, Scroll::Set set, StateIndex state) {
        return manager.GetElement<Scroll>(WK_SCROLLBAR).ScrollBarSets[set][state].width;
    };
    const auto sliderImage = [](const SkinManager& manager, WindowKind kind, size_t set) {
        return manager.GetElement<SliderElement>(kind).SpinSets[set][kStateNormal].width;
    };
    const struct {
        const char* name;
        size_t offset;
        std::int32_t width;
        std::int32_t height;
        bool loaded;
        // The width of the image in the place that the case means, as the loaded skin holds it.
        std::function<int(const SkinManager&)> widthRead;
    } cases[] = {
        {"a vertical track at the bound", at(kScrollBar, 8, 2, kStateNormal), kLongest, 1, true,
         [&](const SkinManager& m) { return scrollImage(m, Scroll::kVerticalTrack, kStateNormal); }},
        {"one a pixel wider", at(kScrollBar, 8, 2, kStateNormal), kLongest + 1, 1, false, {}},
        {"one as wide as a screen", at(kScrollBar, 8, 2, kStateNormal), kScreen, 1, false, {}},
        {"a hot vertical track a pixel wider", at(kScrollBar, 8, 2, kStateHot), kLongest + 1, 1, false, {}},
        {"a vertical track as long as a screen", at(kScrollBar, 8, 2, kStateNormal), 17, kScreen, true,
         [&](const SkinManager& m) { return scrollImage(m, Scroll::kVerticalTrack, kStateNormal); }},
        {"an up arrow at the bound", at(kScrollBar, 8, 6, kStateNormal), kLongest, 1, true,
         [&](const SkinManager& m) { return scrollImage(m, Scroll::kUpArrow, kStateNormal); }},
        {"a disabled up arrow a pixel wider",
         at(kScrollBar, 8, 6, kStateDisabled),
         kLongest + 1,
         1,
         false,
         {}},
        {"a horizontal track as wide as a screen", at(kScrollBar, 8, 3, kStateNormal), kScreen, 1, true,
         [&](const SkinManager& m) { return scrollImage(m, Scroll::kHorizontalTrack, kStateNormal); }},
        {"a vertical thumb as wide as a screen", at(kScrollBar, 8, 0, kStateNormal), kScreen, 1, true,
         [&](const SkinManager& m) { return scrollImage(m, Scroll::kVerticalThumb, kStateNormal); }},
        {"a check mark at the bound", at(kCheckBox, 2, 0, kStateNormal), kLongest, kLongest, true,
         [](const SkinManager& m) {
             return m.GetElement<CheckElement>(WK_CHECKBOX).UncheckedImages[0].width;
         }},
        {"one a pixel wider", at(kCheckBox, 2, 0, kStateNormal), kLongest + 1, 1, false, {}},
        {"a radio mark a pixel higher", at(kRadioButton, 2, 0, kStateNormal), 1, kLongest + 1, false, {}},
        {"a pressed radio mark a pixel wider",
         at(kRadioButton, 2, 0, kStatePressed),
         kLongest + 1,
         1,
         false,
         {}},
        {"a checked mark as wide as a screen", at(kCheckBox, 2, 1, kStateNormal), kScreen, 1, true,
         [](const SkinManager& m) { return m.GetElement<CheckElement>(WK_CHECKBOX).CheckedImages[0].width; }},
        {"a horizontal thumb at the bound", at(kTrackbar, 4, 2, kStateNormal), kLongest, kScreen, true,
         [&](const SkinManager& m) { return sliderImage(m, WK_TRACKBAR, 2); }},
        {"one a pixel wider", at(kTrackbar, 4, 2, kStateNormal), kLongest + 1, 1, false, {}},
        {"a vertical thumb a pixel higher", at(kTrackbar, 4, 3, kStateNormal), 1, kLongest + 1, false, {}},
        {"a vertical thumb as wide as a screen", at(kTrackbar, 4, 3, kStateNormal), kScreen, kLongest, true,
         [&](const SkinManager& m) { return sliderImage(m, WK_TRACKBAR, 3); }},
        {"a horizontal channel as wide as a screen", at(kTrackbar, 4, 0, kStateNormal), kScreen, 1, true,
         [&](const SkinManager& m) { return sliderImage(m, WK_TRACKBAR, 0); }},
        {"a progress bar's filling as wide as a screen", at(kProgressBar, 4, 2, kStateNormal), kScreen, 1,
         true, [&](const SkinManager& m) { return sliderImage(m, WK_PROGRESS, 2); }},
    };
    for (const auto& [name, offset, width, height, loaded, widthRead] : cases) {
        SCOPED_TRACE(name);
        SkinManager manager;
        test::RecordingSkinBackend backend;
        EXPECT_EQ(manager.Serialize(WithBitmapAt(offset, OneBitBitmap(width, height)), backend), loaded);
        EXPECT_EQ(backend.messages, std::vector<std::wstring>(loaded ? 0 : 1, L"ReadSection error"));
        if (loaded) {
            EXPECT_EQ(widthRead(manager), width) << "the image is in another place than the case means";
        }
    }
}

// A progressive JPEG of 8 by 8 whose frame is followed by `scans` copies of one scan, and its end.
Bytes JpegOfScans(std::uint32_t scans) {
    ByteBuffer file;
    file.AppendU16(0xFFD8).AppendU16(0xFFC2).AppendU16(11).AppendU8(8).AppendU16(8).AppendU16(8);
    file.AppendU8(1).AppendU8(1).AppendU8(0x11).AppendU8(0);
    for (std::uint32_t scan = 0; scan < scans; ++scan) {
        file.AppendU16(0xFFDA).AppendU16(8).AppendU8(1).AppendU8(1).AppendU8(0).AppendU8(1).AppendU8(63);
        file.AppendU8(0).AppendU8(0x5A);
    }
    return file.AppendU16(0xFFD9).Release();
}

TEST(SkinManager, RefusesAJpegOfMoreScansThanTheBound) {
    const struct {
        const char* name;
        std::uint32_t scans;
        bool loaded;
    } cases[] = {
        {"as many scans as may be", SkinReader::kMostScans, true},
        {"one more", SkinReader::kMostScans + 1, false},
    };
    for (const auto& [name, scans, loaded] : cases) {
        SCOPED_TRACE(name);
        SkinManager manager;
        test::RecordingSkinBackend backend;
        EXPECT_EQ(manager.Serialize(WithAlphaDialog({JpegOfScans(scans)}), backend), loaded);
        EXPECT_EQ(backend.messages, std::vector<std::wstring>(loaded ? 0 : 1, L"ReadSection error"));
        EXPECT_EQ(manager.IsAlphaSkin(), loaded);
    }
}

// The empty archive that states `stated` extra elements and holds `held` scroll bars without images.
Bytes WithScrollBars(std::int32_t stated, std::int32_t held) {
    constexpr std::uint32_t kScrollBarKind = 4;
    constexpr size_t kScrollBarImages = 8 * 5 + 2;
    ByteBuffer archive;
    archive.AppendZeros(kEmptyArchiveSize - 4).AppendU32Le(static_cast<std::uint32_t>(stated));
    for (std::int32_t id = 0; id < held; ++id) {
        archive.AppendU32Le(static_cast<std::uint32_t>(id)).AppendU32Le(kScrollBarKind);
        archive.AppendZeros(kScrollBarImages * 8 + 6 * 4 + 1);
    }
    return archive.Release();
}

TEST(SkinManager, RefusesASkinThatStatesMoreExtraElementsThanTheBound) {
    constexpr std::int32_t kMost = SkinManager::kMostExtraElements;
    const struct {
        const char* name;
        std::int32_t stated;
        std::int32_t held;
        bool loaded;
    } cases[] = {
        {"as many as may be", kMost, kMost, true},
        {"one more", kMost + 1, kMost + 1, false},
        {"one more stated than the bound, none held", kMost + 1, 0, false},
        {"the most a count can state", INT32_MAX, kMost, false},
    };
    for (const auto& [name, stated, held, loaded] : cases) {
        SCOPED_TRACE(name);
        SkinManager manager;
        test::RecordingSkinBackend backend;
        EXPECT_EQ(manager.Serialize(WithScrollBars(stated, held), backend), loaded);
        EXPECT_EQ(backend.messages, std::vector<std::wstring>(loaded ? 0 : 1, L"解压数据失败"));
        EXPECT_EQ(manager.FindExtraElement(kMost - 1, WK_SCROLLBAR) != nullptr, loaded);
    }
}

TEST(SkinManager, ShowsOneMessageALoadWhateverWentWrong) {
    const Bytes compressed = ToBytes(ByteSpan(SizedBitmap(1, 1, 0, 4, 1)).first(58));
    const Bytes archive = WithButtons(1, compressed);
    SkinManager manager;
    test::RecordingSkinBackend backend;
    EXPECT_FALSE(manager.Serialize(ByteSpan(archive).first(archive.size() - 3), backend));
    EXPECT_EQ(backend.messages, std::vector<std::wstring>{L"ReadSection error"});
    ASSERT_FALSE(backend.logged.empty());
    EXPECT_EQ(backend.logged.back(), L"解压数据失败");
}

TEST(SkinManager, KeepsItsSkinWhenAnArchiveEndsEarly) {
    SkinManager manager;
    test::RecordingSkinBackend backend;
    ASSERT_FALSE(manager.Serialize(Bytes(kEmptyArchiveSize - 1), backend));
    EXPECT_EQ(manager.GetElement<ButtonElement>(WK_BUTTON).Margin, 5);
    ASSERT_TRUE(manager.Serialize(Bytes(kEmptyArchiveSize), backend));
    EXPECT_EQ(manager.GetElement<ButtonElement>(WK_BUTTON).Margin, 0);
}

TEST(NineGrid, LeavesOutPiecesThatHaveNoRoom) {
    const NineGrid grid{{2, 3, 4, 5}};
    const auto pieces = grid.Pieces(10, 12, {100, 200, 50, 60});
    ASSERT_EQ(pieces.size(), 9U);
    EXPECT_EQ(pieces[6].to, (Box{146, 255, 4, 5}));
    EXPECT_EQ(pieces[6].from, (Box{6, 7, 4, 5}));
    EXPECT_EQ(pieces[8].to, (Box{102, 203, 44, 52}));
    EXPECT_EQ(pieces[8].from, (Box{2, 3, 4, 4}));

    EXPECT_EQ(grid.Pieces(10, 12, {0, 0, 6, 60}).size(), 6U) << "no middle column in the target";
    EXPECT_EQ(grid.Pieces(6, 8, {0, 0, 50, 60}).size(), 4U) << "only corners in the image";
    EXPECT_EQ(grid.Pieces(1, 1, {0, 0, 50, 60}).size(), 0U) << "margins beyond the image";
}

TEST(Colour, ConvertsAndAdjusts) {
    EXPECT_EQ(RgbToHsl(0x0000FF), (Hsl{255, 127, 255}));
    EXPECT_EQ(RgbToHsl(0xFF0000), (Hsl{170, 127, 255}));
    EXPECT_EQ(RgbToHsl(0x808080), (Hsl{0, 128, 0}));
    EXPECT_EQ(AdjustColour(0x808080, 0, 0), 0x808080U);
    EXPECT_EQ(AdjustColour(0x808080, 50, 0), 0xBFBFBFU);
    EXPECT_EQ(AdjustColour(0x00FF00, -50, -100), 0x3F3F3FU);
    const Colour back = AdjustColour(0xC56A31, 0, 0);
    for (const int shift : {0, 8, 16}) {
        EXPECT_NEAR((back >> shift) & 0xFF, (0xC56A31 >> shift) & 0xFF, 3);
    }
}

TEST(SkinRules, ClassifyByPrefixAndButtonStyle) {
    const struct {
        const wchar_t* className;
        std::uint32_t style;
        WindowKind kind;
    } cases[] = {
        {L"Button", 0x0001, WK_BUTTON},    {L"Button", 0x0006, WK_CHECKBOX},
        {L"Button", 0x1003, WK_BUTTON},    {L"Button", 0x0009, WK_RADIOBOX},
        {L"Button", 0x0007, WK_GROUPBOX},  {L"Button", 0x000B, WK_NONE},
        {L"ButtonEx", 0x000B, WK_BUTTON},  {L"button", 0, WK_NONE},
        {L"ComboBoxEx32", 0, WK_COMBOBOX}, {L"RichEdit20W", 0, WK_NONE},
        {L"Afx:400000:b", 0, WK_FRAME},    {L"Afx:400000:8:10011:0:0:1", 0, WK_MINIFRAME},
    };
    for (const auto& [className, style, kind] : cases) {
        EXPECT_EQ(Classify(className, style), kind) << className << ' ' << style;
    }
}

TEST(SkinRules, SpareOddStaticsUntilAskedAndReservedIdsAlways) {
    SkinRules rules;
    EXPECT_TRUE(rules.ShouldSkin(WK_STATIC, 2, 1));
    EXPECT_TRUE(rules.ShouldSkin(WK_SCROLLBAR, 1, 1));
    EXPECT_FALSE(rules.ShouldSkin(WK_STATIC, 1, 1));
    EXPECT_FALSE(rules.ShouldSkin(WK_TAB, 1, 1));
    rules.SkinOwnerDrawFlag = 1;
    EXPECT_TRUE(rules.ShouldSkin(WK_STATIC, 1, 65246));
    EXPECT_FALSE(rules.ShouldSkin(WK_STATIC, 1, 65245));
    EXPECT_FALSE(rules.ShouldSkin(WK_NONE, 0, 1));
}

TEST(Caption, ATitleThatIsTooLongEndsInTwoDots) {
    const std::wstring title(30, L'x');
    EXPECT_EQ(FitCaption(title, 30), title);
    EXPECT_EQ(FitCaption(title, 21), title.substr(0, 18) + L"..");
    EXPECT_EQ(FitCaption(title, 3), L"..");
    EXPECT_EQ(FitCaption(title, 1), L"");
}

TEST(Caption, ButtonsWithoutImagesCloseUpFromTheRight) {
    const auto buttons = LayoutCaptionButtons(DialogElement(), {.minimise = true, .close = true}, 100, 4);
    EXPECT_EQ(ButtonAt(buttons, 84, 4), CaptionButton::Close);
    EXPECT_EQ(ButtonAt(buttons, 83, 4), std::nullopt);
    EXPECT_EQ(ButtonAt(buttons, 81, 19), CaptionButton::Minimise);
    EXPECT_EQ(ButtonAt(buttons, 81, 20), std::nullopt);
}

TEST(Caption, TipsFollowLanguageAndSublanguage) {
    EXPECT_STREQ(GetCaptionTipTexts(0x0804).close, L"关闭");
    EXPECT_STREQ(GetCaptionTipTexts(0x0404).close, L"關閉");
    EXPECT_STREQ(GetCaptionTipTexts(0x0C07).close, L"Ende");
    EXPECT_STREQ(GetCaptionTipTexts(0x0437).close, L"close");
}

}  // namespace
}  // namespace vantrel::skin
