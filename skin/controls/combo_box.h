// The combo box: its closed face, the items of its list and a scroll-bar frame around that list.
// GUI thread only; nothing is locked.
#pragma once

#include "skin/controls/item_painter.h"
#include "skin/controls/reflection.h"
#include "skin/controls/scroll_frame.h"

namespace vantrel::skin {

class COrvaneComboBox : public Skinned<ComboBoxElement, WK_COMBOBOX, ReflectingControl>, ItemPainter::Look {
    void OnAttach(AttachTime time) override;
    void OnDetach() override;
    LRESULT OnMessage(const Message& message) override;
    std::optional<LRESULT> OnReflected(const Message& message) override;
    void Paint(OffscreenCanvas& canvas, const RECT& client) override;

    COLORREF ListBackColour() const override { return Element().BackColour; }
    void DrawItem(HDC dc, const ListItem& item) const override { DrawComboItem(dc, item); }

    LRESULT OnCreate(const Message& message);
    void AdoptList();
    void FrameList();
    void PaintDropDown(HDC dc, const RECT& client);
    void PaintSimple(HDC dc, const RECT& client) const;
    void DrawSelection(HDC dc, const RECT& area) const;
    void DrawComboItem(HDC dc, const ListItem& item) const;

    bool IsSimple() const { return (Style() & CBS_DROPDOWNLIST) == CBS_SIMPLE; }
    // The items of such a control need not be texts, so they are left to the host.
    bool IsOwnerDrawn() const { return (Style() & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0; }

    HWND list_ = nullptr;
    ItemPainter items_{*this};
    COrvaneDropListScrollBarFrame listFrame_;
    DropButtonState button_;
};

}  // namespace vantrel::skin
