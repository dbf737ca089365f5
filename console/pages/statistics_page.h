// The statistics page: the server's status, and two tabs that are still empty.
#pragma once

#include "console/pages/server_status_page.h"
#include "console/pages/tab_sheet.h"

namespace vantrel::console {

using CHistoryPage = CColorBackDlg;
using CAnalysisPage = CColorBackDlg;

class CStatisticsPage : public CColorBackDlg {
public:
    explicit CStatisticsPage(ConsoleState& state);

private:
    void OnInitDialog() override;
    void OnSize(const RECT& client) override;

    CTabSheet tabs_;
    CServerStatusPage status_;
    CHistoryPage history_;
    CAnalysisPage analysis_;
};

}  // namespace vantrel::console
