#include "console/pages/statistics_page.h"

#include "console/pages/resource_ids.h"
#include "ui/window_info.h"

namespace vantrel::console {

CStatisticsPage::CStatisticsPage(ConsoleState& state)
    : CColorBackDlg(IDD_STATISTICS, state),
      status_(state),
      history_(IDD_HISTORY, state),
      analysis_(IDD_ANALYSIS, state) {}

void CStatisticsPage::OnInitDialog() {
    tabs_.Subclass(Item(IDC_TABS));
    tabs_.AddPage(L" 当前状态 ", status_);
    tabs_.AddPage(L" 历史数据 ", history_);
    tabs_.AddPage(L" 运营分析 ", analysis_);
}

void CStatisticsPage::OnSize(const RECT& client) {
    ui::MoveTo(Item(IDC_TABS), client);
}

}  // namespace vantrel::console
