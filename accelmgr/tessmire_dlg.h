// Tessmire's one window: a button for each script of the acceleration server and of its watchdog.
#pragma once

#include <string>

#include "ui/main_dialog.h"

namespace vantrel::accelmgr {

class CTessmireDlg : public ui::MainDialog {
private:
    void OnInitDialog() override;
    // A process that hangs does not heed its stop script, so it is ended as well.
    void StopAndKill(const std::wstring& script, const std::string& imageName) const;
    void WarnIfServerIsNotAbove() const;
};

}  // namespace vantrel::accelmgr
