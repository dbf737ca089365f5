#include "skin/frames/menu_item.h"

#include <algorithm>
#include <map>

#include "skin/model/skin_manager.h"
#include "skin/paint/blit.h"
#include "skin/paint/selectors.h"
#include "ui/geometry.h"

namespace vantrel::skin {
namespace {

constexpr int kShadowWidth = 4;  // at the right of a bar item
constexpr int kMarkWidth = 16;
constexpr int kLabelIndent = 36;
constexpr int kShortcutIndent = 16;
constexpr int kSeparatorIndent = 24;

std::map<UINT, std::wstring> MenuTextById;
std::map<HMENU, std::wstring> MenuTextBySubmenu;

template <class Map>
std::wstring TextIn(const Map& texts, typename Map::key_type key) {
    const auto found = texts.find(key);
    return found == texts.end() ? std::wstring() : found->second;
}

// False when the skin does not have the image.
bool DrawImage(HDC dc, const ImageSlot& image, const RECT& rect) {
    if (image.IsPresent()) {
        DrawNineGridTransparent4(dc, image, rect, TheMenuElement().TransparentColour,
                                 TheMenuElement().NineGridMargins());
    }
    return image.IsPresent();
}

COLORREF Face(int lightnessPercent) {
    return AdjustColour(GetSysColor(COLOR_3DFACE), lightnessPercent, 0);
}

RECT WithoutShadow(const RECT& item) {
    return ui::Inset(item, 0, 0, kShadowWidth, 0);
}

void DrawBox(HDC dc, const RECT& rect, int outline, COLORREF fill) {
    const PenSelector pen(dc, GetSysColor(outline));
    const BrushSelector brush(dc, fill);
    Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
}

// Darkest beside the box, and stepped at its upper end. Columns count from the item's right edge.
void DrawShadow(HDC dc, const RECT& item) {
    for (int column = 0; column < kShadowWidth; ++column) {
        const int rows = ui::Height(item) - column - (column == 0 ? 2 : 1);
        for (int row = std::max(2 - column, 0); row < rows; ++row) {
            const int depth = row <= 2 && column >= 2 ? row : row == 1 ? 0 : column;
            const int percent = 93 - 5 * depth;
            const int x = item.right - 1 - column;
            const int y = item.top + kShadowWidth + row;
            const COLORREF old = GetPixel(dc, x, y);
            SetPixelV(dc, x, y,
                      RGB(GetRValue(old) * percent / 100, GetGValue(old) * percent / 100,
                          GetBValue(old) * percent / 100));
        }
    }
}

void DrawSeparator(HDC dc, const RECT& rect) {
    if (!DrawImage(dc, TheMenuElement().MenuImage3, ui::Inset(rect, 0, -1, 0, -1))) {
        const PenSelector pen(dc, Face(-18));
        const int middle = (rect.top + rect.bottom) / 2;
        MoveToEx(dc, rect.left + kSeparatorIndent, middle, nullptr);
        LineTo(dc, rect.right - 1, middle);
    }
}

void DrawLine(HDC dc, const std::wstring& text, RECT rect, UINT format) {
    DrawTextW(dc, text.c_str(), -1, &rect, format | DT_SINGLELINE | DT_VCENTER);
}

UINT PrefixFormat(UINT state) {
    BOOL alwaysUnderlined = FALSE;
    SystemParametersInfoW(SPI_GETKEYBOARDCUES, 0, &alwaysUnderlined, 0);
    return (state & ODS_NOACCEL) != 0 && !alwaysUnderlined ? DT_HIDEPREFIX : 0;
}

}  // namespace

const MenuElement& TheMenuElement() {
    return GetSkinManager().GetElement<MenuElement>(WK_POPUPMENU);
}

std::optional<MENUITEMINFOW> ReadMenuItem(HMENU menu, UINT item, bool byPosition) {
    MENUITEMINFOW info{.cbSize = sizeof info,
                       .fMask = MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_TYPE | MIIM_DATA};
    return GetMenuItemInfoW(menu, item, byPosition, &info) ? std::optional(info) : std::nullopt;
}

void StoreMenuText(const MENUITEMINFOW& item, std::wstring text) {
    (item.hSubMenu != nullptr ? MenuTextBySubmenu[item.hSubMenu] : MenuTextById[item.wID]) = std::move(text);
}

void ForgetTextsOfDestroyedMenus() {
    std::erase_if(MenuTextBySubmenu, [](const auto& entry) { return !IsMenu(entry.first); });
}

CSkinMenuItem::CSkinMenuItem(HMENU menu, UINT item, bool byPosition)
    : info_(ReadMenuItem(menu, item, byPosition).value_or(MENUITEMINFOW{})) {
    const std::wstring text = info_.hSubMenu != nullptr ? TextIn(MenuTextBySubmenu, info_.hSubMenu)
                                                        : TextIn(MenuTextById, info_.wID);
    const size_t tab = text.find(L'\t');
    label_ = text.substr(0, tab);
    shortcut_ = tab == std::wstring::npos ? L"" : text.substr(tab + 1);
}

void CSkinMenuItem::Draw(HDC dc, const RECT& rect, UINT state, bool inBar) const {
    const bool lit = (state & (ODS_SELECTED | ODS_HOTLIGHT)) != 0;
    DrawBackground(dc, rect, inBar, (state & ODS_SELECTED) != 0, lit);
    if ((info_.fType & MFT_SEPARATOR) != 0) {
        DrawSeparator(dc, rect);
        return;
    }
    if (label_.empty()) {
        return;
    }
    const MenuElement& element = TheMenuElement();
    const ui::TextStyle style(dc, nullptr,
                              IsDisabled() ? element.DisabledTextColour
                              : lit        ? element.SelectionColour
                                           : element.TextColour);
    if (inBar) {
        DrawLine(dc, label_, WithoutShadow(rect), DT_CENTER | PrefixFormat(state));
    } else {
        DrawListContent(dc, rect, PrefixFormat(state), lit);
    }
}

void CSkinMenuItem::DrawBackground(HDC dc, const RECT& rect, bool inBar, bool selected, bool lit) const {
    const bool open = inBar && selected;
    const StateSet& images = inBar ? TheMenuElement().MenuImagesB : TheMenuElement().MenuImagesA;
    if (DrawImage(dc, images[open ? kStatePressed : lit ? kStateFocused : kStateNormal], rect)) {
        return;
    }
    ui::FillSolid(dc, rect, inBar ? GetSysColor(COLOR_3DFACE) : Face(75));
    if (open) {
        DrawBox(dc, WithoutShadow(rect), COLOR_3DDKSHADOW, Face(20));
        DrawShadow(dc, rect);
    } else if (lit) {
        DrawBox(dc, inBar ? WithoutShadow(rect) : rect, COLOR_HIGHLIGHT,
                IsDisabled() ? Face(73) : AdjustColour(GetSysColor(COLOR_HIGHLIGHT), 70, -57));
    }
}

void CSkinMenuItem::DrawListContent(HDC dc, const RECT& rect, UINT format, bool lit) const {
    const MenuElement& element = TheMenuElement();
    const BoldFontSelector font(dc, (info_.fState & MFS_DEFAULT) != 0);
    const RECT text{element.SideMargin + kLabelIndent, rect.top, rect.right, rect.bottom};
    DrawLine(dc, label_, text, DT_LEFT | format);
    DrawLine(dc, shortcut_, ui::Inset(text, 0, 0, kShortcutIndent, 0), DT_RIGHT);
    if ((info_.fState & MFS_CHECKED) != 0) {
        const auto& marks = (info_.fType & MFT_RADIOCHECK) != 0 ? element.MenuPairB : element.MenuPairA;
        DrawNineGridTransparent(dc, marks[lit ? 1 : 0],
                                {element.SideMargin, rect.top, element.SideMargin + kMarkWidth, rect.bottom},
                                element.TransparentColour, 1);
    }
}

}  // namespace vantrel::skin
