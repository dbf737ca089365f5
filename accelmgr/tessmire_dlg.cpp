#include "accelmgr/tessmire_dlg.h"

#include "accelmgr/resource_ids.h"
#include "common/path.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/win32/wide.h"
#include "ui/message_box.h"
#include "ui/shell.h"

namespace vantrel::accelmgr {
namespace {

constexpr unsigned kKilledExitCode = 4;

// Ends the first process of exactly that name.
bool KillProcessByName(const std::string& imageName) {
    const auto process = platform::FindProcess(imageName);
    return process && platform::EndProcess(*process, kKilledExitCode);
}

}  // namespace

void CTessmireDlg::OnInitDialog() {
    MainDialog::OnInitDialog();

    OnCommand(IDC_START_SERVER,
              [this] { ui::RunScript(Handle(), L"run_ostrand2.bat", ui::kStartScriptDone); });
    OnCommand(IDC_STOP_SERVER, [this] { StopAndKill(L"stop_ostrand2.bat", "Brenmoor.exe"); });
    OnCommand(IDC_INSTALL_SERVER, [this] { ui::RunInstallScript(Handle(), L"install_ostrand2.bat"); });
    OnCommand(IDC_UNINSTALL_SERVER, [this] { ui::RunInstallScript(Handle(), L"uninstall_ostrand2.bat"); });

    OnCommand(IDC_START_WATCHDOG,
              [this] { ui::RunScript(Handle(), L"run_keepAlive.bat", ui::kStartScriptDone); });
    OnCommand(IDC_STOP_WATCHDOG, [this] { StopAndKill(L"stop_keepAlive.bat", "Pellwick2.exe"); });
    OnCommand(IDC_INSTALL_WATCHDOG, [this] { ui::RunInstallScript(Handle(), L"install_keepAlive.bat"); });
    OnCommand(IDC_UNINSTALL_WATCHDOG, [this] { ui::RunInstallScript(Handle(), L"uninstall_keepAlive.bat"); });

    OnCommand(IDC_VIEW_SERVICES, [] { ui::ShellOpen(L"services.msc"); });
    OnCommand(IDC_VIEW_PROCESSES, [] { ui::ShellOpen(L"PrcView.exe"); });

    WarnIfServerIsNotAbove();
}

void CTessmireDlg::StopAndKill(const std::wstring& script, const std::string& imageName) const {
    ui::RunScript(Handle(), script, ui::kStopScriptDone);
    const wchar_t* outcome = KillProcessByName(imageName) ? L" 成功! " : L" 失败, 可能进程未运行! ";
    ui::ShowMessage(Handle(), L"杀死进程 " + platform::ToWide(imageName) + outcome, ui::kFriendlyCaption);
}

void CTessmireDlg::WarnIfServerIsNotAbove() const {
    const std::string program = platform::ExecutablePath();
    const std::string_view folder = FolderOf(program);
    const std::string parent(FolderOf(folder.substr(0, folder.size() - 1)));
    if (parent.empty() || !platform::PathExists(parent + "Ostrand.exe")) {
        ui::ShowMessage(Handle(),
                        L"二级加速服务程序应该运行在　ＺＥＬＫ服务程序的直接子目录下,　为保障正常运作,"
                        L"　请转移运行目录位置! ",
                        ui::kFriendlyCaption);
    }
}

}  // namespace vantrel::accelmgr
