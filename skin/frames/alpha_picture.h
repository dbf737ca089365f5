// The drawing of layered dialogs, with GDI+. GUI thread only.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "skin/model/caption.h"

namespace vantrel::skin {

struct AlphaButton {
    const AlphaImage* image;
    Box box;
};

// Composes frame, buttons and title, and makes that the layered window's whole appearance.
void UpdateAlphaFrame(HWND layered, const DialogElement& element, const std::vector<AlphaButton>& buttons,
                      const std::wstring& title);
// Stretches the middle of the frame image over `area`.
void DrawAlphaInterior(HDC dc, const DialogElement& element, const RECT& area);

}  // namespace vantrel::skin
