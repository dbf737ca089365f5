// The settings page: three tabs, and the button that saves the one that is shown.
#pragma once

#include "console/pages/general_setting_page.h"
#include "console/pages/rule_pages.h"
#include "console/pages/tab_sheet.h"

namespace vantrel::console {

class CGlobalConfigPage : public CColorBackDlg {
public:
    explicit CGlobalConfigPage(ConsoleState& state);

private:
    void OnInitDialog() override;
    void OnSize(const RECT& client) override;

    void SaveAllSettings();
    bool ApplyGlobalSettings();
    netlib::NetErrorCode InformServer(SettingsTab& tab);

    CTabSheet tabs_;
    CGeneralSettingPage general_;
    CIpRulePage ipRules_;
    CTrustDomainPage domains_;
};

}  // namespace vantrel::console
