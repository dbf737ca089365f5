// Other programs' windows, and the shell. Without Windows there are no windows and nothing is shown.
// Texts are GBK. Any thread may call these.
#pragma once

#include <string_view>

namespace vantrel::platform {

bool HasTopLevelWindow(std::string_view className);
// Sends WM_DESTROY to the first top-level window of that class; false when there is none.
bool SendDestroyToWindow(std::string_view className);

// Opens Explorer with the file selected, and does not wait for it.
void ShowInExplorer(std::string_view path);

}  // namespace vantrel::platform
