#include "skin/controls/group_box.h"

#include <algorithm>
#include <string>

#include "skin/paint/blit.h"
#include "ui/window_info.h"

namespace vantrel::skin {
namespace {

constexpr size_t kMaxCaption = 255;
constexpr int kCaptionIndent = 12;
constexpr int kCaptionPadding = 4;
constexpr int kTopWithoutCaption = 4;

int CaptionLeft(DWORD style, const RECT& client, int width) {
    switch (style & BS_CENTER) {
        case BS_CENTER:
            return ui::Width(client) / 2 - width / 2;
        case BS_RIGHT:
            return client.right - width - kCaptionIndent;
        default:
            return client.left + kCaptionIndent;
    }
}

void DrawLine(HDC dc, POINT from, POINT to) {
    MoveToEx(dc, from.x, from.y, nullptr);
    LineTo(dc, to.x, to.y);
}

}  // namespace

LRESULT COrvaneGroupBox::OnMessage(const Message& message) {
    switch (message.id) {
        case WM_ENABLE:
        case WM_SETTEXT:
        case WM_SETFONT:
        case WM_UPDATEUISTATE: {
            const LRESULT result = DefaultUnseen(message);
            InvalidateWithParent();
            return result;
        }
        default:
            return SkinnedControl::OnMessage(message);
    }
}

void COrvaneGroupBox::Paint(OffscreenCanvas& canvas, const RECT& client) {
    const HDC dc = canvas.GetMemDC();
    Outline outline = DrawGroupCaption(dc, client);
    if (DefaultElement().GroupImage.IsPresent()) {
        DrawGroupFrameImage(dc, outline);
        return;
    }
    if (outline.HasGap()) {
        outline.rect = ui::Inset(outline.rect, 0, -1, 1, 1);
    }
    DrawGroupFrameLines(dc, outline);
}

COrvaneGroupBox::Outline COrvaneGroupBox::DrawGroupCaption(HDC dc, const RECT& client) const {
    const std::wstring caption = ui::WindowText(Handle()).substr(0, kMaxCaption);
    if (caption.empty()) {
        return {ui::Inset(client, 0, kTopWithoutCaption, 0, 0)};
    }
    SIZE extent{};
    const ui::Selection font(dc, ui::FontOf(Handle()));
    GetTextExtentPoint32W(dc, caption.data(), static_cast<int>(caption.size()), &extent);
    const int width = extent.cx + kCaptionPadding;
    const int left = CaptionLeft(Style(), client, width);
    DrawLabel(dc, caption, ui::RectAt(left, client.top, width, extent.cy), LabelColour(Element()),
              DT_SINGLELINE | DT_CENTER);
    return {ui::Inset(client, 0, extent.cy / 2, 0, 0), left, left + width};
}

void COrvaneGroupBox::DrawGroupFrameLines(HDC dc, const Outline& outline) const {
    const int width = Element().LineWidth;
    const ui::Pen pen(CreatePen(PS_SOLID | PS_ENDCAP_FLAT, width, Element().LineColour));
    const ui::Selection selection(dc, pen.get());
    const auto [left, top, right, bottom] = ui::Inset(outline.rect, width);
    // A pen of two pixels has no middle, and needs this to close the corners.
    const int nudge = width == 2 ? 1 : 0;

    DrawLine(dc, {left, top}, {left, bottom});
    DrawLine(dc, {left - nudge, bottom}, {right, bottom});
    DrawLine(dc, {right, bottom}, {right, top});
    DrawLine(dc, {right, top + nudge}, {outline.gapRight + 1, top + nudge});
    DrawLine(dc, {left - nudge, top + nudge}, {outline.gapLeft - nudge, top + nudge});
}

void COrvaneGroupBox::DrawGroupFrameImage(HDC dc, const Outline& outline) const {
    const GroupBoxElement& element = Element();
    const ImageSlot& image = element.GroupImage;
    const int corner = element.Margin;
    const auto [left, top, right, bottom] = outline.rect;
    const int gapLeft = outline.HasGap() ? outline.gapLeft : corner + 1;
    const int gapRight = outline.HasGap() ? outline.gapRight : corner + 1;
    const auto draw = [&](const RECT& to, const RECT& from) {
        DrawPieceTransparent(dc, image, to, from, element.TransparentColour);
    };

    // The top row gives way to the gap, which may reach into either corner.
    const int leftCorner = std::min(corner, gapLeft);
    const int rightCorner = std::min<int>(corner, right - gapRight);
    const RECT edge{corner, 0, image.width - corner, corner};
    draw(ui::RectAt(left, top, leftCorner, corner), ui::RectAt(0, 0, leftCorner, corner));
    draw(ui::RectAt(right - rightCorner, top, rightCorner, corner),
         ui::RectAt(image.width - rightCorner, 0, rightCorner, corner));
    if (gapLeft < right - corner) {
        draw({left + corner, top, gapLeft, top + corner}, edge);
    }
    draw({gapRight, top, right - corner, top + corner}, edge);

    const int saved = SaveDC(dc);
    ExcludeClipRect(dc, left, top, right, top + corner);
    DrawBorderTransparent(dc, image, outline.rect, element.TransparentColour, corner);
    RestoreDC(dc, saved);
}

}  // namespace vantrel::skin
