#include "skin/controls/lists.h"

#include <commctrl.h>

#include <cstdlib>
#include <limits>

#include "ui/window_info.h"

namespace vantrel::skin {

void COrvaneListBox::OnAttach(AttachTime /*time*/) {
    if ((Style() & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0) {
        return;
    }
    // The painter goes behind this object, which has to see the first WM_PAINT to make the frame.
    const HWND list = Handle();
    items_.Subclass(list);
    Unsubclass();
    Subclass(list);
}

void COrvaneListBox::OnDetach() {
    FramedControl::OnDetach();
    items_.Release();
}

LRESULT COrvaneListBox::OnMessage(const Message& message) {
    switch (message.id) {
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_ENABLE:
            return DefaultThenRepaintAll(message);
        case WM_NCPAINT:
            PaintFrame();
            FillWindowBackground(Element());
            return 0;
        default:
            return FramedControl::OnMessage(message);
    }
}

void COrvaneListBox::PaintFrame() {
    frame_.SetBorderImage(Element().StateImages[BorderState()], Element().TransparentColour);
}

void COrvaneListBox::DrawListBoxItem(HDC dc, const ListItem& item) const {
    constexpr int kIconSpacing = 10;
    const ListElement& element = Element();
    if (IsEnabled()) {
        DrawItemBackground(dc, item);
    }
    const auto icon = DrawItemIcon(dc, item.rect, element, DefaultElement());
    DrawLabel(dc, item.text, ui::Inset(item.rect, icon ? *icon + kIconSpacing : 0, 0, 0, 0),
              item.selected && IsEnabled() ? element.SelectedTextColour : LabelColour(element),
              DT_SINGLELINE | DT_VCENTER | DT_WORD_ELLIPSIS | DT_NOPREFIX);
}

void COrvaneListBox::DrawItemBackground(HDC dc, const ListItem& item) const {
    const ListElement& element = Element();
    if (item.selected && DefaultElement().ListSelImageA.IsPresent()) {
        DrawSkinImage(dc, element, HasFocus() ? element.ListSelImageA : element.ListSelImageB, item.rect);
    } else if (item.selected) {
        ui::FillSolid(dc, item.rect, element.ListSelColourA);
    } else if (item.focused) {
        ui::FillSolid(dc, item.rect, element.SelectionColour);
        ui::FillSolid(dc, ui::Inset(item.rect, 2), element.BackColour);
    }
}

LRESULT COrvaneListCtrl::OnMessage(const Message& message) {
    const int code = LOWORD(message.wParam);
    if ((message.id == WM_HSCROLL || message.id == WM_VSCROLL) &&
        (code == SB_THUMBTRACK || code == SB_THUMBPOSITION)) {
        ThumbDragToScroll(message.id == WM_VSCROLL ? SB_VERT : SB_HORZ, HIWORD(message.wParam));
        return 1;
    }
    return FramedControl::OnMessage(message);
}

void COrvaneListCtrl::ThumbDragToScroll(int bar, int target) {
    // The client area includes the header and a partly shown row, so one step overshoots a long way in a
    // long list. Each further step takes away most of what is left.
    const RECT client = ui::ClientRect(Handle());
    for (long long missedBy = std::numeric_limits<long long>::max(); Handle() != nullptr;) {
        const ScrollRange range = ScrollRangeOf(Handle(), bar);
        const long long distance = std::llabs(static_cast<long long>(target) - range.position);
        if (distance == 0 || distance >= missedBy) {
            return;
        }
        missedBy = distance;
        if (bar == SB_VERT) {
            ListView_Scroll(Handle(), 0, ScrollDistance(range, target, client.bottom));
        } else {
            ListView_Scroll(Handle(), ScrollDistance(range, target, client.right), 0);
        }
    }
}

}  // namespace vantrel::skin
