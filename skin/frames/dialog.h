// The skinned frame of a dialog with a caption. GUI thread only.
#pragma once

#include "skin/frames/bordered_window.h"

namespace vantrel::skin {

class COrvaneDialog : public BorderedWindow {
private:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void DrawFrame(HDC dc) const override;
    LOGFONTW CaptionFont() const override;
    int MenuBarIndent() const override { return GetSystemMetrics(SM_CXFIXEDFRAME) + 1; }

    void EraseClient(HDC dc) const;
};

}  // namespace vantrel::skin
