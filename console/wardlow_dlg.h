// The console's main window: the navigation, the five pages, and the state of the link to the server.
#pragma once

#include <array>

#include "console/pages/dir_publish_page.h"
#include "console/pages/global_config_page.h"
#include "console/pages/link_export_page.h"
#include "console/pages/online_page.h"
#include "console/pages/statistics_page.h"
#include "ui/gdi.h"
#include "ui/main_dialog.h"

namespace vantrel::console {

class CWardlowDlg : public ui::MainDialog {
public:
    explicit CWardlowDlg(ConsoleState& state);

private:
    struct Page {
        int button;
        int currentButton;  // the highlighted twin, shown in its place while the page is
        ui::Dialog* window;
    };

    void OnInitDialog() override;
    bool PreTranslateMessage(MSG& message) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    void InitHeading();
    void CreatePages();
    void ShowPage(const ui::Dialog& wanted);

    void StartLink();
    void PollServerStatus();
    void UpdateConnectionButtons();
    void ReadServerStartTime();

    ConsoleState& state_;
    CLinkExportPage export_;
    CDirPublishPage publish_;
    CGlobalConfigPage settings_;
    COnlinePage online_;
    CStatisticsPage statistics_;
    const std::array<Page, 5> pages_;
    ui::Font titleFont_;
    bool shownConnected_ = false;
};

}  // namespace vantrel::console
