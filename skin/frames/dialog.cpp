#include "skin/frames/dialog.h"

#include "skin/paint/blit.h"
#include "ui/geometry.h"
#include "ui/window_info.h"

namespace vantrel::skin {

LRESULT COrvaneDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SIZE: {
            const LRESULT result = BorderedWindow::WindowProc(message, wParam, lParam);
            if (MenuOf(Handle()) != nullptr) {
                DrawMenuBar(Handle());
            }
            return result;
        }
        case WM_ERASEBKGND:
            EraseClient(reinterpret_cast<HDC>(wParam));
            return 1;
        case WM_SHOWWINDOW:
            PaintNonClient(Repaint::Full);
            return 1;
        case WM_NCRBUTTONDOWN:
            if (wParam == HTCAPTION) {
                DefaultProc(message, wParam, lParam);
            }
            return 1;
        case WM_NCRBUTTONUP:
            return 1;
        default:
            return BorderedWindow::WindowProc(message, wParam, lParam);
    }
}

void COrvaneDialog::DrawFrame(HDC dc) const {
    if (hasCaption_) {
        DrawBorder(dc, Element().TransparentColour);
        DrawCaption(dc);
    } else {
        ui::FillSolid(dc, WindowBounds(), Element().SelectedTextColour);
    }
    if (MenuOf(Handle()) != nullptr && !IsIconic(Handle())) {
        const Margins& margins = Element().FrameMargins;
        DrawMenuBarBackground(dc, {margins.left, margins.top, WindowBounds().right - margins.right,
                                   margins.top + MenuBarHeight(Handle())});
    }
}

LOGFONTW COrvaneDialog::CaptionFont() const {
    if (Element().CaptionFontHeight != 0) {
        return BorderedWindow::CaptionFont();
    }
    LOGFONTW font = SystemCaptionFont();
    if (const auto own = reinterpret_cast<HFONT>(SendMessageW(Handle(), WM_GETFONT, 0, 0))) {
        GetObjectW(own, sizeof font, &font);
    }
    return font;
}

void COrvaneDialog::EraseClient(HDC dc) const {
    const DialogElement& element = Element();
    const RECT client = ui::ClientRect(Handle());
    if (!element.DrawBackground || !element.bitmaps.BackgroundImage.IsPresent()) {
        ui::FillSolid(dc, client, element.BackColour);
        return;
    }
    const auto [left, top, right, bottom] = element.FrameMargins;
    StretchInterior4(dc, element.bitmaps.BackgroundImage, client,
                     top > 0 ? Margins{left - 1, top - 1, right + 1, bottom + 1} : element.FrameMargins);
}

}  // namespace vantrel::skin
