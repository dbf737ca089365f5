// The column header of a list view, or one on its own. GUI thread only; nothing is locked.
#pragma once

#include <optional>

#include "skin/controls/control.h"

namespace vantrel::skin {

class COrvaneHeaderCtrl : public Control<HeaderElement, WK_HEADER> {
    LRESULT OnMessage(const Message& message) override;
    void Paint(OffscreenCanvas& canvas, const RECT& client) override;
    void PaintFrame() override { FillWindowBackground(Element()); }

    void OnMouseMove(const Message& message);
    int ItemCount() const;
    std::optional<int> ItemAt(POINT point) const;
    void DrawItem(HDC dc, int index, const RECT& rect) const;

    std::optional<int> pressed_;
    std::optional<int> hot_;
};

}  // namespace vantrel::skin
