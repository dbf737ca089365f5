#include "skin/frames/popup_menu.h"

#include <algorithm>
#include <utility>

#include "skin/paint/blit.h"
#include "ui/geometry.h"
#include "ui/window_info.h"

namespace vantrel::skin {
namespace {

// Undocumented messages of menu windows.
constexpr UINT kSelectItem = 0x01E5;
constexpr UINT kFindItemAtPoint = 0x01EB;
constexpr UINT kRepaintFrame = 0x7093;

constexpr UINT_PTR kRestTimer = 709;
constexpr UINT kRestPeriodMs = 200;
constexpr int kRestTicks = 3;
constexpr int kSystemBorder = 3;
constexpr int kItemsTop = 4;

// The last two menus that took a selection; with a submenu open, that is it and its parent.
HWND lastMenu = nullptr;
HWND previousMenu = nullptr;

void CopyKeyed(HDC to, POINT at, const OffscreenCanvas& from, const RECT& size, COLORREF key) {
    TransparentBlt(to, at.x, at.y, size.right, size.bottom, from.GetMemDC(), 0, 0, size.right, size.bottom,
                   key);
}

BOOL CALLBACK RepaintIfPopupMenu(HWND window, LPARAM /*unused*/) {
    if (ui::MessageLink::Find<COrvanePopupMenuWnd>(window) != nullptr) {
        InvalidateRect(window, nullptr, FALSE);
    }
    return TRUE;
}

}  // namespace

LRESULT COrvanePopupMenuWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DESTROY:
            KillTimer(Handle(), kRestTimer);
            break;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            // The frame covers the whole window, so it is painted without the update region's clipping.
            ValidateRect(Handle(), nullptr);
            [[fallthrough]];
        case WM_NCPAINT:
        case kRepaintFrame:
            PaintFrame();
            return 1;
        case WM_WINDOWPOSCHANGING:
            if (auto& position = *reinterpret_cast<WINDOWPOS*>(lParam); (position.flags & SWP_NOSIZE) == 0) {
                position.cx += Element().SideMargin;
            }
            return 1;
        case WM_KEYDOWN:
            if (wParam == VK_UP || wParam == VK_DOWN) {
                const LRESULT result = ProcessUnseen(message, wParam, lParam);
                currentItem_ = kNoItem;
                return result;
            }
            break;
        case WM_TIMER:
            if (wParam == kRestTimer) {
                CountRest();
                return 1;
            }
            break;
        case kSelectItem:
            return Select(wParam, lParam);
        case kFindItemAtPoint: {
            const LRESULT result = DefaultProc(message, wParam, lParam);
            TrackMenus();
            PaintFrame();
            return result;
        }
        default:
            break;
    }
    return DefaultProc(message, wParam, lParam);
}

void COrvanePopupMenuWnd::OnAttach(AttachTime /*time*/) {
    SetTimer(Handle(), kRestTimer, kRestPeriodMs, nullptr);
}

void COrvanePopupMenuWnd::OnDetach() {
    KillTimer(Handle(), kRestTimer);
}

LRESULT COrvanePopupMenuWnd::Select(WPARAM item, LPARAM lParam) {
    if (HoldsSelectionBack()) {
        return 0;
    }
    LRESULT result = 0;
    if (std::exchange(currentItem_, static_cast<int>(item)) != static_cast<int>(item)) {
        result = ProcessUnseen(kSelectItem, item, lParam);
    }
    TrackMenus();
    return result;
}

// On its way into an open submenu the mouse crosses other items, which must not close it.
bool COrvanePopupMenuWnd::HoldsSelectionBack() {
    selectionPending_ = previousMenu != nullptr && GetTopWindow(nullptr) != Handle();
    if (selectionPending_ && restCount_ >= kRestTicks) {
        restCount_ = 0;
        return false;
    }
    return selectionPending_;
}

void COrvanePopupMenuWnd::TrackMenus() const {
    if (lastMenu != Handle()) {
        previousMenu = std::exchange(lastMenu, Handle());
    }
    if (!IsWindow(previousMenu)) {
        previousMenu = nullptr;
    }
}

void COrvanePopupMenuWnd::CountRest() {
    if (!selectionPending_) {
        return;
    }
    const POINT cursor = ui::CursorPosition();
    const POINT before = std::exchange(lastCursor_, cursor);
    const bool rests =
        cursor.x == before.x && cursor.y == before.y && ui::Contains(ui::WindowRect(Handle()), cursor);
    restCount_ = rests ? restCount_ + 1 : 0;
    if (restCount_ >= kRestTicks) {
        SendMessageW(Handle(), kSelectItem, static_cast<WPARAM>(kNoItem), 0);
    }
}

LRESULT COrvanePopupMenuWnd::ProcessUnseen(UINT message, WPARAM wParam, LPARAM lParam) {
    const HWND window = Handle();
    // Switching redrawing on would also show a menu that is hidden.
    if (!IsWindowVisible(window)) {
        return DefaultProc(message, wParam, lParam);
    }
    SendMessageW(window, WM_SETREDRAW, FALSE, 0);
    const LRESULT result = DefaultProc(message, wParam, lParam);
    SendMessageW(window, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(window, nullptr, FALSE);
    return result;
}

void COrvanePopupMenuWnd::PaintFrame() {
    const MenuElement& element = Element();
    const RECT bounds = ui::AtOrigin(ui::WindowRect(Handle()));
    const RECT client = ui::ClientRect(Handle());
    // Wine draws a menu's border inside the client area; it is left out here as it is on Windows.
    const RECT area =
        ui::Inset(client, std::max<int>(kSystemBorder - ui::ClientRectInWindow(Handle()).left, 0));
    const ui::WindowDC dc(Handle());
    OffscreenCanvas frame(dc, bounds, false);
    OffscreenCanvas printed(frame.GetMemDC(), client, false);
    if (printed.GetMemDC() != nullptr) {
        ui::FillSolid(frame.GetMemDC(), bounds, element.BackColour);
        DrawNineGridTransparent4(frame.GetMemDC(), element.MenuImage2, ui::Inset(bounds, kSystemBorder),
                                 element.TransparentColour, element.NineGridMargins());
        ui::FillSolid(printed.GetMemDC(), client, menuColour_);
        DefaultProc(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(printed.GetMemDC()),
                    PRF_CHECKVISIBLE | PRF_CLIENT);
        OffscreenCanvas items(printed.GetMemDC(), area, true);
        DrawItems(frame.GetMemDC(), items, ui::AtOrigin(area));
        CopyKeyed(dc, {0, 0}, frame, bounds, menuColour_);
    }
    printed.End(false);
    frame.End(false);
}

// The selected item is known only by the band of the highlight colour that the system has painted.
void COrvanePopupMenuWnd::DrawItems(HDC frame, OffscreenCanvas& items, const RECT& area) const {
    const MenuElement& element = Element();
    int top = 0;
    while (top < area.bottom && items.PixelAt(0, top) != highlightColour_) {
        ++top;
    }
    if (top >= area.bottom) {
        CopyKeyed(frame, {element.SideMargin, kItemsTop}, items, area, menuColour_);
        return;
    }
    int bottom = top;
    while (items.PixelAt(0, bottom) == highlightColour_) {
        ++bottom;
    }

    OffscreenCanvas selected(frame, area, false);
    ui::FillSolid(selected.GetMemDC(), area, menuColour_);
    DrawNineGridTransparent4(selected.GetMemDC(), element.MenuImagesA[kStateHot],
                             {kSystemBorder, top, area.right, bottom}, element.TransparentColour,
                             element.NineGridMargins());
    // Smoothed text has few pixels of the text colour itself; the rest would stay light on a light bar.
    for (int y = top + 1; y < bottom; ++y) {
        for (int x = 1; x + element.SideMargin < area.right; ++x) {
            if (const COLORREF pixel = items.PixelAt(x, y); pixel != highlightColour_) {
                const TextColours skinned{element.SelectionColour,
                                          selected.PixelAt(x + element.SideMargin, y)};
                SetPixelV(items.GetMemDC(), x, y,
                          Recolour(pixel, {highlightTextColour_, highlightColour_}, skinned));
            }
        }
    }
    CopyKeyed(selected.GetMemDC(), {element.SideMargin, 0}, items, area, highlightColour_);
    CopyKeyed(frame, {0, kItemsTop}, selected, area, menuColour_);
    selected.End(false);
}

void RepaintPopupMenus() {
    EnumThreadWindows(GetCurrentThreadId(), &RepaintIfPopupMenu, 0);
}

LRESULT COrvaneShadowWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_WINDOWPOSCHANGING) {
        return DefaultProc(message, wParam, lParam);
    }
    reinterpret_cast<WINDOWPOS*>(lParam)->flags = 0;
    DefaultProc(message, wParam, lParam);
    return 0;
}

}  // namespace vantrel::skin
