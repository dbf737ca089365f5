#include "skin/controls/text_entry.h"

#include "skin/paint/blit.h"
#include "ui/window_info.h"

namespace vantrel::skin {
namespace {

constexpr int kEditBorderWidth = 2;
constexpr int kAddressFields = 4;

void DrawBackground(HDC dc, const RECT& client, const EditElement& element, bool enabled,
                    COLORREF disabledFill) {
    if (enabled && element.FrameImage.IsPresent()) {
        DrawNineGrid(dc, element.FrameImage, client, 0);
    } else {
        ui::FillSolid(dc, client, enabled ? element.BackColour : disabledFill);
    }
}

}  // namespace

LRESULT COrvaneEdit::OnMessage(const Message& message) {
    switch (message.id) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_MOUSEWHEEL:
            return DefaultUnseen(message);
        case WM_MOUSEMOVE:
            return GetCapture() == Handle() ? DefaultThenInvalidate(message) : Default(message);
        // With its hollow brush, the native edit cannot wipe out the text that these replace.
        case WM_CHAR:
        case WM_IME_CHAR:
        case WM_IME_COMPOSITION:
        case WM_KEYDOWN:
        case WM_CUT:
        case WM_PASTE:
        case WM_CLEAR:
        case WM_UNDO:
        case WM_HSCROLL:
        case WM_VSCROLL:
        case EM_REPLACESEL:
        case EM_SETSEL:
        case EM_UNDO:
            return DefaultThenInvalidate(message);
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_ENABLE:
            return DefaultThenRepaintAll(message);
        case WM_NCPAINT:
            // The edit's own scroll bars lie in the non-client area, and only it can draw them.
            if ((Style() & (WS_VSCROLL | WS_HSCROLL)) != 0) {
                Default(message);
            }
            break;
    }
    return SkinnedControl::OnMessage(message);
}

std::optional<LRESULT> COrvaneEdit::OnReflected(const Message& message) {
    if (message.id != WM_CTLCOLOREDIT && message.id != WM_CTLCOLORSTATIC) {
        return std::nullopt;
    }
    const auto dc = reinterpret_cast<HDC>(message.wParam);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, Element().TextColour);
    SetBkColor(dc, Element().BackColour);
    return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
}

void COrvaneEdit::ComposeEditPaint(OffscreenCanvas& canvas, const RECT& client) {
    const EditElement& element = Element();
    DrawBackground(canvas.GetMemDC(), client, element, IsEnabled(), element.DisabledTextColour);
    if (!IsEnabled()) {
        OverlayNativePicture(canvas, GetSysColor(COLOR_INACTIVEBORDER));
        return;
    }
    OverlayNativePicture(canvas, element.BackColour);
    canvas.ReplaceColour(systemText_, element.TextColour);
}

void COrvaneEdit::DrawEditBorder() const {
    if (Handle() != nullptr) {
        DrawBorderTransparent(ui::WindowDC(Handle()), Element().StateImages[BorderState()],
                              ui::AtOrigin(ui::WindowRect(Handle())), Element().TransparentColour,
                              kEditBorderWidth);
    }
}

LRESULT COrvaneHotKeyCtrl::OnMessage(const Message& message) {
    switch (message.id) {
        case WM_CHAR:
            return DefaultUnseen(message);
        case WM_SHOWWINDOW:
        case WM_MOVE:
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_ENABLE:
            return DefaultThenRepaintAll(message);
        case WM_PAINT:
            Invalidate();
            break;
    }
    return SkinnedControl::OnMessage(message);
}

void COrvaneHotKeyCtrl::Paint(OffscreenCanvas& canvas, const RECT& client) {
    const EditElement& element = Element();
    DrawBackground(canvas.GetMemDC(), client, element, IsEnabled(), element.DisabledTextColour);
    PaintNatively(canvas.GetMemDC());
    canvas.ReplaceColour(GetSysColor(IsEnabled() ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT), LabelColour(element));
}

LRESULT COrvaneIPAddressCtrl::OnMessage(const Message& message) {
    switch (message.id) {
        case WM_TIMER:
            return 0;
        case WM_COMMAND:
            // The focus comes and goes through the fields, and only they hear of it.
            if (HIWORD(message.wParam) != EN_SETFOCUS && HIWORD(message.wParam) != EN_KILLFOCUS) {
                break;
            }
            [[fallthrough]];
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_ENABLE:
            return DefaultThenRepaintAll(message);
        case WM_PAINT:
            Invalidate();
            break;
    }
    return SkinnedControl::OnMessage(message);
}

void COrvaneIPAddressCtrl::Paint(OffscreenCanvas& canvas, const RECT& client) {
    constexpr POINT kDotFromFieldCorner{3, -5};
    constexpr int kDotFreeEnd = 8;
    const HDC dc = canvas.GetMemDC();
    DrawBackground(dc, client, Element(), IsEnabled(), Element().BackColour);

    // The fields paint themselves. All that the native control would add is its own background and dots.
    HWND field = GetWindow(Handle(), GW_CHILD);
    for (int i = 0; i < kAddressFields && field != nullptr; ++i, field = GetWindow(field, GW_HWNDNEXT)) {
        const RECT rect = ui::WindowRectIn(field, Handle());
        if (const int x = rect.right + kDotFromFieldCorner.x; x <= client.right - kDotFreeEnd) {
            SetPixelV(dc, x, rect.bottom + kDotFromFieldCorner.y, Element().TextColour);
        }
    }
}

}  // namespace vantrel::skin
