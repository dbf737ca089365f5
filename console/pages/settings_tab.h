// What the settings page asks of each of its tabs.
#pragma once

#include "console/pages/color_back_dlg.h"

namespace vantrel::console {

class SettingsTab : public CColorBackDlg {
public:
    enum class SaveResult {
        Saved,
        Refused,  // the provider has been told why
        NotWritten,
    };

    using CColorBackDlg::CColorBackDlg;

    // Takes the controls into the store and writes the tab's file for the server.
    virtual SaveResult SaveSettings() = 0;
    // Tells the running server of what was saved.
    virtual netlib::NetErrorCode InformServer() = 0;
};

}  // namespace vantrel::console
