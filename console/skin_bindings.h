// Which of the skin's extra elements goes with which window of the console.
#pragma once

#include <windows.h>

#include <string>

namespace vantrel::console {

// Call it before the first window is made. When it fails, the console works unskinned.
bool LoadConsoleSkin(const std::string& path);

void BindMainWindow(HWND window);

}  // namespace vantrel::console
