// What one asks of any window, answered as values.
#pragma once

#include <windows.h>

#include <string>

namespace vantrel::ui {

DWORD Style(HWND window);
DWORD ExStyle(HWND window);
// Change the bits only; the frame is not recomputed.
void ModifyStyle(HWND window, DWORD remove, DWORD add);
void ModifyExStyle(HWND window, DWORD remove, DWORD add);

std::wstring WindowText(HWND window);
std::wstring ClassName(HWND window);
// The window's font, or the stock system font when it reports none.
HFONT FontOf(HWND window);

RECT ClientRect(HWND window);
// The window's rectangle on the screen.
RECT WindowRect(HWND window);
// The window's rectangle in the client coordinates of `other`.
RECT WindowRectIn(HWND window, HWND other);
// The client area, measured from the window's own top-left corner.
RECT ClientRectInWindow(HWND window);
POINT CursorPosition();

// Moves and sizes the window, and repaints it.
void MoveTo(HWND window, const RECT& rect);
// Makes the window work out its client area and draw its frame again.
void RecomputeFrame(HWND window);
// Centres a top-level window on its owner when that is shown, else on its monitor, within the work area.
void CentreWindow(HWND window);

}  // namespace vantrel::ui
