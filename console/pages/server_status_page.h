// The server's figures, refreshed while they can be seen, and the buttons that manage the two services.
#pragma once

#include "console/model/status_texts.h"
#include "console/pages/color_back_dlg.h"

namespace vantrel::console {

inline constexpr const wchar_t* kRunServerScript = L"run_ostrand.bat";
inline constexpr const wchar_t* kStopServerScript = L"stop_ostrand.bat";

class CServerStatusPage : public CColorBackDlg {
public:
    explicit CServerStatusPage(ConsoleState& state);

private:
    enum class ServiceState : std::uint8_t { Normal = 0, Paused = 1 };

    void OnInitDialog() override;
    void Exchange(ui::DataExchange& exchange) override;

    void RefreshStatus();
    void SetServiceState(ServiceState state);

    StatusTextRecord texts_;
    std::string folderCounts_;
    std::string runningTime_;
};

}  // namespace vantrel::console
