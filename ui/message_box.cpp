#include "ui/message_box.h"

#include "common/path.h"
#include "platform/process.h"
#include "platform/win32/wide.h"

namespace vantrel::ui {
namespace {

std::wstring ProgramName() {
    const std::string path = platform::ExecutablePath();
    std::string_view name = FileNameOf(path);
    name.remove_suffix(ExtensionOf(name).size());
    return platform::ToWide(name);
}

int Show(HWND owner, const std::wstring& text, const std::wstring& caption, UINT style) {
    return MessageBoxW(owner != nullptr ? GetAncestor(owner, GA_ROOT) : nullptr, text.c_str(),
                       caption.c_str(), style);
}

}  // namespace

void ShowMessage(HWND owner, const std::wstring& text, const wchar_t* caption) {
    if (caption != nullptr) {
        Show(owner, text, caption, MB_OK);
    } else {
        Show(owner, text, ProgramName(), MB_OK | MB_ICONEXCLAMATION);
    }
}

bool AskYesNo(HWND owner, const std::wstring& text, const wchar_t* caption, UINT icon) {
    return Show(owner, text, caption, MB_YESNO | icon) == IDYES;
}

}  // namespace vantrel::ui
