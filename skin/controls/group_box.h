// The group box: a frame of lines or of an image, with a gap for its caption. GUI thread only.
#pragma once

#include "skin/controls/control.h"

namespace vantrel::skin {

class COrvaneGroupBox : public Control<GroupBoxElement, WK_GROUPBOX> {
    struct Outline {
        RECT rect;
        int gapLeft = 0;
        int gapRight = 0;

        bool HasGap() const { return gapLeft != 0 || gapRight != 0; }
    };

    LRESULT OnMessage(const Message& message) override;
    void Paint(OffscreenCanvas& canvas, const RECT& client) override;

    // Returns where the frame goes around the caption.
    Outline DrawGroupCaption(HDC dc, const RECT& client) const;
    void DrawGroupFrameLines(HDC dc, const Outline& outline) const;
    void DrawGroupFrameImage(HDC dc, const Outline& outline) const;
};

}  // namespace vantrel::skin
