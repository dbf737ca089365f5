#include <gtest/gtest.h>

#include "skin/frames/menu_item.h"
#include "skin/paint/blit.h"
#include "skin/paint/canvas.h"
#include "skin/paint/gdi_backend.h"
#include "skin/paint/selectors.h"

namespace vantrel::skin {
namespace {

constexpr COLORREF kGround = RGB(200, 200, 200);
constexpr COLORREF kEdge = RGB(1, 2, 3);
constexpr COLORREF kCentre = RGB(4, 5, 6);
constexpr RECT kArea{0, 0, 60, 20};

class Paint : public testing::Test {
protected:
    Paint() { ui::FillSolid(dc_, kArea, kGround); }

    // Three by three: the key colour at the top left, and a centre inside the edge.
    ImageSlot Tile() {
        const std::array<std::uint8_t, 12> rows{1, 1, 1, 0, 1, 2, 1, 0, 0, 1, 1, 0};
        const DibImage image{
            3, 3, false, 8, {0xFF0000, 0x010203, 0x040506}, rows.size(), std::as_bytes(std::span(rows))};
        return {backend_.MakeBitmap(image), 3, 3};
    }

    GdiBackend backend_;
    ui::CompatibleDC unseen_{nullptr};
    OffscreenCanvas canvas_{unseen_, kArea, false};
    HDC dc_ = canvas_.GetMemDC();
};

TEST_F(Paint, TheBlitsDifferInKeyAndCentre) {
    DrawNineGridTransparent(dc_, Tile(), {0, 0, 10, 10}, kDefaultKeyColour, 1);
    DrawBorderTransparent(dc_, Tile(), {10, 0, 20, 10}, kDefaultKeyColour, 1);
    DrawNineGrid(dc_, Tile(), {20, 0, 30, 10}, 1);
    StretchInterior(dc_, Tile(), {30, 0, 40, 10}, 1);
    DrawNineGrid(dc_, {}, {40, 0, 50, 10}, 1);
    const std::array<COLORREF, 3> expected[] = {{kGround, kEdge, kCentre},
                                                {kGround, kEdge, kGround},
                                                {kDefaultKeyColour, kEdge, kCentre},
                                                {kCentre, kCentre, kCentre},
                                                {kGround, kGround, kGround}};
    for (int x = 0; const auto& colours : expected) {
        EXPECT_EQ((std::array{canvas_.PixelAt(x, 0), canvas_.PixelAt(x + 9, 5), canvas_.PixelAt(x + 1, 8)}),
                  colours)
            << x;
        x += 10;
    }
}

TEST_F(Paint, AMemoryDcKeepsTheTargetsCoordinatesAndStaysInItsRectangle) {
    {
        const MemoryDC memory(dc_, {10, 5, 20, 15});
        ui::FillSolid(memory, {0, 0, 12, 20}, kEdge);
        EXPECT_EQ(canvas_.PixelAt(10, 5), kGround);
    }
    canvas_.ReplaceColour(kEdge, kCentre);
    EXPECT_EQ(canvas_.PixelAt(11, 14), kCentre);
    EXPECT_EQ(canvas_.PixelAt(12, 14), kGround);
    EXPECT_EQ(canvas_.PixelAt(9, 5), kGround);
}

TEST_F(Paint, SelectorsGiveTheDeviceContextBack) {
    const auto state = [this] {
        return std::tuple(GetCurrentObject(dc_, OBJ_FONT), GetCurrentObject(dc_, OBJ_BRUSH),
                          GetTextColor(dc_));
    };
    const auto before = state();
    {
        StockObjectSelector stock(dc_, ANSI_FIXED_FONT, kEdge);
        stock.SelectStock(DEFAULT_GUI_FONT);
        stock.SetTextColour(kCentre);
        const BoldFontSelector bold(dc_, true);
        const BrushSelector brush(dc_, BrushSelector::kHollow);
        Rectangle(dc_, 0, 0, 10, 10);
        EXPECT_NE(GetCurrentObject(dc_, OBJ_FONT), GetStockObject(DEFAULT_GUI_FONT));
    }
    EXPECT_EQ(canvas_.PixelAt(5, 5), kGround);
    EXPECT_EQ(state(), before);
}

TEST_F(Paint, AnOpenMenuBarItemWithoutAnImageHasASteppedShadow) {
    const CSkinMenuItem item(nullptr, 0, true);
    const auto percentAt = [this](int column, int y) {
        const int face = GetRValue(GetSysColor(COLOR_3DFACE));
        return (GetRValue(canvas_.PixelAt(kArea.right - 1 - column, y)) * 100 + face - 1) / face;
    };
    item.Draw(dc_, kArea, ODS_SELECTED, true);
    EXPECT_EQ(
        (std::array{percentAt(3, 3), percentAt(3, 4), percentAt(3, 5), percentAt(3, 6), percentAt(3, 7)}),
        (std::array{100, 93, 88, 83, 78}));
    EXPECT_EQ((std::array{percentAt(0, 5), percentAt(0, 6), percentAt(1, 5), percentAt(1, 6)}),
              (std::array{100, 93, 93, 88}));
    item.Draw(dc_, kArea, ODS_HOTLIGHT, true);
    EXPECT_EQ(percentAt(3, 7), 100);
    EXPECT_EQ(canvas_.PixelAt(0, 0), GetSysColor(COLOR_HIGHLIGHT));
}

}  // namespace
}  // namespace vantrel::skin
