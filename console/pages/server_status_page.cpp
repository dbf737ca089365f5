#include "console/pages/server_status_page.h"

#include "common/admin_protocol.h"
#include "common/text.h"
#include "console/pages/resource_ids.h"
#include "ui/message_box.h"
#include "ui/shell.h"

namespace vantrel::console {
namespace {

constexpr UINT_PTR kRefreshTimer = 1;
constexpr std::chrono::seconds kRefreshPeriod{1};

struct ScriptButton {
    int id;
    const wchar_t* script;
};

constexpr ScriptButton kInstallButtons[] = {
    {IDC_INSTALL_SERVER, L"install_ostrand.bat"},
    {IDC_UNINSTALL_SERVER, L"uninstall_ostrand.bat"},
    {IDC_INSTALL_WATCHDOG, L"install_keepAlive.bat"},
    {IDC_UNINSTALL_WATCHDOG, L"uninstall_keepAlive.bat"},
};

constexpr ScriptButton kServiceButtons[] = {
    {IDC_RUN_SERVICE, kRunServerScript},
    {IDC_STOP_SERVICE, kStopServerScript},
    {IDC_RUN_WATCHDOG, L"run_keepAlive.bat"},
    {IDC_STOP_WATCHDOG, L"stop_keepAlive.bat"},
};

std::vector<platform::DriveSpace> FixedDriveSpaces() {
    std::vector<platform::DriveSpace> spaces;
    for (const char letter : platform::FixedDrives()) {
        spaces.push_back(platform::GetDriveSpace(letter).value_or(platform::DriveSpace()));
    }
    return spaces;
}

}  // namespace

CServerStatusPage::CServerStatusPage(ConsoleState& state) : CColorBackDlg(IDD_STATUS, state) {}

void CServerStatusPage::OnInitDialog() {
    for (const ScriptButton& button : kInstallButtons) {
        OnCommand(button.id, [this, button] { ui::RunInstallScript(Handle(), button.script); });
    }
    for (const ScriptButton& button : kServiceButtons) {
        OnCommand(button.id, [this, button] { ui::RunScript(Handle(), button.script, L"执行脚本完成! "); });
    }
    OnCommand(IDC_SERVICE_MANAGER, [] { ui::ShellOpen(L"services.msc"); });
    OnCommand(IDC_PAUSE_SERVICE, [this] { SetServiceState(ServiceState::Paused); });
    OnCommand(IDC_RESUME_SERVICE, [this] { SetServiceState(ServiceState::Normal); });

    StartTimer(kRefreshTimer, kRefreshPeriod, [this] {
        if (IsWindowVisible(Handle())) {
            RefreshStatus();
        }
    });
}

void CServerStatusPage::Exchange(ui::DataExchange& exchange) {
    exchange.Text(IDC_SERVER_ID, texts_.serverId);
    exchange.Text(IDC_SERVER_STATE, texts_.serverState);
    exchange.Text(IDC_SENT_SIZE, texts_.sentSize);
    exchange.Text(IDC_RECEIVED_SIZE, texts_.receivedSize);
    exchange.Text(IDC_SEND_SPEED, texts_.sendSpeed);
    exchange.Text(IDC_RECEIVE_SPEED, texts_.receiveSpeed);
    exchange.Text(IDC_DEFAULT_SPEED, texts_.defaultSpeed);
    exchange.Text(IDC_CONNECTION_LIMIT, texts_.connectionLimit);
    exchange.Text(IDC_SOURCE_LIMIT, texts_.sourceLimit);
    exchange.Text(IDC_FOLDER_COUNTS, folderCounts_);
    exchange.Text(IDC_FILES_WAITING, texts_.filesWaiting);
    exchange.Text(IDC_FILES_PUBLISHED, texts_.filesPublished);
    exchange.Text(IDC_DISK_TOTAL, texts_.diskTotal);
    exchange.Text(IDC_DISK_USED, texts_.diskUsed);
    exchange.Text(IDC_DISK_FREE, texts_.diskFree);
    exchange.Text(IDC_RUNNING_TIME, runningTime_);
}

void CServerStatusPage::RefreshStatus() {
    const bool connected = State().link.Connected();
    FormatServerStatus(State().link.Status(), connected, texts_);
    FormatDiskSpace(FixedDriveSpaces(), texts_);

    const FolderCounts counts = Store().dirs.CountFolders();
    folderCounts_ = Format("%zu / %zu", counts.main, counts.sub);

    const std::time_t started = State().serverStartTime;
    runningTime_ = connected && started != 0 ? FormatRunningTime(platform::WallTime() - started) : "";
    WriteControls();
}

void CServerStatusPage::SetServiceState(ServiceState state) {
    if (!State().link.Connected()) {
        ui::ShowMessage(Handle(), L"管理终端没有连接到服务器,请启动服务器并建立连接后再尝试.",
                        ui::kFriendlyCaption);
        return;
    }
    const std::string name = std::string(kAdminSwitchMark).append(kAdminSwitchSuspendService);
    if (Lintrove().SetGlobalConfig(name.c_str(), static_cast<std::uint8_t>(state), 0, 0, 0, 0) ==
        netlib::NET_OK) {
        Hint(L"动态设置成功");
    } else {
        ReportFailedRequest();
    }
}

}  // namespace vantrel::console
