// Static controls and the background of animation controls. GUI thread only; nothing is locked.
#pragma once

#include "skin/controls/control.h"

namespace vantrel::skin {

class COrvaneStatic : public Control<StaticElement, WK_STATIC> {
    LRESULT OnMessage(const Message& message) override;
    void Paint(OffscreenCanvas& canvas, const RECT& client) override;

    // For a static that is the parent of another.
    void PrepareChildDC(HDC dc);

    const COLORREF systemText_ = GetSysColor(COLOR_BTNTEXT);
    const COLORREF systemGreyText_ = GetSysColor(COLOR_GRAYTEXT);
    ui::Font childFont_;
};

class COrvaneAnimateCtrl : public Control<AnimateElement, WK_ANIMATE> {
    LRESULT OnMessage(const Message& message) override;
};

}  // namespace vantrel::skin
