#include "ui/shell.h"

#include <shellapi.h>

#include "ui/message_box.h"

namespace vantrel::ui {
namespace {

constexpr INT_PTR kLastShellError = 32;

INT_PTR Open(const wchar_t* name) {
    return reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", name, nullptr, nullptr, SW_SHOWNORMAL));
}

}  // namespace

void ShellOpen(const wchar_t* name) {
    Open(name);
}

void RunScript(HWND owner, const std::wstring& script, const wchar_t* doneText) {
    const INT_PTR result = Open(script.c_str());
    ShowMessage(owner,
                result > kLastShellError ? doneText
                                         : L"尝试执行脚本:" + script + L", 但运行失败(Error:" +
                                               std::to_wstring(result) + L"),可能目标文件不存在.",
                kFriendlyCaption);
}

void RunInstallScript(HWND owner, const std::wstring& script) {
    ShowMessage(owner, L"正在执行脚本:" + script, kFriendlyCaption);
    RunScript(owner, script, L"执行脚本完成! 可以通过查看服务来查看结果,如果是第一次安装可能需要重启系统");
}

}  // namespace vantrel::ui
