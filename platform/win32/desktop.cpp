#include "platform/desktop.h"

#include <windows.h>

#include <shellapi.h>

#include "platform/win32/wide.h"

namespace vantrel::platform {
namespace {

HWND FindTopLevelWindow(std::string_view className) {
    return FindWindowW(ToWide(className).c_str(), nullptr);
}

}  // namespace

bool HasTopLevelWindow(std::string_view className) {
    return FindTopLevelWindow(className) != nullptr;
}

bool SendDestroyToWindow(std::string_view className) {
    const HWND window = FindTopLevelWindow(className);
    if (window != nullptr) {
        SendMessageW(window, WM_DESTROY, 0, 0);
    }
    return window != nullptr;
}

void ShowInExplorer(std::string_view path) {
    const std::wstring parameters = L" /select,\"" + ToWide(path) + L"\"";
    ShellExecuteW(nullptr, L"open", L"Explorer.exe", parameters.c_str(), nullptr, SW_SHOWDEFAULT);
}

}  // namespace vantrel::platform
