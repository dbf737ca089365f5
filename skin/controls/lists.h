// List boxes, list views and tree views, each in a scroll-bar frame. GUI thread only; nothing is locked.
#pragma once

#include "skin/controls/item_painter.h"
#include "skin/controls/scroll_frame.h"

namespace vantrel::skin {

class COrvaneListBox : public Skinned<ListElement, WK_LISTBOX, FramedControl>, ItemPainter::Look {
    void OnAttach(AttachTime time) override;
    void OnDetach() override;
    LRESULT OnMessage(const Message& message) override;
    void PaintFrame() override;

    COLORREF ListBackColour() const override { return Element().BackColour; }
    void DrawItem(HDC dc, const ListItem& item) const override { DrawListBoxItem(dc, item); }

    void DrawListBoxItem(HDC dc, const ListItem& item) const;
    void DrawItemBackground(HDC dc, const ListItem& item) const;

    ItemPainter items_{*this};
};

class COrvaneListCtrl : public Skinned<ListElement, WK_LISTVIEW, FramedControl> {
    LRESULT OnMessage(const Message& message) override;
    void PaintFrame() override {
        frame_.SetBorderImage(Element().StateImages[kStateNormal], Element().TransparentColour);
    }

    // The native list view would take a dragged position from its own bar, which nobody is dragging.
    void ThumbDragToScroll(int bar, int target);
};

class COrvaneTreeCtrl : public Skinned<ListElement, WK_TREEVIEW, FramedControl> {
    void PaintFrame() override {
        frame_.SetBorderImage(Element().StateImages[kStateNormal], Element().TransparentColour);
    }
};

}  // namespace vantrel::skin
