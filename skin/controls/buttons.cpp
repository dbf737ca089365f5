#include "skin/controls/buttons.h"

#include <string>

#include "skin/paint/blit.h"
#include "ui/window_info.h"

namespace vantrel::skin {
namespace {

constexpr size_t kMaxPushLabel = 259;
constexpr size_t kMaxCheckLabel = 255;
constexpr int kPressedLabelShift = 2;
constexpr int kCheckLabelLeft = 18;
constexpr SIZE kDefaultMarkSize{13, 13};

SIZE MarkSize(const CheckElement& element) {
    const ImageSlot& mark = element.UncheckedImages[kStateNormal];
    return mark.IsPresent() ? SIZE{mark.width, mark.height} : kDefaultMarkSize;
}

RECT MarkRect(SIZE size, int height) {
    if (height < size.cy) {
        return {0, 0, size.cx * height / size.cy, height};
    }
    return ui::RectAt(0, (height - size.cy) / 2, size.cx, size.cy);
}

bool IsShownRadio(HWND window) {
    constexpr DWORD kTypeBits = 0x1F;
    const DWORD style = ui::Style(window);
    const DWORD type = style & kTypeBits;
    return (style & WS_VISIBLE) != 0 && (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) &&
           ui::ClassName(window) == L"Button";
}

bool StartsRadioGroup(HWND window) {
    return (ui::Style(window) & (WS_GROUP | BS_PUSHLIKE)) == WS_GROUP && IsShownRadio(window);
}

// The first of the siblings, when no radio button up to this one starts a group.
HWND FindGroupStart(HWND radio) {
    while (!StartsRadioGroup(radio) && GetWindow(radio, GW_HWNDPREV) != nullptr) {
        radio = GetWindow(radio, GW_HWNDPREV);
    }
    return radio;
}

}  // namespace

void ClickableButton::OnAttach(AttachTime /*time*/) {
    state_ = HasFocus() ? kStateFocused : kStateNormal;
}

LRESULT ClickableButton::OnMessage(const Message& message) {
    switch (message.id) {
        case WM_MOUSEMOVE:
            TrackMouseHover(Handle());
            break;
        case WM_MOUSEHOVER:
            Enter(press_ == Press::None ? kStateHot : kStatePressed, press_);
            return 0;
        case WM_MOUSELEAVE:
            Enter(HasFocus() ? kStateFocused : kStateNormal, Press::None);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            Enter(kStatePressed, Press::Mouse);
            OnMouseDown(message);
            return 0;
        case WM_LBUTTONUP: {
            const bool clicked = press_ == Press::Mouse;
            Enter(HasFocus() ? kStateFocused : state_, Press::None);
            OnMouseUp(message, clicked);
            return 0;
        }
        case WM_KEYDOWN:
        case WM_KEYUP:
            if (message.wParam != VK_SPACE) {
                break;
            }
            OnSpaceKey(message);
            return 0;
        case WM_SETFOCUS:
            Enter(press_ == Press::None ? kStateFocused : kStatePressed, press_);
            return DefaultUnseen(message);
        case WM_KILLFOCUS:
            Enter(kStateNormal, Press::None);
            return DefaultUnseen(message);
        // The native button answers these by drawing straight onto the screen.
        case WM_ENABLE:
        case WM_SETTEXT:
        case WM_UPDATEUISTATE:
        case BM_SETCHECK:
        case BM_SETSTATE:
        case BM_SETSTYLE:
            return DefaultUnseen(message);
        case WM_PAINT:
            Invalidate();
            break;
    }
    return SkinnedControl::OnMessage(message);
}

void ClickableButton::OnMouseDown(const Message& message) {
    if (message.id == WM_LBUTTONDBLCLK) {
        NotifyParentCommand(BN_DOUBLECLICKED);
    } else {
        SetFocus(Handle());
    }
}

void ClickableButton::OnMouseUp(const Message& /*message*/, bool clicked) {
    if (clicked) {
        OnClick();
    }
}

void ClickableButton::OnSpaceKey(const Message& message) {
    if (message.id == WM_KEYDOWN) {
        // A key that repeats may have gone down on another control.
        if ((HIWORD(message.lParam) & KF_REPEAT) == 0) {
            Enter(kStatePressed, Press::Space);
        }
    } else if (press_ == Press::Space) {
        Enter(kStateFocused, Press::None);
        OnClick();
    }
}

void ClickableButton::Enter(StateIndex state, Press press) {
    state_ = state;
    press_ = press;
    Invalidate();
    PaintFrame();
}

void ClickableButton::NotifyParentCommand(WORD code) const {
    if (const HWND parent = GetParent(Handle())) {
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(Handle()), code), 0);
    }
}

UINT ClickableButton::ButtonTextFormat(UINT horizontal) const {
    switch (Style() & BS_CENTER) {
        case BS_LEFT:
            horizontal = DT_LEFT;
            break;
        case BS_RIGHT:
            horizontal = DT_RIGHT;
            break;
        case BS_CENTER:
            horizontal = DT_CENTER;
            break;
    }
    switch (Style() & BS_VCENTER) {
        case BS_TOP:
            return DT_SINGLELINE | horizontal | DT_TOP;
        case BS_BOTTOM:
            return DT_SINGLELINE | horizontal | DT_BOTTOM;
        default:
            return DT_SINGLELINE | horizontal | DT_VCENTER;
    }
}

void COrvaneButton::Paint(OffscreenCanvas& canvas, const RECT& client) {
    DrawButtonFace(canvas.GetMemDC(), client);
    DrawButtonLabel(canvas.GetMemDC(), client);
}

void COrvaneButton::DrawButtonFace(HDC dc, const RECT& client) const {
    const ButtonElement& element = Element();
    const StateIndex state = State();
    if (HasBorderStyle(Handle())) {
        StretchInterior(dc, element.StateImages[state], client, element.Margin);
    } else {
        DrawSkinImage(dc, element, element.StateImages[state], client);
    }
}

void COrvaneButton::DrawButtonLabel(HDC dc, const RECT& client) const {
    const ButtonElement& element = Element();
    const StateIndex state = State();
    const bool active = state != kStateNormal && state != kStateDisabled;
    const int shift = state == kStatePressed ? kPressedLabelShift : 0;
    DrawLabel(dc, ui::WindowText(Handle()).substr(0, kMaxPushLabel), ui::Inset(client, shift, shift, 0, 0),
              active ? element.SelectionColour : LabelColour(element), ButtonTextFormat(DT_CENTER));
}

void CheckButton::OnAttach(AttachTime time) {
    ClickableButton::OnAttach(time);
    check_ = static_cast<BYTE>(DefaultProc(BM_GETCHECK, 0, 0));
}

void CheckButton::OnDetach() {
    DefaultProc(BM_SETCHECK, check_, 0);
}

LRESULT CheckButton::OnMessage(const Message& message) {
    switch (message.id) {
        case BM_GETCHECK:
            return check_;
        case BM_SETCHECK:
            check_ = LOBYTE(message.wParam);
            Invalidate();
            return 1;
        default:
            return ClickableButton::OnMessage(message);
    }
}

void CheckButton::DrawCheckButton(HDC dc, const CheckElement& element, const CheckElement& defaults) const {
    const RECT whole = ui::AtOrigin(ui::WindowRect(Handle()));
    ui::FillSolid(dc, whole, element.BackColour);
    DrawCheckMark(dc, element, MarkRect(MarkSize(defaults), whole.bottom));
    DrawLabel(dc, ui::WindowText(Handle()).substr(0, kMaxCheckLabel),
              ui::Inset(whole, kCheckLabelLeft, 0, 0, 2), TextColour(element), CheckTextFormat());
}

void CheckButton::DrawCheckMark(HDC dc, const CheckElement& element, const RECT& rect) const {
    const StateSet& marks = check_ == BST_UNCHECKED ? element.UncheckedImages : element.CheckedImages;
    DrawSkinImage(dc, element, marks[State()], rect);
}

COLORREF CheckButton::TextColour(const CheckElement& element) const {
    if (Kind() == WK_CHECKBOX && check_ == BST_INDETERMINATE) {
        return element.DisabledTextColour;
    }
    return State() == kStateHot ? element.SelectionColour : LabelColour(element);
}

void COrvaneCheckBox::OnClick() {
    Send(BM_SETCHECK, Send(BM_GETCHECK) == BST_UNCHECKED ? BST_CHECKED : BST_UNCHECKED);
    NotifyParentCommand(BN_CLICKED);
}

LRESULT COrvaneRadioButton::OnMessage(const Message& message) {
    constexpr DWORD kHiddenPlainStyle = WS_CHILD | WS_GROUP | BS_RADIOBUTTON;
    constexpr DWORD kReplacementStyle = WS_CHILD | WS_DISABLED | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON;
    if (message.id == WM_CREATE && Style() == kHiddenPlainStyle) {
        ui::ModifyStyle(Handle(), kHiddenPlainStyle, kReplacementStyle);
    } else if (message.id == BM_SETCHECK) {
        // The native control has to know too. It makes the checked button the group's tab stop, and while
        // it believes itself unchecked it reports a click whenever it gets the focus.
        DefaultUnseen(message);
    }
    return CheckButton::OnMessage(message);
}

void COrvaneRadioButton::OnMouseUp(const Message& message, bool clicked) {
    // The native control holds the mouse, so a release far away arrives here too.
    if (clicked && ui::Contains(ui::ClientRect(Handle()), message.Point())) {
        Send(BM_SETCHECK, BST_CHECKED);
    }
    Default(message);
}

void COrvaneRadioButton::OnClick() {
    Send(BM_SETCHECK, BST_CHECKED);
    UncheckRadioGroup();
    NotifyParentCommand(BN_CLICKED);
}

void COrvaneRadioButton::UncheckRadioGroup() const {
    const HWND first = FindGroupStart(Handle());
    for (HWND window = first; window != nullptr; window = GetWindow(window, GW_HWNDNEXT)) {
        if (window != first && StartsRadioGroup(window)) {
            break;
        }
        if (window != Handle() && IsShownRadio(window)) {
            SendMessageW(window, BM_SETCHECK, BST_UNCHECKED, 0);
        }
    }
}

}  // namespace vantrel::skin
