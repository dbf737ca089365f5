#include "skin/frames/caption_tip.h"

#include <commctrl.h>

#include "ui/geometry.h"
#include "ui/window_info.h"

namespace vantrel::skin {
namespace {

constexpr int kDelayMs = 2000;

}  // namespace

void CaptionTip::Create(HWND frame) {
    const INITCOMMONCONTROLSEX classes{sizeof classes, ICC_BAR_CLASSES};
    InitCommonControlsEx(&classes);
    frame_ = frame;
    if (window_.Create({.className = TOOLTIPS_CLASSW, .style = WS_POPUP, .parent = frame})) {
        SetTool(TTM_ADDTOOLW, L"", {});
        SendMessageW(window_.Handle(), TTM_SETDELAYTIME, TTDT_AUTOMATIC, kDelayMs);
    }
}

void CaptionTip::Offer(const wchar_t* text, const RECT& button) {
    const RECT client = ui::ClientRectInWindow(frame_);
    const RECT inClient = ui::Offset(button, -client.left, -client.top);
    SetTool(TTM_NEWTOOLRECTW, text, inClient);
    SetTool(TTM_UPDATETIPTEXTW, text, inClient);
}

void CaptionTip::Clear() {
    if (window_.Handle() != nullptr) {
        Offer(L"", {});
        SendMessageW(window_.Handle(), TTM_POP, 0, 0);
    }
}

// Tools lie in client coordinates, so the move is passed on as one in the client area.
void CaptionTip::RelayMouseMove(POINT onScreen) {
    if (window_.Handle() != nullptr) {
        POINT inClient = onScreen;
        ScreenToClient(frame_, &inClient);
        MSG move{.hwnd = frame_,
                 .message = WM_MOUSEMOVE,
                 .lParam = MAKELPARAM(inClient.x, inClient.y),
                 .pt = onScreen};
        SendMessageW(window_.Handle(), TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&move));
    }
}

void CaptionTip::SetTool(UINT message, const wchar_t* text, const RECT& inClient) {
    if (window_.Handle() != nullptr) {
        // The classic controls refuse the larger record of their successors.
        TTTOOLINFOW tool{.cbSize = TTTOOLINFOW_V2_SIZE,
                         .hwnd = frame_,
                         .rect = inClient,
                         .lpszText = const_cast<wchar_t*>(text)};
        SendMessageW(window_.Handle(), message, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

}  // namespace vantrel::skin
