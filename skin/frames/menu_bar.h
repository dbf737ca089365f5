// A window's menu bar, drawn by the skin: its items become owner-drawn for as long as the window is
// skinned. GUI thread only; nothing is locked.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <vector>

#include "ui/gdi.h"

namespace vantrel::skin {

class MenuBar {
public:
    // Converts the items of the window's menu that are not owner-drawn yet, unless the window has the
    // property that asks for the system's bar.
    void PrepareMenuBar(HWND window);
    // Gives every converted item, and the background, back.
    void Restore();

private:
    struct ConvertedItem {
        HMENU menu;
        UINT id;
        HMENU submenu;
        ULONG_PTR hostData;
    };
    struct Background {
        HMENU menu;
        HBRUSH hostBrush;
    };

    void Convert(HDC measuring, HMENU menu, UINT position);
    static void Restore(const ConvertedItem& converted);

    std::vector<ConvertedItem> items_;
    std::vector<Background> backgrounds_;
    ui::Brush brush_;
};

// Null for a child window, whose menu word is its id.
HMENU MenuOf(HWND window);
bool HasOwnMenuProp(HWND window);
// Where a window with that property has its bar, in window coordinates; nothing for any other window.
std::optional<RECT> SystemMenuBarRect(HWND window);

// The item of the window's bar at `position`, in window coordinates.
RECT MenuBarItemRect(HWND window, UINT position);
// From the top of the bar's first row to the bottom of its last.
int MenuBarHeight(HWND window);
// Has the system lay a skinned bar out again from `origin` (in window coordinates), so that it looks for
// clicks and opens popups there. That lasts until it next works out the client area.
void MoveMenuBar(HWND window, POINT origin, int width);

// Asks the window to draw each item of its bar, where the system has laid it out.
void SendMenuBarItems(HWND window);
void DrawMenuBarBackground(HDC dc, const RECT& bar);

// Answers a WM_MEASUREITEM or WM_DRAWITEM; false when it is not about a menu item. `placeBarItem` says where
// an item of the window's bar is drawn, given where the system laid it out.
bool HandleMenuItemMessage(HWND window, UINT message, LPARAM lParam,
                           const std::function<RECT(const RECT&)>& placeBarItem = std::identity());

}  // namespace vantrel::skin
