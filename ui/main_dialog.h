// The dialog that is a program's main window: it has the program's icon, and an item in its system
// menu that opens the About box.
#pragma once

#include "ui/dialog.h"
#include "ui/resource_ids.h"

namespace vantrel::ui {

class CAboutDlg : public Dialog {
public:
    CAboutDlg() : Dialog(IDD_ABOUT) {}
};

class MainDialog : public Dialog {
public:
    explicit MainDialog(Units units = Units::Dialog) : Dialog(IDD_MAIN, units) {}

protected:
    void OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void PaintMinimised() const;

    HICON icon_ = nullptr;  // shared, so never destroyed
};

}  // namespace vantrel::ui
