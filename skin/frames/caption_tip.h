// The tool-tip that names the caption button under the mouse. It is an ordinary tool-tip window, so the
// hook skins it like any other. Without a window every call does nothing. GUI thread only.
#pragma once

#include <windows.h>

#include "ui/window.h"

namespace vantrel::skin {

class CaptionTip {
public:
    void Create(HWND frame);
    void Destroy() { window_.Destroy(); }

    // `button` is measured from the frame's top-left corner.
    void Offer(const wchar_t* text, const RECT& button);
    void Clear();
    void RelayMouseMove(POINT onScreen);

private:
    void SetTool(UINT message, const wchar_t* text, const RECT& inClient);

    ui::Window window_;
    HWND frame_ = nullptr;
};

}  // namespace vantrel::skin
