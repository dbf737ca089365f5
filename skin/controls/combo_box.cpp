#include "skin/controls/combo_box.h"

#include "skin/paint/blit.h"
#include "ui/window_info.h"

namespace vantrel::skin {
namespace {

constexpr int kSelectionFieldHeight = 16;
constexpr UINT kDefaultItemHeight = 20;
constexpr int kSelectionIndent = 3;
constexpr int kItemIndent = 5;
constexpr int kSimpleBorder = 2;
constexpr UINT kItemFormat = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;

}  // namespace

void COrvaneComboBox::OnAttach(AttachTime time) {
    ReflectingControl::OnAttach(time);
    if (time == AttachTime::Later) {
        AdoptList();
    }
}

void COrvaneComboBox::OnDetach() {
    Send(CB_SHOWDROPDOWN, FALSE);
    listFrame_.DetachScrollBarFrame();
    items_.Release();
    ReflectingControl::OnDetach();
}

LRESULT COrvaneComboBox::OnMessage(const Message& message) {
    if (button_.Follow(Handle(), message.id) && !IsSimple()) {
        Invalidate();
    }
    switch (message.id) {
        case WM_CREATE:
            return OnCreate(message);
        case WM_MOUSEHOVER:
            return 1;
        case WM_MEASUREITEM:
            if (IsOwnerDrawn()) {
                break;
            }
            reinterpret_cast<MEASUREITEMSTRUCT*>(message.lParam)->itemHeight =
                Element().ItemHeight != 0 ? static_cast<UINT>(Element().ItemHeight) : kDefaultItemHeight;
            return TRUE;
        // The native control answers these by drawing its face, or part of it, straight onto the screen.
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_MOUSEWHEEL:
        case WM_KEYDOWN:
        case WM_CHAR:
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_ENABLE:
        case WM_COMMAND:
        case CB_SETCURSEL:
        case CB_SELECTSTRING:
        case CB_SHOWDROPDOWN:
            return DefaultThenInvalidate(message);
        case WM_NCPAINT:
            return Default(message);
        case WM_PAINT:
            if (IsSimple()) {
                FrameList();
            }
            Invalidate();
            break;
    }
    return SkinnedControl::OnMessage(message);
}

std::optional<LRESULT> COrvaneComboBox::OnReflected(const Message& message) {
    if (message.id == WM_COMMAND && HIWORD(message.wParam) == CBN_DROPDOWN) {
        FrameList();
    } else if (message.id == WM_COMMAND && HIWORD(message.wParam) == CBN_CLOSEUP) {
        button_ = {};  // The list had the mouse, so the release and the leave may have passed this window by.
        Invalidate();
    }
    return std::nullopt;
}

LRESULT COrvaneComboBox::OnCreate(const Message& message) {
    const LRESULT result = Default(message);
    if (result != -1) {
        AdoptList();
        if (!IsOwnerDrawn()) {
            Send(CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), kSelectionFieldHeight);
        }
    }
    return result;
}

void COrvaneComboBox::AdoptList() {
    COMBOBOXINFO info{.cbSize = sizeof info};
    list_ = GetComboBoxInfo(Handle(), &info) ? info.hwndList : nullptr;
    if (!IsOwnerDrawn()) {
        items_.Subclass(list_);
    }
}

void COrvaneComboBox::FrameList() {
    if (list_ != nullptr) {
        listFrame_.AttachScrollBarFrame(list_);
        // The combo box's own frame image may be open on the side of the button.
        const auto& listBox = GetSkinManager().GetElement<ListElement>(WK_LISTBOX);
        listFrame_.SetBorderImage(listBox.StateImages[kStateNormal], listBox.TransparentColour);
    }
}

void COrvaneComboBox::Paint(OffscreenCanvas& canvas, const RECT& client) {
    if (IsSimple()) {
        PaintSimple(canvas.GetMemDC(), client);
    } else {
        PaintDropDown(canvas.GetMemDC(), client);
    }
}

void COrvaneComboBox::PaintDropDown(HDC dc, const RECT& client) {
    const ComboBoxElement& element = Element();
    const RECT field = ui::Inset(client, 0, 0, GetSystemMetrics(SM_CXHTHUMB), 0);
    ui::FillSolid(dc, client, element.BackColour);
    if (IsOwnerDrawn()) {
        PaintNatively(dc);
        DrawBorderTransparent(dc, Element().FrameImage, field, Element().TransparentColour, kSimpleBorder);
    } else {
        DrawSkinImage(dc, element, element.FrameImage, field);
        DrawSelection(dc, field);
    }
    DrawNineGrid(dc, Element().StateImages[button_.Over(BorderState())],
                 ui::Inset(client, field.right, 0, 0, 0), 0);
}

void COrvaneComboBox::PaintSimple(HDC dc, const RECT& client) const {
    const ComboBoxElement& element = Element();
    const int band = GetSystemMetrics(SM_CYSIZE);
    DrawBorderTransparent4(dc, element.FrameImage, client, element.TransparentColour,
                           {kSimpleBorder, band, kSimpleBorder, kSimpleBorder});
    DrawBorderTransparent(dc, element.FrameImage, client, element.TransparentColour, kSimpleBorder);
    if (!IsOwnerDrawn()) {
        DrawSelection(dc, {client.left, client.top, client.right, client.top + band});
    }
}

void COrvaneComboBox::DrawSelection(HDC dc, const RECT& area) const {
    DrawLabel(dc, ItemText(Handle(), CB_GETLBTEXTLEN, CB_GETLBTEXT, Send(CB_GETCURSEL)),
              ui::Inset(area, kSelectionIndent, 0, 0, 0), Element().TextColour, kItemFormat);
}

void COrvaneComboBox::DrawComboItem(HDC dc, const ListItem& item) const {
    const ComboBoxElement& element = Element();
    if (item.selected) {
        const auto image = HoldsFocus() ? &ComboBoxElement::ListSelImageA : &ComboBoxElement::ListSelImageB;
        if ((DefaultElement().*image).IsPresent()) {
            DrawSkinImage(dc, element, element.*image, item.rect);
        } else {
            ui::FillSolid(dc, item.rect, HoldsFocus() ? element.ListSelColourA : element.ListSelColourB);
        }
    }
    const auto icon = DrawItemIcon(dc, item.rect, element, DefaultElement());
    DrawLabel(dc, item.text, ui::Inset(item.rect, kItemIndent + (icon ? *icon + kItemIndent : 0), 0, 0, 0),
              item.selected ? element.SelectedTextColour : element.TextColour, kItemFormat);
}

}  // namespace vantrel::skin
