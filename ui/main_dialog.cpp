#include "ui/main_dialog.h"

#include <array>

#include "ui/gdi.h"
#include "ui/geometry.h"
#include "ui/window_info.h"

namespace vantrel::ui {
namespace {

constexpr UINT kAboutCommand = 0x10;
// The system uses the low four bits of a system command for itself.
constexpr WPARAM kSystemCommandMask = 0xFFF0;

}  // namespace

void MainDialog::OnInitDialog() {
    std::array<wchar_t, 128> aboutItem{};
    if (LoadStringW(ThisModule(), IDS_ABOUT_ITEM, aboutItem.data(), aboutItem.size()) > 0) {
        HMENU menu = GetSystemMenu(Handle(), FALSE);
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, kAboutCommand, aboutItem.data());
    }

    icon_ = LoadIconW(ThisModule(), MAKEINTRESOURCEW(IDI_PROGRAM));
    for (const WPARAM size : {ICON_BIG, ICON_SMALL}) {
        SendMessageW(Handle(), WM_SETICON, size, reinterpret_cast<LPARAM>(icon_));
    }
}

LRESULT MainDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SYSCOMMAND && (wParam & kSystemCommandMask) == kAboutCommand) {
        CAboutDlg().RunModal(Handle());
        return 0;
    }
    if (message == WM_PAINT && IsIconic(Handle())) {
        PaintMinimised();
        return 0;
    }
    if (message == WM_QUERYDRAGICON) {
        return reinterpret_cast<LRESULT>(icon_);
    }
    return Dialog::WindowProc(message, wParam, lParam);
}

void MainDialog::PaintMinimised() const {
    const PaintDC dc(Handle());
    const RECT client = ClientRect(Handle());
    DrawIcon(dc, (Width(client) - GetSystemMetrics(SM_CXICON)) / 2,
             (Height(client) - GetSystemMetrics(SM_CYICON)) / 2, icon_);
}

}  // namespace vantrel::ui
