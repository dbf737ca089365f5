#include "skin/paint/blit.h"

#include <optional>
#include <span>

#include "skin/paint/rects.h"
#include "ui/gdi.h"

namespace vantrel::skin {
namespace {

Margins Even(int margin) {
    return {margin, margin, margin, margin};
}

void DrawPieces(HDC dc, const ImageSlot& image, std::span<const GridPiece> pieces,
                std::optional<COLORREF> key) {
    if (dc == nullptr || BitmapOf(image) == nullptr) {
        return;
    }
    const ui::CompatibleDC source(dc);
    const ui::Selection selection(source, BitmapOf(image));
    // The default mode blends the rows that shrinking drops into the ones it keeps.
    const int oldMode = SetStretchBltMode(dc, COLORONCOLOR);
    for (const auto& [to, from] : pieces) {
        if (to.IsEmpty() || from.IsEmpty()) {
            continue;
        }
        if (key) {
            TransparentBlt(dc, to.x, to.y, to.width, to.height, source, from.x, from.y, from.width,
                           from.height, *key);
        } else {
            StretchBlt(dc, to.x, to.y, to.width, to.height, source, from.x, from.y, from.width, from.height,
                       SRCCOPY);
        }
    }
    SetStretchBltMode(dc, oldMode);
}

void DrawGrid(HDC dc, const ImageSlot& image, const RECT& rect, const NineGrid& grid,
              std::optional<COLORREF> key) {
    DrawPieces(dc, image, grid.Pieces(image.width, image.height, BoxOf(rect)), key);
}

void DrawPiece(HDC dc, const ImageSlot& image, const RECT& to, const RECT& from,
               std::optional<COLORREF> key) {
    const GridPiece piece{BoxOf(to), BoxOf(from)};
    DrawPieces(dc, image, {&piece, 1}, key);
}

}  // namespace

void DrawNineGridTransparent(HDC dc, const ImageSlot& image, const RECT& rect, COLORREF key, int margin) {
    DrawGrid(dc, image, rect, {Even(margin)}, key);
}

void DrawNineGridTransparent4(HDC dc, const ImageSlot& image, const RECT& rect, COLORREF key,
                              const Margins& margins) {
    DrawGrid(dc, image, rect, {margins}, key);
}

void DrawNineGrid(HDC dc, const ImageSlot& image, const RECT& rect, int margin) {
    DrawGrid(dc, image, rect, {Even(margin)}, std::nullopt);
}

void DrawBorderTransparent(HDC dc, const ImageSlot& image, const RECT& rect, COLORREF key, int margin) {
    DrawBorderTransparent4(dc, image, rect, key, Even(margin));
}

void DrawBorderTransparent4(HDC dc, const ImageSlot& image, const RECT& rect, COLORREF key,
                            const Margins& margins) {
    DrawBorderTransparent6(dc, image, rect, key, margins, margins.left, margins.right);
}

void DrawBorderTransparent6(HDC dc, const ImageSlot& image, const RECT& rect, COLORREF key,
                            const Margins& margins, int topLeftWidth, int topRightWidth) {
    DrawGrid(dc, image, rect, {margins, topLeftWidth, topRightWidth, false}, key);
}

void StretchInterior(HDC dc, const ImageSlot& image, const RECT& rect, int margin) {
    StretchInterior4(dc, image, rect, Even(margin));
}

void StretchInterior4(HDC dc, const ImageSlot& image, const RECT& rect, const Margins& margins) {
    const RECT interior{margins.left, margins.top, image.width - margins.right,
                        image.height - margins.bottom};
    DrawPiece(dc, image, rect, interior, std::nullopt);
}

void DrawPieceTransparent(HDC dc, const ImageSlot& image, const RECT& to, const RECT& from, COLORREF key) {
    DrawPiece(dc, image, to, from, key);
}

}  // namespace vantrel::skin
