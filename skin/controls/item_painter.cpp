#include "skin/controls/item_painter.h"

#include <cwchar>
#include <utility>

#include "ui/window_info.h"

namespace vantrel::skin {
namespace {

// Sent by the system: the timer that scrolls a list during a drag, and a combo box's caret switches.
constexpr UINT kSystemTimer = 0x0118;
constexpr UINT kCaretOn = 0x01A3;
constexpr UINT kCaretOff = 0x01A4;

// Whether the native list may answer the message by drawing items straight onto the screen.
bool DrawsItems(UINT message) {
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_MOUSEWHEEL:
        case WM_KEYDOWN:
        case WM_CHAR:
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_ENABLE:
        case WM_HSCROLL:
        case WM_VSCROLL:
        case LB_SETSEL:
        case LB_SETCURSEL:
        case LB_SELECTSTRING:
        case LB_SELITEMRANGE:
        case LB_SELITEMRANGEEX:
        case LB_SETCARETINDEX:
        case LB_SETTOPINDEX:
        case kSystemTimer:
        case kCaretOn:
        case kCaretOff:
            return true;
        default:
            return false;
    }
}

int SystemFontHeight() {
    const ui::CompatibleDC dc(nullptr);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    return metrics.tmHeight;
}

}  // namespace

LRESULT ItemPainter::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            Paint();
            return 0;
        case WM_ERASEBKGND:
            return TRUE;
        case WM_SETREDRAW:
            redrawOff_ = wParam == 0;
            break;
        case WM_SETFONT:
            DefaultProc(message, wParam, lParam);
            KeepItemsRoomy();
            return 0;
        case LB_SETITEMHEIGHT:  // The host's own choice, which is kept afterwards.
            nativeItemHeight_.reset();
            break;
    }
    if (DrawsItems(message) || (message == WM_MOUSEMOVE && GetCapture() == Handle())) {
        return DefaultUnseen({message, wParam, lParam});
    }
    return DefaultProc(message, wParam, lParam);
}

LRESULT ItemPainter::DefaultUnseen(const Message& message) {
    if (redrawOff_ || !IsWindowVisible(Handle())) {
        return DefaultProc(message.id, message.wParam, message.lParam);
    }
    // A list box keeps this switch to itself, so a list that closes meanwhile stays hidden.
    const HWND list = Handle();
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    const LRESULT result = DefaultProc(message.id, message.wParam, message.lParam);
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, FALSE);
    return result;
}

// A skin's selection image and icon need more than the height of a small font.
void ItemPainter::KeepItemsRoomy() {
    nativeItemHeight_.reset();
    if (const int least = SystemFontHeight(); DefaultProc(LB_GETITEMHEIGHT, 0, 0) < least) {
        nativeItemHeight_ = DefaultProc(LB_GETITEMHEIGHT, 0, 0);
        DefaultProc(LB_SETITEMHEIGHT, 0, least);
    }
}

void ItemPainter::Release() {
    if (const auto height = std::exchange(nativeItemHeight_, std::nullopt); height && Handle() != nullptr) {
        DefaultProc(LB_SETITEMHEIGHT, 0, *height);
    }
    Unsubclass();
}

void ItemPainter::Paint() {
    const RECT client = ui::ClientRect(Handle());
    const ui::PaintDC screen(Handle());
    const OffscreenCanvas canvas(screen, client, false);
    const HDC dc = canvas.GetMemDC();
    if (dc == nullptr) {
        return;
    }
    ui::FillSolid(dc, client, look_.ListBackColour());

    const LRESULT count = DefaultProc(LB_GETCOUNT, 0, 0);
    const LRESULT caret = GetFocus() == Handle() ? DefaultProc(LB_GETCARETINDEX, 0, 0) : LB_ERR;
    for (LRESULT i = DefaultProc(LB_GETTOPINDEX, 0, 0); i >= 0 && i < count; ++i) {
        const auto index = static_cast<WPARAM>(i);
        RECT rect{};
        DefaultProc(LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&rect));
        if (rect.top >= client.bottom || rect.left >= client.right) {
            break;
        }
        if (rect.left == 0 && (ui::Style(Handle()) & LBS_MULTICOLUMN) == 0) {
            rect.left = -GetScrollPos(Handle(), SB_HORZ);
        }
        look_.DrawItem(dc, {.rect = rect,
                            .text = ItemText(Handle(), LB_GETTEXTLEN, LB_GETTEXT, i),
                            .selected = DefaultProc(LB_GETSEL, index, 0) > 0,
                            .focused = i == caret});
    }
}

std::wstring ItemText(HWND control, UINT lengthMessage, UINT textMessage, LRESULT index) {
    const LRESULT length =
        index < 0 ? 0 : SendMessageW(control, lengthMessage, static_cast<WPARAM>(index), 0);
    if (length <= 0) {
        return {};
    }
    std::wstring text(static_cast<size_t>(length), L'\0');
    SendMessageW(control, textMessage, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::wcslen(text.c_str()));
    return text;
}

std::optional<int> DrawItemIcon(HDC dc, const RECT& item, const ItemListElement& element,
                                const ItemListElement& defaults) {
    constexpr int kWidestWithoutIcon = 50;
    constexpr int kInset = 5;
    if (ui::Width(item) <= kWidestWithoutIcon || !defaults.ListMarkImage.IsPresent()) {
        return std::nullopt;
    }
    const int side = ui::Height(item) - 2 * kInset;
    DrawSkinImage(dc, element, element.ListMarkImage,
                  ui::RectAt(item.left + kInset, item.top + kInset, side, side));
    return side;
}

}  // namespace vantrel::skin
