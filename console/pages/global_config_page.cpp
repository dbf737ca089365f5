#include "console/pages/global_config_page.h"

#include <array>

#include "console/model/request_values.h"
#include "console/pages/resource_ids.h"
#include "ui/geometry.h"
#include "ui/window_info.h"

namespace vantrel::console {

CGlobalConfigPage::CGlobalConfigPage(ConsoleState& state)
    : CColorBackDlg(IDD_SETTINGS, state), general_(state), ipRules_(state), domains_(state) {}

void CGlobalConfigPage::OnInitDialog() {
    tabs_.Subclass(Item(IDC_TABS));
    tabs_.AddPage(L" 常规设置 ", general_);
    tabs_.AddPage(L" IP规则 ", ipRules_);
    tabs_.AddPage(L" 跨域名许可 ", domains_);
    OnCommand(IDC_SAVE_ALL, [this] { SaveAllSettings(); });
}

void CGlobalConfigPage::OnSize(const RECT& client) {
    SetWindowPos(Item(IDC_SAVE_ALL), nullptr, ui::Width(client) / 2 - 70, client.bottom - 33, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
    ui::MoveTo(Item(IDC_TABS), ui::Inset(client, 0, 0, 0, 40));
}

void CGlobalConfigPage::SaveAllSettings() {
    const std::array<SettingsTab*, 3> tabs{&general_, &ipRules_, &domains_};
    const auto selected = static_cast<std::size_t>(tabs_.SelectedTab());
    if (selected >= tabs.size()) {
        return;
    }
    SettingsTab& tab = *tabs[selected];
    const SettingsTab::SaveResult result = tab.SaveSettings();
    if (result == SettingsTab::SaveResult::Refused) {
        return;
    }
    if (result == SettingsTab::SaveResult::NotWritten || !ApplyGlobalSettings()) {
        Hint(kSaveFailedText);
        return;
    }
    CheckResult(InformServer(tab));
    Hint(L"设置保存成功");
}

// The lock is released before any message is shown: the status poll takes it, and runs behind a message box.
netlib::NetErrorCode CGlobalConfigPage::InformServer(SettingsTab& tab) {
    if (!State().link.Connected()) {
        return netlib::NET_OK;
    }
    const std::lock_guard lock(State().link.ConsoleLock());
    return tab.InformServer();
}

bool CGlobalConfigPage::ApplyGlobalSettings() {
    if (!State().link.Connected()) {
        return false;
    }
    const GeneralSettingsRecord& general = Store().general;
    const auto lowByte = [](std::uint32_t value) { return static_cast<std::uint8_t>(value); };
    CheckResult(Lintrove().SetGlobalConfig(general.protectPwd.c_str(), BandwidthByte(general.upLimit),
                                           lowByte(general.npLimit), lowByte(general.srcLimit),
                                           lowByte(general.isOpenPort80 != 0 ? 80 : general.htpPort),
                                           lowByte(general.htpLimit)));
    return Store().Save();
}

}  // namespace vantrel::console
