/*
 * Gives the pages their shared background and their shared messages. WindowProc offers each
 * message to PaintPageColour first and passes on what that leaves unanswered. The Require and
 * Check helpers show their own message on failure, so a caller only has to stop.
 */
#include "console/pages/color_back_dlg.h"

#include "platform/win32/wide.h"
#include "ui/gdi.h"
#include "ui/message_box.h"
#include "ui/window_info.h"

namespace vantrel::console {
namespace {

constexpr COLORREF kPageColour = RGB(247, 248, 250);

}  // namespace

std::optional<LRESULT> PaintPageColour(HWND dialog, UINT message, WPARAM wParam) {
    // Static because Windows goes on using the returned brush after the call; one destroyed on
    // return would leave the controls without a valid background.
    static const ui::Brush brush(CreateSolidBrush(kPageColour));
    const auto dc = reinterpret_cast<HDC>(wParam);
    if (message == WM_ERASEBKGND) {
        ui::FillSolid(dc, ui::ClientRect(dialog), kPageColour);
        return TRUE;
    }
    if (message == WM_CTLCOLORSTATIC) {
        // Covers the cells behind the text, which the brush does not colour.
        SetBkColor(dc, kPageColour);
        return reinterpret_cast<LRESULT>(brush.get());
    }
    return std::nullopt;
}

LRESULT CColorBackDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // An empty optional means "not handled", which a plain result could not express, as 0 is a
    // valid answer.
    if (const auto result = PaintPageColour(Handle(), message, wParam)) {
        return *result;
    }
    if (message == WM_SIZE) {
        // Only informs the page; the message still goes on to the base class.
        OnSize(ui::ClientRect(Handle()));
    }
    return Dialog::WindowProc(message, wParam, lParam);
}

bool CColorBackDlg::RequireLink() const {
    const bool connected = state_.link.Connected();
    if (!connected) {
        ui::ShowMessage(Handle(), L"操作取消, 管理终端没有连接到服务器,请启动服务器并建立连接后再尝试.",
                        ui::kFriendlyCaption);
    }
    return connected;
}

bool CColorBackDlg::CheckResult(netlib::NetErrorCode result, const std::wstring& advice) const {
    if (result != netlib::NET_OK) {
        ui::ShowMessage(Handle(), platform::ToWide(_Net_GetErrorMsg(result)) + advice);
    }
    return result == netlib::NET_OK;
}

void CColorBackDlg::Hint(const std::wstring& text) const {
    ui::ShowMessage(Handle(), text, kHintCaption);
}

void CColorBackDlg::ReportFailedRequest(const std::wstring& detail) const {
    ui::ShowMessage(Handle(), L"向服务器提交请求失败,请确认服务器正常运行和连接后重试." + detail,
                    kFailureCaption);
}

}  // namespace vantrel::console
