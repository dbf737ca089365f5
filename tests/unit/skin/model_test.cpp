#include <gtest/gtest.h>

#include "common/wire.h"
#include "skin/model/caption.h"
#include "skin/model/caption_tip_texts.h"
#include "skin/model/skin_manager.h"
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
