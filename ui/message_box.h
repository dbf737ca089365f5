// Message boxes. Each belongs to the top-level window of `owner`, which may be null, and returns when
// it is closed.
#pragma once

#include <windows.h>

#include <string>

namespace vantrel::ui {

inline constexpr const wchar_t* kFriendlyCaption = L"友好提示";

// With an OK button. Without a caption it is the application's own warning, under the program's name.
void ShowMessage(HWND owner, const std::wstring& text, const wchar_t* caption = nullptr);

// True for Yes. `icon` is 0 or an MB_ICON value.
bool AskYesNo(HWND owner, const std::wstring& text, const wchar_t* caption, UINT icon = MB_ICONQUESTION);

}  // namespace vantrel::ui
