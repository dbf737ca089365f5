// Stretching a skin image over a rectangle while its corners keep their size. Nothing is drawn for a null
// device context or an empty image, and a piece that has no room is left out. GUI thread only.
#pragma once

#include <windows.h>

#include "skin/model/image.h"

namespace vantrel::skin {

// Null for an empty image. Several images may share the bitmap: never draw into it or keep it selected.
inline HBITMAP BitmapOf(const ImageSlot& image) {
    return static_cast<HBITMAP>(image.native.get());
}

// Corners, edges and centre, leaving out the pixels of the key colour.
void DrawNineGridTransparent(HDC dc, const ImageSlot& image, const RECT& rect, COLORREF key, int margin);
void DrawNineGridTransparent4(HDC dc, const ImageSlot& image, const RECT& rect, COLORREF key,
                              const Margins& margins);
// The same without a key. Margin 0 stretches the whole image.
void DrawNineGrid(HDC dc, const ImageSlot& image, const RECT& rect, int margin);

// Corners and edges only.
void DrawBorderTransparent(HDC dc, const ImageSlot& image, const RECT& rect, COLORREF key, int margin);
void DrawBorderTransparent4(HDC dc, const ImageSlot& image, const RECT& rect, COLORREF key,
                            const Margins& margins);
// The same, with top corners of their own width.
void DrawBorderTransparent6(HDC dc, const ImageSlot& image, const RECT& rect, COLORREF key,
                            const Margins& margins, int topLeftWidth, int topRightWidth);

// The image less its margins, stretched over the whole rectangle without a key.
void StretchInterior(HDC dc, const ImageSlot& image, const RECT& rect, int margin);
void StretchInterior4(HDC dc, const ImageSlot& image, const RECT& rect, const Margins& margins);

// One part of the image stretched over `to`, leaving out the key colour.
void DrawPieceTransparent(HDC dc, const ImageSlot& image, const RECT& to, const RECT& from, COLORREF key);

}  // namespace vantrel::skin
