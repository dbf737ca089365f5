// The toolbar: background, gripper, separators and buttons, with the pictures from the toolbar's own image
// lists and no texts. GUI thread only; nothing is locked.
#pragma once

#include "skin/controls/reflection.h"

namespace vantrel::skin {

class COrvaneToolBar : public Skinned<ToolBarElement, WK_TOOLBAR, ReflectingControl> {
    LRESULT OnMessage(const Message& message) override;
    // Draws the buttons in the skin's way when it is the native toolbar that paints.
    std::optional<LRESULT> OnReflected(const Message& message) override;
    void Paint(OffscreenCanvas& canvas, const RECT& client) override;
    void PaintFrame() override;

    bool IsHorizontal() const;
    std::optional<TBBUTTON> ButtonAt(LRESULT index) const;
    void DrawBackground(HDC dc) const;
    void DrawSeparator(HDC dc, const TBBUTTON& separator, const RECT& rect, const RECT& previous) const;
    // `state` is made of the CDIS_ flags of custom drawing.
    void DrawButtonBackground(HDC dc, const RECT& rect, UINT state) const;
    void DrawButtonImage(HDC dc, const RECT& rect, UINT state, int image) const;
};

}  // namespace vantrel::skin
