// On request, the resources that are being downloaded and the users of one of them.
#pragma once

#include <vector>

#include "console/pages/color_back_dlg.h"
#include "ui/controls.h"

namespace vantrel::console {

class COnlinePage : public CColorBackDlg {
public:
    explicit COnlinePage(ConsoleState& state);

private:
    void OnInitDialog() override;

    void RefreshActiveResources();
    void QueryResourceUsers();

    ui::ListView resources_;
    ui::ListView users_;
    std::vector<netlib::DirTaskEntry> tasks_;  // one for each row of the resource list
};

}  // namespace vantrel::console
