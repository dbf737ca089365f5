// The modal dialog that follows the server's publishing queue.
#pragma once

#include "console/model/publish_progress.h"
#include "console/pages/console_state.h"
#include "ui/dialog.h"

namespace vantrel::console {

class CQueryProgressDlg : public ui::Dialog {
public:
    explicit CQueryProgressDlg(ConsoleState& state);

private:
    void OnInitDialog() override;
    void Exchange(ui::DataExchange& exchange) override;

    void PollProgress();

    ConsoleState& state_;
    ProgressEstimate estimate_;
    ProgressTexts texts_;
};

}  // namespace vantrel::console
