#include "skin/frames/menu_bar.h"

#include <algorithm>
#include <array>
#include <utility>

#include "skin/frames/menu_item.h"
#include "skin/paint/blit.h"
#include "skin/paint/canvas.h"
#include "skin/paint/selectors.h"
#include "ui/geometry.h"
#include "ui/window_info.h"

namespace vantrel::skin {
namespace {

// A draw-item record with this control id names its item by position.
constexpr UINT kByPositionId = 12345;
constexpr UINT kBarItemPadding = 4;
constexpr UINT kListItemPadding = 60;

UINT ItemCount(HMENU menu) {
    return static_cast<UINT>(std::max(GetMenuItemCount(menu), 0));
}

void WriteTypeAndData(HMENU menu, UINT position, UINT type, ULONG_PTR data) {
    const MENUITEMINFOW info{
        .cbSize = sizeof info, .fMask = MIIM_FTYPE | MIIM_DATA, .fType = type, .dwItemData = data};
    SetMenuItemInfoW(menu, position, TRUE, &info);
}

// Returns the brush that the menu had.
HBRUSH ExchangeBackground(HMENU menu, HBRUSH brush) {
    MENUINFO info{.cbSize = sizeof info, .fMask = MIM_BACKGROUND};
    GetMenuInfo(menu, &info);
    const HBRUSH old = std::exchange(info.hbrBack, brush);
    SetMenuInfo(menu, &info);
    return old;
}

void MeasureMenuItem(MEASUREITEMSTRUCT& record) {
    const auto metrics = MenuItemMetrics::Unpack(record.itemData);
    const UINT listPadding =
        metrics.extraWidth + static_cast<UINT>(TheMenuElement().SideMargin) + kListItemPadding;
    record.itemHeight = metrics.height;
    record.itemWidth = metrics.textWidth + (metrics.height == 0 ? kBarItemPadding : listPadding);
}

void DrawMenuItem(const DRAWITEMSTRUCT& record) {
    if (IsRectEmpty(&record.rcItem)) {
        return;
    }
    const MemoryDC dc(record.hDC, record.rcItem);
    const StockObjectSelector font(dc, DEFAULT_GUI_FONT);
    const CSkinMenuItem item(reinterpret_cast<HMENU>(record.hwndItem), record.itemID,
                             record.CtlID == kByPositionId);
    item.Draw(dc, record.rcItem, record.itemState, MenuItemMetrics::Unpack(record.itemData).height == 0);
}

}  // namespace

void MenuBar::PrepareMenuBar(HWND window) {
    const HMENU menu = MenuOf(window);
    if (menu == nullptr || HasOwnMenuProp(window)) {
        return;
    }
    if (!brush_) {
        brush_.reset(CreateSolidBrush(TheMenuElement().BackColour));
    }
    if (const HBRUSH old = ExchangeBackground(menu, brush_.get()); old != brush_.get()) {
        backgrounds_.push_back({menu, old});
    }
    ForgetTextsOfDestroyedMenus();

    const ui::WindowDC screen(nullptr);
    const StockObjectSelector font(screen, DEFAULT_GUI_FONT);
    for (UINT position = 0; position < ItemCount(menu); ++position) {
        Convert(screen, menu, position);
    }
}

void MenuBar::Convert(HDC measuring, HMENU menu, UINT position) {
    const auto item = ReadMenuItem(menu, position, true);
    if (!item || (item->fType & (MFT_OWNERDRAW | MFT_BITMAP)) != 0) {
        return;
    }
    std::array<wchar_t, 255> text{};
    GetMenuStringW(menu, position, text.data(), static_cast<int>(text.size()), MF_BYPOSITION);
    RECT extent{0, 0, 1000, 0};
    DrawTextW(measuring, text.data(), -1, &extent, DT_SINGLELINE | DT_CALCRECT);

    WriteTypeAndData(menu, position, item->fType | MFT_OWNERDRAW,
                     MenuItemMetrics{.textWidth = static_cast<UINT>(ui::Width(extent))}.Pack());
    items_.push_back({menu, item->wID, item->hSubMenu, item->dwItemData});
    if ((item->fType & MFT_SEPARATOR) == 0) {
        StoreMenuText(*item, text.data());
    }
}

void MenuBar::Restore() {
    for (const ConvertedItem& converted : std::exchange(items_, {})) {
        Restore(converted);
    }
    for (const auto& [menu, hostBrush] : std::exchange(backgrounds_, {})) {
        ExchangeBackground(menu, hostBrush);
    }
    brush_.reset();
}

// The host may have inserted or removed items since, so the item is looked for.
void MenuBar::Restore(const ConvertedItem& converted) {
    for (UINT position = 0; position < ItemCount(converted.menu); ++position) {
        const auto item = ReadMenuItem(converted.menu, position, true);
        if (item && item->wID == converted.id && item->hSubMenu == converted.submenu &&
            (item->fType & MFT_OWNERDRAW) != 0) {
            WriteTypeAndData(converted.menu, position, item->fType & ~UINT{MFT_OWNERDRAW},
                             converted.hostData);
            return;
        }
    }
}

HMENU MenuOf(HWND window) {
    return (ui::Style(window) & WS_CHILD) != 0 ? nullptr : GetMenu(window);
}

bool HasOwnMenuProp(HWND window) {
    return GetPropW(window, L"XPWndProp_MenuXP") != nullptr;
}

std::optional<RECT> SystemMenuBarRect(HWND window) {
    MENUBARINFO bar{.cbSize = sizeof bar};
    if (MenuOf(window) == nullptr || !HasOwnMenuProp(window) ||
        !GetMenuBarInfo(window, OBJID_MENU, 0, &bar)) {
        return std::nullopt;
    }
    const RECT origin = ui::WindowRect(window);
    return ui::Offset(bar.rcBar, -origin.left, -origin.top);
}

RECT MenuBarItemRect(HWND window, UINT position) {
    RECT item{};
    GetMenuItemRect(window, MenuOf(window), position, &item);
    const RECT origin = ui::WindowRect(window);
    return ui::Offset(item, -origin.left, -origin.top);
}

int MenuBarHeight(HWND window) {
    const UINT count = ItemCount(MenuOf(window));
    return count == 0 ? 0 : MenuBarItemRect(window, count - 1).bottom - MenuBarItemRect(window, 0).top;
}

// The system has no documented way to place a bar. The function with which it draws samples of one keeps
// the layout that it works out; where that is missing, the bar stays where it was.
void MoveMenuBar(HWND window, POINT origin, int width) {
    using DrawSample = int(WINAPI*)(HWND, HDC, RECT*, HMENU, HFONT);
    static const auto drawSample = reinterpret_cast<DrawSample>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32"), "DrawMenuBarTemp")));
    const HMENU menu = MenuOf(window);
    if (drawSample == nullptr || menu == nullptr || IsIconic(window) || HasOwnMenuProp(window)) {
        return;
    }
    // Wine lays a bar out again only after its items have changed.
    if (InsertMenuW(menu, 0, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr)) {
        RemoveMenu(menu, 0, MF_BYPOSITION);
    }
    const ui::CompatibleDC unseen(nullptr);
    // The first row lies one pixel below the bar's top.
    RECT bar = ui::RectAt(origin.x, origin.y - 1, width, GetSystemMetrics(SM_CYMENU));
    drawSample(window, unseen, &bar, menu, static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
}

void SendMenuBarItems(HWND window) {
    const HMENU menu = MenuOf(window);
    if (menu == nullptr || IsIconic(window) || HasOwnMenuProp(window)) {
        return;
    }
    const ui::WindowDC dc(window);
    for (UINT position = 0; position < ItemCount(menu); ++position) {
        DRAWITEMSTRUCT record{.CtlType = ODT_MENU,
                              .CtlID = kByPositionId,
                              .itemID = position,
                              .itemAction = ODA_DRAWENTIRE,
                              .itemState = ODS_DEFAULT,
                              .hwndItem = reinterpret_cast<HWND>(menu),
                              .hDC = dc,
                              .rcItem = MenuBarItemRect(window, position)};
        SendMessageW(window, WM_DRAWITEM, reinterpret_cast<WPARAM>(window),
                     reinterpret_cast<LPARAM>(&record));
    }
}

void DrawMenuBarBackground(HDC dc, const RECT& bar) {
    const MenuElement& element = TheMenuElement();
    DrawNineGridTransparent4(dc, element.MenuImage1, bar, element.TransparentColour,
                             element.NineGridMargins());
}

bool HandleMenuItemMessage(HWND window, UINT message, LPARAM lParam,
                           const std::function<RECT(const RECT&)>& placeBarItem) {
    if (message == WM_MEASUREITEM) {
        auto& record = *reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        if (record.CtlType == ODT_MENU) {
            MeasureMenuItem(record);
        }
        return record.CtlType == ODT_MENU;
    }
    DRAWITEMSTRUCT record = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    if (record.CtlType != ODT_MENU) {
        return false;
    }
    if (reinterpret_cast<HMENU>(record.hwndItem) == MenuOf(window)) {
        record.rcItem = placeBarItem(record.rcItem);
    }
    DrawMenuItem(record);
    return true;
}

}  // namespace vantrel::skin
