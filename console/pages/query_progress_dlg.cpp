#include "console/pages/query_progress_dlg.h"

#include "console/pages/color_back_dlg.h"
#include "console/pages/resource_ids.h"
#include "platform/win32/wide.h"
#include "ui/controls.h"
#include "ui/message_box.h"

namespace vantrel::console {
namespace {

constexpr UINT_PTR kPollTimer = 1;

}  // namespace

CQueryProgressDlg::CQueryProgressDlg(ConsoleState& state) : Dialog(IDD_PROGRESS), state_(state) {}

void CQueryProgressDlg::OnInitDialog() {
    SendMessageW(Item(IDC_PROGRESS_BAR), PBM_SETRANGE32, 0, 100);
    PollProgress();
    StartTimer(kPollTimer, ProgressEstimate::kPollPeriod, [this] { PollProgress(); });
}

void CQueryProgressDlg::Exchange(ui::DataExchange& exchange) {
    exchange.Text(IDC_QUEUED, texts_.queued);
    exchange.Text(IDC_BATCH, texts_.batch);
    exchange.Text(IDC_COMPLETION, texts_.completion);
    exchange.Text(IDC_REMAINING, texts_.remaining);
}

void CQueryProgressDlg::PollProgress() {
    if (!state_.link.Connected()) {
        return;
    }
    std::uint32_t batchSize = 0;
    std::uint32_t queued = 0;
    if (const auto result = state_.lintrove.GetPublishProgress(&batchSize, &queued);
        result != netlib::NET_OK) {
        // Closing without a word would look as if publishing had finished.
        HWND owner = IsWindowVisible(Handle()) ? Handle() : GetWindow(Handle(), GW_OWNER);
        ui::ShowMessage(owner, platform::ToWide(_Net_GetErrorMsg(result)), kFailureCaption);
        End(IDCANCEL);
        return;
    }
    texts_ = estimate_.Update(batchSize, queued);
    SendMessageW(Item(IDC_PROGRESS_BAR), PBM_SETPOS, texts_.percent, 0);
    WriteControls();
}

}  // namespace vantrel::console
