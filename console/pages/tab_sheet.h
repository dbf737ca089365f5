// A tab control with one page window for each tab. The pages belong to whoever adds them.
#pragma once

#include <string>
#include <vector>

#include "ui/dialog.h"

namespace vantrel::console {

class CTabSheet : public ui::Control {
public:
    // Creates the page's window inside the sheet.
    void AddPage(std::wstring caption, ui::Dialog& page);
    // Negative when there is no tab.
    int SelectedTab() const;

private:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    std::optional<LRESULT> OnReflectedNotify(const NMHDR& notification) override;

    void LayoutPages() const;
    void ShowSelectedPage() const;

    std::vector<HWND> pages_;
};

}  // namespace vantrel::console
