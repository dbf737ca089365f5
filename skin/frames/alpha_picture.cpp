#include "skin/frames/alpha_picture.h"

#include "platform/win32/wide.h"
#include "skin/paint/canvas.h"
#include "skin/paint/gdi_plus.h"
#include "skin/paint/rects.h"
#include "ui/geometry.h"
#include "ui/window_info.h"

namespace vantrel::skin {
namespace {

constexpr int kSideTitleX = 30;
constexpr int kCentredTitleX = 100;
constexpr int kBytesPerPixel = 4;

void DrawPiece(Gdiplus::Graphics& graphics, const AlphaImage& image, const GridPiece& piece) {
    const auto& [to, from] = piece;
    if (!image.IsPresent() || to.IsEmpty() || from.IsEmpty()) {
        return;
    }
    // Smoothing and rounding both show the seams between pieces. So there is no smoothing, and a piece that
    // is stretched is drawn a pixel too large and clipped.
    Gdiplus::Rect target(to.x, to.y, to.width, to.height);
    graphics.SetClip(target);
    target.Inflate(to.width != from.width ? 1 : 0, to.height != from.height ? 1 : 0);
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
    Gdiplus::ImageAttributes edges;
    edges.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
    graphics.DrawImage(GdiPlusBitmapOf(image), target, from.x, from.y, from.width, from.height,
                       Gdiplus::UnitPixel, &edges);
    graphics.ResetClip();
}

void DrawTitle(Gdiplus::Graphics& graphics, const DialogElement& element, const std::wstring& title) {
    const Gdiplus::FontFamily family(platform::ToWide(element.FaceName, CP_ACP).c_str());
    if (element.CaptionTextAlign == 0 || family.GetLastStatus() != Gdiplus::Ok) {
        return;
    }
    const Gdiplus::Font font(&family, static_cast<float>(element.CaptionFontHeight), Gdiplus::FontStyleBold,
                             Gdiplus::UnitPoint);
    const COLORREF colour = element.TextColour;
    const Gdiplus::SolidBrush brush(Gdiplus::Color(GetRValue(colour), GetGValue(colour), GetBValue(colour)));
    const int x =
        element.CaptionTextAlign == 1 || element.CaptionTextAlign == 3 ? kSideTitleX : kCentredTitleX;
    graphics.DrawString(title.c_str(), -1, &font,
                        Gdiplus::PointF(static_cast<float>(x), static_cast<float>(element.CaptionTextTop)),
                        &brush);
}

void DrawPicture(Gdiplus::Bitmap& picture, const DialogElement& element,
                 const std::vector<AlphaButton>& buttons, const std::wstring& title) {
    Gdiplus::Graphics graphics(&picture);
    const AlphaImage& frame = element.alpha.BackgroundImage;
    const NineGrid grid{element.FrameMargins, element.CaptionTextLeft, element.CaptionTextRight};
    const Box whole{0, 0, static_cast<int>(picture.GetWidth()), static_cast<int>(picture.GetHeight())};
    for (const GridPiece& piece : grid.Pieces(frame.width, frame.height, whole)) {
        DrawPiece(graphics, frame, piece);
    }
    for (const auto& [image, box] : buttons) {
        DrawPiece(graphics, *image,
                  {{box.x, box.y, image->width, image->height}, {0, 0, image->width, image->height}});
    }
    DrawTitle(graphics, element, title);
}

}  // namespace

void UpdateAlphaFrame(HWND layered, const DialogElement& element, const std::vector<AlphaButton>& buttons,
                      const std::wstring& title) {
    const RECT window = ui::WindowRect(layered);
    const ui::WindowDC screen(nullptr);
    OffscreenCanvas canvas;
    if (!element.alpha.BackgroundImage.IsPresent() || !canvas.Begin(screen, window, false)) {
        return;
    }
    SIZE size{ui::Width(window), ui::Height(window)};
    // Drawn through the device context, the picture would lose its alpha channel.
    Gdiplus::Bitmap picture(size.cx, size.cy, size.cx * kBytesPerPixel, PixelFormat32bppPARGB,
                            static_cast<BYTE*>(canvas.Bits()));
    DrawPicture(picture, element, buttons, title);

    POINT position{window.left, window.top};
    POINT origin{0, 0};
    BLENDFUNCTION blend{.BlendOp = AC_SRC_OVER, .SourceConstantAlpha = 255, .AlphaFormat = AC_SRC_ALPHA};
    UpdateLayeredWindow(layered, screen, &position, &size, canvas.GetMemDC(), &origin, 0, &blend, ULW_ALPHA);
    canvas.End(false);
}

void DrawAlphaInterior(HDC dc, const DialogElement& element, const RECT& area) {
    const AlphaImage& frame = element.alpha.BackgroundImage;
    const auto [left, top, right, bottom] = element.FrameMargins;
    Gdiplus::Graphics graphics(dc);
    DrawPiece(graphics, frame,
              {BoxOf(area), {left, top, frame.width - left - right, frame.height - top - bottom}});
}

}  // namespace vantrel::skin
