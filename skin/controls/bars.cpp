#include "skin/controls/bars.h"

#include <commctrl.h>
#include <uxtheme.h>

#include <utility>

#include "skin/paint/blit.h"
#include "ui/window_info.h"

namespace vantrel::skin {
namespace {

constexpr int kReBarMargin = 6;

}  // namespace

// A visual style would paint the bar in colours of its own, which cannot be keyed out.
void COrvaneStatusBarCtrl::OnAttach(AttachTime /*time*/) {
    SetWindowTheme(Handle(), L" ", L" ");
}

void COrvaneStatusBarCtrl::OnDetach() {
    SetWindowTheme(Handle(), nullptr, nullptr);
    if (const auto colour = std::exchange(hostColour_, std::nullopt)) {
        DefaultProc(SB_SETBKCOLOR, 0, static_cast<LPARAM>(*colour));
    }
}

LRESULT COrvaneStatusBarCtrl::OnMessage(const Message& message) {
    if (message.id == SB_SETBKCOLOR) {
        hostColour_ = static_cast<COLORREF>(message.lParam);
    } else if (message.id == WM_PAINT) {
        // Whatever colour the host has chosen, the background has to be the one that is keyed out.
        const auto before = static_cast<COLORREF>(DefaultProc(SB_SETBKCOLOR, 0, GetSysColor(COLOR_BTNFACE)));
        hostColour_ = hostColour_.value_or(before);
        Invalidate();
    }
    return SkinnedControl::OnMessage(message);
}

void COrvaneStatusBarCtrl::Paint(OffscreenCanvas& canvas, const RECT& client) {
    StretchInterior(canvas.GetMemDC(), Element().BarImageA, client, Element().Margin);
    OverlayNativePicture(canvas, GetSysColor(COLOR_BTNFACE));
    canvas.ReplaceColour(GetSysColor(COLOR_WINDOWTEXT), Element().TextColour);
}

LRESULT COrvaneControlBar::OnMessage(const Message& message) {
    return message.id == WM_SIZE ? DefaultThenInvalidate(message) : SkinnedControl::OnMessage(message);
}

void COrvaneControlBar::Paint(OffscreenCanvas& canvas, const RECT& client) {
    const ControlBarElement& element = Element();
    DrawSkinImage(canvas.GetMemDC(), element,
                  client.right > client.bottom ? element.BarImageA : element.BarImageB, client);
}

void COrvaneControlBar::PaintFrame() {
    const RECT window = ui::AtOrigin(ui::WindowRect(Handle()));
    ui::FillSolid(ui::WindowDC(Handle()), ui::Inset(window, 0, 0, 0, ui::ClientRect(Handle()).bottom),
                  Element().BackColour);
}

void COrvaneReBarCtrl::Paint(OffscreenCanvas& canvas, const RECT& client) {
    const HDC dc = canvas.GetMemDC();
    const ReBarElement& element = Element();
    DrawNineGridTransparent(dc, element.BarImageA, ui::WindowRectIn(Handle(), Handle()),
                            element.TransparentColour, kReBarMargin);
    DrawNineGridTransparent(dc, element.BarImageB, client, element.TransparentColour, kReBarMargin);
    PaintNatively(dc);
}

void COrvaneReBarCtrl::PaintFrame() {
    const ui::WindowDC dc(Handle());
    ExcludeClientArea(dc, Handle());
    DrawNineGridTransparent(dc, Element().BarImageA, ui::AtOrigin(ui::WindowRect(Handle())),
                            Element().TransparentColour, kReBarMargin);
}

}  // namespace vantrel::skin
