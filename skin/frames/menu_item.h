// One owner-drawn menu item and how the skin draws it. GUI thread only; nothing is locked.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "skin/model/elements.h"

namespace vantrel::skin {

const MenuElement& TheMenuElement();

// The item data of an owner-drawn item in a skinned window.
struct MenuItemMetrics {
    UINT height = 0;  // 0 marks an item of the bar
    UINT extraWidth = 0;
    UINT textWidth = 0;

    static MenuItemMetrics Unpack(ULONG_PTR data) { return {LOBYTE(data), HIBYTE(data), HIWORD(data)}; }
    ULONG_PTR Pack() const { return ULONG_PTR{textWidth} << 16 | extraWidth << 8 | height; }
};

// State, id, submenu, type and data.
std::optional<MENUITEMINFOW> ReadMenuItem(HMENU menu, UINT item, bool byPosition);

// The system does not promise to keep the text of an owner-drawn item, so it is kept here.
void StoreMenuText(const MENUITEMINFOW& item, std::wstring text);
void ForgetTextsOfDestroyedMenus();

class CSkinMenuItem {
public:
    CSkinMenuItem(HMENU menu, UINT item, bool byPosition);

    // `state` has the ODS_ flags.
    void Draw(HDC dc, const RECT& rect, UINT state, bool inBar) const;

private:
    bool IsDisabled() const { return (info_.fState & MFS_DISABLED) != 0; }

    void DrawBackground(HDC dc, const RECT& rect, bool inBar, bool selected, bool lit) const;
    void DrawListContent(HDC dc, const RECT& rect, UINT format, bool lit) const;

    MENUITEMINFOW info_{};
    std::wstring label_;
    std::wstring shortcut_;
};

}  // namespace vantrel::skin
