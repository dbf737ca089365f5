// Opening documents and running the batch scripts through the shell. A bare name is looked for in the
// current folder, and a script counts as done once it has started.
#pragma once

#include <windows.h>

#include <string>

namespace vantrel::ui {

inline constexpr const wchar_t* kStartScriptDone = L"执行启动服务脚本完成! ";
inline constexpr const wchar_t* kStopScriptDone = L"执行停止服务脚本完成! ";

// Whether it worked is not asked.
void ShellOpen(const wchar_t* name);

// Afterwards it shows `doneText`, or why the script could not be started.
void RunScript(HWND owner, const std::wstring& script, const wchar_t* doneText);
// Announces the script before it runs it.
void RunInstallScript(HWND owner, const std::wstring& script);

}  // namespace vantrel::ui
