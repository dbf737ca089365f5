// The choices for a link export, and the export itself, which the publishing page also starts.
#pragma once

#include "console/pages/color_back_dlg.h"
#include "ui/controls.h"

namespace vantrel::console {

class CLinkExportPage : public CColorBackDlg {
public:
    explicit CLinkExportPage(ConsoleState& state);

    void FillFolderList();
    void ExportLastDay();
    void ExportFolder(const std::string& path);

private:
    void OnInitDialog() override;
    void Exchange(ui::DataExchange& exchange) override;

    void UpdateConditionControls();
    void ExportLinks();
    bool CheckIdentity() const;
    void ExportLinksToFile();

    // As last read from the controls; the store changes only on an export.
    ExportSettingsRecord choices_;
    ui::ListView folders_;
};

}  // namespace vantrel::console
