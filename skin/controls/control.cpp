#include "skin/controls/control.h"

#include "skin/paint/blit.h"
#include "ui/window_info.h"

namespace vantrel::skin {

void TrackMouseHover(HWND window, bool hover) {
    // The system is asked rather than a flag kept: it drops a request that comes after the pointer has left.
    TRACKMOUSEEVENT running{.cbSize = sizeof running, .dwFlags = TME_QUERY, .hwndTrack = window};
    if (TrackMouseEvent(&running) && running.hwndTrack == window && (running.dwFlags & TME_LEAVE) != 0) {
        return;
    }
    TRACKMOUSEEVENT request{.cbSize = sizeof request,
                            .dwFlags = DWORD{TME_LEAVE} | (hover ? TME_HOVER : 0),
                            .hwndTrack = window,
                            .dwHoverTime = 1};
    TrackMouseEvent(&request);
}

POINT CursorIn(HWND window) {
    POINT point = ui::CursorPosition();
    ScreenToClient(window, &point);
    return point;
}

bool ParentClipsChildren(HWND window) {
    const HWND parent = GetParent(window);
    return parent != nullptr && (ui::Style(parent) & WS_CLIPCHILDREN) != 0;
}

void ExcludeClientArea(HDC windowDC, HWND window) {
    const RECT client = ui::ClientRectInWindow(window);
    ExcludeClipRect(windowDC, client.left, client.top, client.right, client.bottom);
}

void DrawPlainText(HDC dc, std::wstring_view text, RECT rect, HFONT font, COLORREF colour, UINT format) {
    const ui::TextStyle style(dc, font, colour);
    DrawTextW(dc, text.data(), static_cast<int>(text.size()), &rect, format);
}

void DrawSkinImage(HDC dc, const SkinElement& element, const ImageSlot& image, const RECT& rect) {
    DrawNineGridTransparent(dc, image, rect, element.TransparentColour, element.Margin);
}

LRESULT SkinnedControl::OnMessage(const Message& message) {
    switch (message.id) {
        case WM_PAINT: {
            const RECT client = ui::ClientRect(Handle());
            const ui::PaintDC dc(Handle());
            OffscreenCanvas canvas;
            if (canvas.Begin(dc, client, true)) {
                Paint(canvas, client);
            }
            return 0;
        }
        case WM_NCPAINT:
            PaintFrame();
            return 0;
        case WM_ERASEBKGND:
            return TRUE;
        default:
            return Default(message);
    }
}

DWORD SkinnedControl::Style() const {
    return ui::Style(Handle());
}

StateIndex SkinnedControl::BorderState() const {
    if (!IsEnabled()) {
        return kStateDisabled;
    }
    return HoldsFocus() ? kStateFocused : kStateNormal;
}

RECT SkinnedControl::AskRect(UINT message, WPARAM wParam) const {
    RECT rect{};
    Send(message, wParam, reinterpret_cast<LPARAM>(&rect));
    return rect;
}

void SkinnedControl::DrawLabel(HDC dc, std::wstring_view text, const RECT& rect, COLORREF colour,
                               UINT format) const {
    DrawPlainText(dc, text, rect, ui::FontOf(Handle()), colour, format);
}

void SkinnedControl::Invalidate() const {
    if (Handle() != nullptr) {
        InvalidateRect(Handle(), nullptr, FALSE);
    }
}

void SkinnedControl::InvalidateWithParent() const {
    const HWND parent = GetParent(Handle());
    if (parent != nullptr && IsWindowVisible(Handle())) {
        const RECT area = ui::WindowRectIn(Handle(), parent);
        RedrawWindow(parent, &area, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }
}

LRESULT SkinnedControl::DefaultThenInvalidate(const Message& message) {
    const LRESULT result = Default(message);
    Invalidate();
    return result;
}

LRESULT SkinnedControl::DefaultThenRepaintAll(const Message& message) {
    const LRESULT result = DefaultThenInvalidate(message);
    PaintFrame();
    return result;
}

LRESULT SkinnedControl::DefaultUnseen(const Message& message) {
    // Switching redrawing back on makes a window visible, so a hidden one is left alone.
    if ((Style() & WS_VISIBLE) == 0) {
        return Default(message);
    }
    const HWND window = Handle();
    SendMessageW(window, WM_SETREDRAW, FALSE, 0);
    const LRESULT result = Default(message);
    SendMessageW(window, WM_SETREDRAW, TRUE, 0);
    // The border too: what the message drew of it was lost with the rest.
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
    return result;
}

void SkinnedControl::PaintNatively(HDC dc) {
    const int saved = SaveDC(dc);
    DefaultProc(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
    RestoreDC(dc, saved);
}

void SkinnedControl::PaintNativelyUnseen(HDC dc) {
    OffscreenCanvas scratch;
    if (scratch.Begin(dc, ui::ClientRect(Handle()), false)) {
        PaintNatively(scratch.GetMemDC());
        scratch.End(false);
    }
}

void SkinnedControl::OverlayNativePicture(OffscreenCanvas& canvas, COLORREF key) {
    OffscreenCanvas native;
    if (native.Begin(canvas.GetMemDC(), ui::ClientRect(Handle()), true)) {
        PaintNatively(native.GetMemDC());
        canvas.TransparentCopy(key, native.GetMemDC());
        native.End(false);
    }
}

void SkinnedControl::PaintSkinBorder(const SkinElement& element, const ImageSlot& image) const {
    if (Handle() == nullptr || !HasBorderStyle(Handle())) {
        return;
    }
    if (ParentClipsChildren(Handle())) {
        FillNonClientArea(element.BackColour);
    }
    const ui::WindowDC dc(Handle());
    ExcludeClientArea(dc, Handle());
    DrawBorderTransparent(dc, image, ui::AtOrigin(ui::WindowRect(Handle())), element.TransparentColour,
                          element.Margin);
}

void SkinnedControl::FillWindowBackground(const SkinElement& element) const {
    if (GetParent(Handle()) == nullptr || ParentClipsChildren(Handle())) {
        FillNonClientArea(element.BackColour);
    }
}

void SkinnedControl::FillNonClientArea(COLORREF colour) const {
    if (Handle() != nullptr) {
        const ui::WindowDC dc(Handle());
        ExcludeClientArea(dc, Handle());
        ui::FillSolid(dc, ui::AtOrigin(ui::WindowRect(Handle())), colour);
    }
}

bool DropButtonState::Follow(HWND window, UINT message) {
    switch (message) {
        case WM_MOUSEMOVE:
            TrackMouseHover(window);
            return false;
        case WM_MOUSEHOVER:
            hot = true;
            return true;
        case WM_MOUSELEAVE:
            *this = {};
            return true;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
            pressed = message == WM_LBUTTONDOWN;
            return true;
        default:
            return false;
    }
}

StateIndex DropButtonState::Over(StateIndex resting) const {
    if (resting == kStateDisabled || !(pressed || hot)) {
        return resting;
    }
    return pressed ? kStatePressed : kStateHot;
}

}  // namespace vantrel::skin
