// Paints the items of a list box, or of a combo box's list, in the native control's place.
//
// Making the list owner-drawn would do the same, but a list reads that style only when it is created and
// never gives it up: it would stay blank once the skin is unloaded. GUI thread only; nothing is locked.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "skin/controls/control.h"

namespace vantrel::skin {

struct ListItem {
    RECT rect;
    std::wstring text;
    bool selected;
    bool focused;  // The list has the focus and its caret is on this item.
};

class ItemPainter : public ui::MessageLink {
public:
    // How the owner wants the list to look.
    class Look {
    public:
        virtual ~Look() = default;
        virtual COLORREF ListBackColour() const = 0;
        virtual void DrawItem(HDC dc, const ListItem& item) const = 0;
    };

    explicit ItemPainter(const Look& look) : look_(look) {}

    // Gives the list the item height that it would have without the skin, and leaves it.
    void Release();

private:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    LRESULT DefaultUnseen(const Message& message);
    void KeepItemsRoomy();
    void Paint();

    const Look& look_;
    std::optional<LRESULT> nativeItemHeight_;  // while the skin's is a greater one
    bool redrawOff_ = false;
};

// The text of an item of a list box or a combo box, given the two messages of that class. Empty for no item.
std::wstring ItemText(HWND control, UINT lengthMessage, UINT textMessage, LRESULT index);

// Draws the element's icon into an item that has room for one, and returns the icon's side.
std::optional<int> DrawItemIcon(HDC dc, const RECT& item, const ItemListElement& element,
                                const ItemListElement& defaults);

}  // namespace vantrel::skin
