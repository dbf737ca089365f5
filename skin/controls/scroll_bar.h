// A scroll bar that the skin draws and works by itself: the host's scroll-bar controls, and the two bars of
// a scroll-bar frame. GUI thread only; nothing is locked.
#pragma once

#include <optional>

#include "skin/controls/control.h"
#include "skin/model/control_measures.h"

namespace vantrel::skin {

// `bar` is SB_HORZ or SB_VERT.
ScrollRange ScrollRangeOf(HWND window, int bar);

class COrvaneScrollBar : public Control<ScrollBarElement, WK_SCROLLBAR> {
public:
    // Shows the range, if it differs from the present one.
    void SetRange(const ScrollRange& range);
    // True from a press of the left button until its release.
    bool IsHeld() const { return held_ != ScrollPart::None; }

    // The mouse, in client coordinates. Public for a window that holds the capture in the bar's place.
    void OnButtonDown(POINT point);
    void OnMouseMove(POINT point);
    void OnButtonUp();

private:
    struct Drag {
        int origin;  // along the bar
        int startPosition;
        int trackPosition;
    };

    void OnAttach(AttachTime time) override;
    void OnDetach() override;
    LRESULT OnMessage(const Message& message) override;
    void Paint(OffscreenCanvas& canvas, const RECT& client) override;

    std::optional<LRESULT> OnRangeMessage(const Message& message);
    void SetScrollInfo(const SCROLLINFO& info);
    void GetScrollInfo(SCROLLINFO& info) const;

    void OnTimer(UINT_PTR timer);
    void Repeat();
    void SendCommand(int code, int position = 0) const;

    bool IsVertical() const { return (Style() & SBS_VERT) != 0; }
    int Along(POINT point) const { return IsVertical() ? point.y : point.x; }
    StateIndex RestingState() const { return IsEnabled() ? kStateNormal : kStateDisabled; }
    bool IsSizeBox() const;
    // The arrows are square, so this is also how thick the window is made.
    void SetArrowSize(int size);
    ScrollGeometry Geometry() const;
    ScrollPart HitTest(POINT point) const;
    RECT RectOf(Extent extent) const;
    RECT GetPartRect(ScrollPart part) const { return RectOf(Geometry().PartExtent(part)); }
    StateIndex StateOf(ScrollPart part) const;
    const ImageSlot& GetPartImage(ScrollPart part, StateIndex state) const;
    void DrawPart(HDC dc, ScrollPart part) const;
    // At once, because the host's own painting can keep WM_PAINT waiting throughout a drag.
    void Redraw() const;

    ScrollRange range_;
    int arrowSize_ = 0;
    std::optional<Drag> drag_;
    ScrollPart held_ = ScrollPart::None;
    ScrollPart hot_ = ScrollPart::None;
    bool outside_ = false;  // The pointer has left the held part, which pauses the repeat.
};

}  // namespace vantrel::skin
