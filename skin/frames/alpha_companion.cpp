#include "skin/frames/alpha_companion.h"

#include "skin/frames/alpha_dialog.h"
#include "skin/frames/alpha_picture.h"
#include "skin/paint/rects.h"
#include "ui/geometry.h"
#include "ui/window_info.h"

namespace vantrel::skin {
namespace {

// IDOK, IDCANCEL and the other ids of standard buttons.
constexpr WPARAM kLastStandardCommand = 15;

void SendTo(const ui::Window& window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    if (window.Handle() != nullptr) {
        SendMessageW(window.Handle(), message, wParam, lParam);
    }
}

}  // namespace

void COrvaneAlphaCompanion::Link(COrvaneAlphaDialog& layered, SkinnedWindow& outer,
                                 COrvaneAlphaCompanion* inner) {
    layeredWindow_ = &layered;
    outerWindow_ = &outer;
    innerCompanion_ = inner;
}

bool COrvaneAlphaCompanion::BindElement(int resourceId) {
    return Skinned::BindElement(resourceId) && outerWindow_->BindElement(resourceId);
}

LRESULT COrvaneAlphaCompanion::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: {
            const LRESULT result = DefaultProc(message, wParam, lParam);
            // Hidden until its creator shows it.
            ui::ModifyStyle(Handle(), WS_VISIBLE, 0);
            menuBar_.PrepareMenuBar(Handle());
            return result;
        }
        case WM_SIZE:
            return OnSize(wParam, lParam);
        case WM_SETTEXT:
            SendTo(*layeredWindow_, message, wParam, lParam);
            break;
        case WM_ERASEBKGND:
            EraseCompanion(reinterpret_cast<HDC>(wParam));
            return 1;
        case WM_SHOWWINDOW:
            // Not when hidden, nor when coming back with a restored owner: the window would jump.
            if (wParam != 0 && lParam == 0) {
                const LRESULT result = DefaultProc(message, wParam, lParam);
                SendTo(*outerWindow_, MSG_ALPHA_FOLLOW);
                return result;
            }
            break;
        case MSG_ALPHA_FOLLOW:
            PlaceDialog();
            SendTo(*outerWindow_, MSG_ALPHA_FOLLOW);
            return 1;
        case WM_MEASUREITEM:
        case WM_DRAWITEM:
            if (HandleMenuItemMessage(Handle(), message, lParam)) {
                return 1;
            }
            break;
        case WM_NCPAINT:
            if (MenuOf(Handle()) != nullptr) {
                DefaultProc(message, wParam, lParam);
                SendMenuBarItems(Handle());
            }
            return 1;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            if (wParam == VK_ESCAPE || wParam == VK_F4 || wParam == VK_RETURN) {
                return 1;
            }
            break;
        case WM_COMMAND:
            return OnCommand(wParam, lParam);
        default:
            break;
    }
    return DefaultProc(message, wParam, lParam);
}

// However the dialog ends, its frame must not stay behind.
void COrvaneAlphaCompanion::OnWindowGone() {
    menuBar_.Restore();
    layeredWindow_->Close();
}

LRESULT COrvaneAlphaCompanion::OnSize(WPARAM wParam, LPARAM lParam) {
    if (inSizing_) {
        return 1;
    }
    inSizing_ = true;
    const LRESULT result = DefaultProc(WM_SIZE, wParam, lParam);
    if (innerCompanion_ != nullptr) {
        PlaceDialog();
    } else {
        SendTo(*layeredWindow_, MSG_ALPHA_FIT);
    }
    InvalidateRect(Handle(), nullptr, TRUE);
    inSizing_ = false;
    return result;
}

// A dialog that refuses the command, as after a failed validation, stays visible.
LRESULT COrvaneAlphaCompanion::OnCommand(WPARAM wParam, LPARAM lParam) {
    const auto isShown = [this] { return (ui::Style(Handle()) & WS_VISIBLE) != 0; };
    const bool wasShown = isShown();
    const LRESULT result = DefaultProc(WM_COMMAND, wParam, lParam);
    if (wParam >= IDOK && wParam <= kLastStandardCommand && wasShown && !isShown()) {
        layeredWindow_->Close();
    }
    return result;
}

void COrvaneAlphaCompanion::PlaceDialog() const {
    if (innerCompanion_ != nullptr && innerCompanion_->Handle() != nullptr) {
        ui::MoveTo(innerCompanion_->Handle(), Grow(ui::ClientRect(Handle()), kDialogOverhang));
    }
}

void COrvaneAlphaCompanion::EraseCompanion(HDC dc) const {
    RECT area = ui::AtOrigin(ui::WindowRect(Handle()));
    ui::FillSolid(dc, area, Element().BackColour);
    if (innerCompanion_ == nullptr) {
        area.right -= kDialogOverhang.left + kDialogOverhang.right;
        area.bottom -= kDialogOverhang.top + kDialogOverhang.bottom;
    }
    if (Element().DrawBackground) {
        DrawAlphaInterior(dc, Element(), area);
    }
}

}  // namespace vantrel::skin
