#include "skin/controls/statics.h"

#include "skin/paint/selectors.h"
#include "ui/window_info.h"

namespace vantrel::skin {
namespace {

// The flags with which the native control lays out a text of this style.
UINT TextFormat(DWORD style) {
    const DWORD type = style & SS_TYPEMASK;
    UINT format =
        DT_EXPANDTABS | (type == SS_CENTER ? DT_CENTER : DT_LEFT) | (type == SS_RIGHT ? DT_RIGHT : DT_LEFT);
    if ((style & SS_NOPREFIX) != 0) {
        format |= DT_NOPREFIX;
    }
    if ((style & SS_EDITCONTROL) != 0) {
        format |= DT_EDITCONTROL;
    }
    if ((style & SS_CENTERIMAGE) != 0) {
        format |= DT_SINGLELINE | DT_VCENTER;
    }
    switch (style & SS_ELLIPSISMASK) {
        case SS_ENDELLIPSIS:
            return format | DT_SINGLELINE | DT_END_ELLIPSIS;
        case SS_PATHELLIPSIS:
            return format | DT_SINGLELINE | DT_PATH_ELLIPSIS;
        case SS_WORDELLIPSIS:
            return format | DT_SINGLELINE | DT_WORD_ELLIPSIS;
        default:
            return format | DT_WORDBREAK;
    }
}

}  // namespace

LRESULT COrvaneStatic::OnMessage(const Message& message) {
    switch (message.id) {
        case WM_ERASEBKGND:
            // A parent that clips its children paints nothing here that could show through.
            if ((Style() & SS_NOTIFY) != 0 || ParentClipsChildren(Handle())) {
                ui::FillSolid(reinterpret_cast<HDC>(message.wParam), ui::ClientRect(Handle()),
                              Element().BackColour);
            }
            return TRUE;
        case WM_SETTEXT:
        case WM_SETFONT:
        case STM_SETICON:
        case STM_SETIMAGE:
        case WM_ENABLE:
        case WM_UPDATEUISTATE: {
            const LRESULT result = DefaultUnseen(message);
            InvalidateWithParent();
            return result;
        }
        case WM_SIZE:
        case WM_MOVE:
        case WM_CANCELMODE: {
            const LRESULT result = Default(message);
            InvalidateWithParent();
            return result;
        }
        case WM_NCPAINT:
            return Default(message);
        case WM_CTLCOLORSTATIC:
            PrepareChildDC(reinterpret_cast<HDC>(message.wParam));
            return 0;
        default:
            return SkinnedControl::OnMessage(message);
    }
}

void COrvaneStatic::PrepareChildDC(HDC dc) {
    if (!childFont_) {
        childFont_ = CreateElementFont(Element());
    }
    SelectObject(dc, childFont_.get());
    SetTextColor(dc, Element().TextColour);
    SetBkMode(dc, TRANSPARENT);
}

void COrvaneStatic::Paint(OffscreenCanvas& canvas, const RECT& client) {
    if ((Style() & SS_TYPEMASK) <= SS_RIGHT) {
        DrawLabel(canvas.GetMemDC(), ui::WindowText(Handle()), client, LabelColour(Element()),
                  TextFormat(Style()));
        return;
    }
    OverlayNativePicture(canvas, GetSysColor(COLOR_BTNFACE));
    canvas.ReplaceColour(IsEnabled() ? systemText_ : systemGreyText_, LabelColour(Element()));
}

LRESULT COrvaneAnimateCtrl::OnMessage(const Message& message) {
    switch (message.id) {
        case WM_ERASEBKGND:
            ui::FillSolid(reinterpret_cast<HDC>(message.wParam), ui::ClientRect(Handle()),
                          IsEnabled() ? Element().BackColour : Element().DisabledTextColour);
            return TRUE;
        case WM_ENABLE:
            InvalidateRect(Handle(), nullptr, TRUE);
            break;
        case WM_NCPAINT:
            return 0;
    }
    return Default(message);
}

}  // namespace vantrel::skin
