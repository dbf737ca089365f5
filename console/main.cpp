// Wardlow, the console with which the provider administers the server on the same machine.
#include <windows.h>

#include <objbase.h>

#include "common/path.h"
#include "console/skin_bindings.h"
#include "console/wardlow_dlg.h"
#include "platform/process.h"
#include "ui/controls.h"
#include "ui/message_box.h"

namespace vantrel::console {
namespace {

// The mutex is held until the process ends.
bool IsAlreadyRunning() {
    return CreateMutexW(nullptr, TRUE, L"Wardlow") != nullptr && GetLastError() == ERROR_ALREADY_EXISTS;
}

void Run() {
    if (IsAlreadyRunning()) {
        ui::ShowMessage(nullptr, L"已经有一个程序实例在运行,请手动切换到该程序",
                        L"Zelk Server Manager 友好提示");
        return;
    }
    CoInitialize(nullptr);  // for the shell's folders
    ui::RegisterCommonControls();

    const std::string folder(FolderOf(platform::ExecutablePath()));
    const bool skinned = LoadConsoleSkin(JoinPath(folder, "server.osk"));

    netlib::ILintrove* created = nullptr;
    const std::unique_ptr<netlib::ILintrove, decltype(&_ClearLintrove)> lintrove(_InitLintrove(&created),
                                                                                 &_ClearLintrove);
    if (!lintrove) {
        ui::ShowMessage(nullptr, L"加载Net.dll失败,请确认软件完整安装再运行.");
        return;
    }

    ConsoleState state{.lintrove = *lintrove, .store = CLocalStore(folder), .skinned = skinned};
    // On defaults the console would write them into the server's settings, and its first save would
    // replace the provider's list.
    if (state.store.Load() == CLocalStore::LoadOutcome::Unreadable) {
        ui::ShowMessage(nullptr,
                        L"读取设置文件set.db失败,该文件可能正被其他程序占用.为免覆盖其中的设置,"
                        L"管理终端将退出,请关闭占用该文件的程序后再运行.");
        return;
    }
    CWardlowDlg(state).RunModal();
}

}  // namespace
}  // namespace vantrel::console

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    vantrel::console::Run();
    return 0;
}
