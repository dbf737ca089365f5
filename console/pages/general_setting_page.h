// The settings tab for the server's identity, the limits of each file and the global ads.
#pragma once

#include "console/model/ad_texts.h"
#include "console/pages/settings_tab.h"

namespace vantrel::console {

class CGeneralSettingPage : public SettingsTab {
public:
    explicit CGeneralSettingPage(ConsoleState& state);

    SaveResult SaveSettings() override;
    netlib::NetErrorCode InformServer() override;

private:
    void OnInitDialog() override;
    void Exchange(ui::DataExchange& exchange) override;

    void OnRadioPair(int first, int second, const Handler& then);
    void ApplyEnablingRule();
    void ShowPort() const;
    bool CleanDomain();

    // As last read from the controls; the store changes only on a save.
    GeneralSettingsRecord settings_;
    AdTexts ads_;
};

}  // namespace vantrel::console
