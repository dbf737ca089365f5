// The skinned frame of a floating tool window: a bar image and a close button, in the system's geometry.
// GUI thread only.
#pragma once

#include "skin/frames/captioned_window.h"
#include "skin/frames/with_own_title.h"

namespace vantrel::skin {

class COrvaneMiniFrameWnd : public WithOwnTitle<CaptionedWindow> {
public:
    static constexpr WindowKind kWindowKind = WK_MINIFRAME;

    WindowKind Kind() const override { return kWindowKind; }

private:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnAttach(AttachTime time) override;
    void PaintNonClient(Repaint repaint) override;
    std::vector<PlacedButton> Buttons() const override;

    void DrawFrame(HDC dc) const;
    void ReleaseMiniFrameButton();
};

}  // namespace vantrel::skin
