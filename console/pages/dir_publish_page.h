// The publishing page: the machine's folders on the left, the publishing list on the right, and the
// settings of the selected entry below. The list is changed only after the server has agreed.
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <functional>

#include "console/model/ad_texts.h"
#include "console/pages/color_back_dlg.h"
#include "console/pages/link_export_page.h"
#include "console/pages/published_tree.h"
#include "console/pages/shell_folder_view.h"

namespace vantrel::console {

class CDirPublishPage : public CColorBackDlg {
public:
    CDirPublishPage(ConsoleState& state, CLinkExportPage& exportPage);

private:
    void OnInitDialog() override;
    void Exchange(ui::DataExchange& exchange) override;
    // Exchanges the fields whose id is `wanted`.
    void ExchangeFields(ui::DataExchange& exchange, const std::function<bool(int)>& wanted);
    bool ReadEnabledControls();
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void RegisterHandlers();

    // The selection
    void OnSelectionChanged();
    void UpdateControlState();
    // These two give nothing after telling the provider what to select.
    const PublishedDirRecord* RequireEntry() const;
    DirList::Entries RequireTargets(const wchar_t* hint) const;
    void ExportSelected();
    void OpenTreeLocation() const;
    void OpenShellLocation() const;

    // The list
    void AddSelectedFolder();
    void RescanSelected();
    void RescanAll();
    void DropFiles(HDROP drop);
    void DeleteSelected();
    bool ScanFolder(const std::string& path, const wchar_t* noFolderHint);
    void AddDirTree(const std::string& path);
    void OnListChanged();

    // Publishing
    void SetSelectedPublished(bool published);
    netlib::NetErrorCode PublishDir(const PublishedDirRecord& entry) const;
    netlib::NetErrorCode UnpublishDir(const PublishedDirRecord& entry) const;

    // An entry's settings
    void ShowSettings(const DirSettings& settings);
    void SaveDirSettings();
    bool RequireIdleQueue() const;
    bool ApplyDirSettings(const std::string& path, const DirSettings& settings) const;

    CLinkExportPage& exportPage_;
    CShellFolderView folders_;
    PublishedTree published_;
    // As last exchanged with the controls.
    DirSettings settings_{.npLimit = 0, .srcLimit = 0};
    AdTexts ads_;
};

}  // namespace vantrel::console
