// Status bars, control bars and rebars. GUI thread only; nothing is locked.
#pragma once

#include <optional>

#include "skin/controls/control.h"

namespace vantrel::skin {

// The native panes and texts over the skin's image.
class COrvaneStatusBarCtrl : public Control<StatusBarElement, WK_STATUSBAR> {
    void OnAttach(AttachTime time) override;
    void OnDetach() override;
    LRESULT OnMessage(const Message& message) override;
    void Paint(OffscreenCanvas& canvas, const RECT& client) override;
    void PaintFrame() override { PaintSkinBorder(Element(), Element().BarImageA); }

    std::optional<COLORREF> hostColour_;  // the background that the host chose, given back on detach
};

class COrvaneControlBar : public Control<ControlBarElement, WK_CONTROLBAR> {
    LRESULT OnMessage(const Message& message) override;
    void Paint(OffscreenCanvas& canvas, const RECT& client) override;
    void PaintFrame() override;
};

// The native bands over the skin's images.
class COrvaneReBarCtrl : public Control<ReBarElement, WK_REBAR> {
    void Paint(OffscreenCanvas& canvas, const RECT& client) override;
    void PaintFrame() override;
};

}  // namespace vantrel::skin
