#include "console/pages/tab_sheet.h"

#include <commctrl.h>

#include "ui/geometry.h"
#include "ui/window_info.h"

namespace vantrel::console {
namespace {

constexpr int kPageMargin = 5;
constexpr SIZE kTabPadding{12, 5};

}  // namespace

void CTabSheet::AddPage(std::wstring caption, ui::Dialog& page) {
    if (!page.CreateChild(Handle())) {
        return;
    }
    TabCtrl_SetPadding(Handle(), kTabPadding.cx, kTabPadding.cy);
    const TCITEMW tab{.mask = TCIF_TEXT, .pszText = caption.data()};
    TabCtrl_InsertItem(Handle(), pages_.size(), &tab);
    pages_.push_back(page.Handle());
    LayoutPages();
    ShowSelectedPage();
}

int CTabSheet::SelectedTab() const {
    return TabCtrl_GetCurSel(Handle());
}

LRESULT CTabSheet::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const LRESULT result = DefaultProc(message, wParam, lParam);
    if (message == WM_SIZE) {
        LayoutPages();
    }
    return result;
}

std::optional<LRESULT> CTabSheet::OnReflectedNotify(const NMHDR& notification) {
    if (notification.code == TCN_SELCHANGE) {
        ShowSelectedPage();
    }
    return std::nullopt;
}

void CTabSheet::LayoutPages() const {
    RECT firstTab{};
    TabCtrl_GetItemRect(Handle(), 0, &firstTab);
    RECT area = ui::Inset(ui::ClientRect(Handle()), kPageMargin);
    area.top += ui::Height(firstTab);
    for (HWND page : pages_) {
        ui::MoveTo(page, area);
    }
}

void CTabSheet::ShowSelectedPage() const {
    int tab = 0;
    for (HWND page : pages_) {
        ShowWindow(page, tab++ == SelectedTab() ? SW_SHOW : SW_HIDE);
    }
}

}  // namespace vantrel::console
