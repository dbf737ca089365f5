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

// Each says what was found, so that the provider knows what to set right.
std::wstring UnreadableStoreText(CLocalStore::LoadObstacle obstacle) {
    return obstacle == CLocalStore::LoadObstacle::TooLong
               ? L"设置文件set.db超过1 GiB,不是管理终端保存的设置.为免覆盖该文件,管理终端将退出,"
                 L"请移走该文件后再运行."
           : obstacle == CLocalStore::LoadObstacle::NoTarget
               ? L"设置文件set.db是一个链接,它指向的位置不存在或无法到达(例如其所在的驱动器已不在)."
                 L"为免覆盖该链接,"
                 L"管理终端将退出,请检查该链接后再运行."
           : obstacle == CLocalStore::LoadObstacle::Foreign
               ? L"设置文件set.db是一个指向其他位置的文件的链接,或是其他位置的文件的另一个名字,"
                 L"不是管理终端自己保存的设置."
                 L"为免读入或覆盖其他程序的文件,"
                 L"管理终端将退出,请移走该链接后再运行;若有set.db.old,其中是上次保存的设置,管理终端将读入它."
           : obstacle == CLocalStore::LoadObstacle::OldForeign
               ? L"没有设置文件set.db,而上次关闭时留下的set.db.old是一个链接,或是其他位置的文件的另一个名字,"
                 L"不是管理终端自己保存的设置.为免读入或移走其他程序的文件,管理终端将退出,请移走set.db."
                 L"old后再运行."
           : obstacle == CLocalStore::LoadObstacle::OldFolder
               ? L"没有设置文件set.db,而上次关闭时留下的set.db.old是一个文件夹.为免丢失其中的内容,"
                 L"管理终端将退出,请移走该文件夹后再运行."
           : obstacle == CLocalStore::LoadObstacle::OldNoAccess
               ? L"没有设置文件set.db,而上次关闭时留下的set.db.old无法取回:没有读取或改名该文件的权限,"
                 L"或该文件正被其他程序占用.为免丢失其中的设置,管理终端将退出,请检查该文件后再运行."
           : obstacle == CLocalStore::LoadObstacle::NoCopy
               ? L"设置文件set.db已损坏,且无法在其旁边保存损坏文件的副本(副本set.db.damaged已有100个,"
                 L"或该文件夹不可写入).为免丢失其中的设置,管理终端将退出,请移走旧的副本后再运行."
               : L"读取设置文件set.db失败:没有读取该文件的权限,或该文件正被其他程序占用,或该位置是一个文件夹."
                 L"为免覆盖其中的设置,管理终端将退出,请检查该文件后再运行.";
}

// Says what was found in the save's way, and where the settings that were there before are now.
std::wstring UnsavedStoreText(const CLocalStore& store) {
    using Obstacle = CLocalStore::SaveObstacle;
    const Obstacle why = store.LastSaveObstacle();
    const std::wstring reason =
        why == Obstacle::OldNameTaken
            ? L"set.db.old不是管理终端保存的设置文件(例如是一个链接或文件夹),或无法删除它,"
              L"或它占着位置,使set.db无法移到set.db.old"
        : why == Obstacle::CannotWrite
            ? L"无法写入set.db.new:该文件夹不可写入、磁盘已满,或其他程序的文件占用了它的位置"
        : why == Obstacle::NameTaken ? L"set.db已不是管理终端自己的设置文件:"
                                       L"其他程序在该位置放了链接、文件夹或它自己的文件,或正占用着它"
        : why == Obstacle::Displaced ? L"写好的set.db.new在放入set.db之前被其他程序的文件或链接换掉了"
                                     : L"启动时未能读取set.db";
    const CLocalStore::Kept kept = store.KeptAt();
    const std::wstring where = kept == CLocalStore::Kept::Aside ? L"之前保存的设置留在set.db.old中."
                               : kept == CLocalStore::Kept::AtItsName
                                   ? L"之前保存的设置仍在set.db中,未被改动."
                                   : L"该文件夹中没有之前保存的设置.";
    return L"本次修改的设置未能保存到set.db:" + reason + L"." + where;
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
        ui::ShowMessage(nullptr, UnreadableStoreText(state.store.Obstacle()));
        return;
    }
    CWardlowDlg(state).RunModal();
    // The close saved last; its window is gone by now.
    if (state.store.LastSaveObstacle() != CLocalStore::SaveObstacle::None) {
        ui::ShowMessage(nullptr, UnsavedStoreText(state.store));
    }
}

}  // namespace
}  // namespace vantrel::console

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    vantrel::console::Run();
    return 0;
}
