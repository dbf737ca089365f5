// The tab control: a band behind the tabs, the page body and the tabs, on any of the four sides. The native
// control keeps the layout and the selection. GUI thread only; nothing is locked.
#pragma once

#include "skin/controls/control.h"

namespace vantrel::skin {

class COrvaneTabCtrl : public Control<TabElement, WK_TAB> {
    // In the order of the element's images.
    enum Side : unsigned { kTop, kBottom, kLeft, kRight };

    LRESULT OnMessage(const Message& message) override;
    void Paint(OffscreenCanvas& canvas, const RECT& client) override;

    Side TabSide() const;
    void DrawBandAndBody(HDC dc, const RECT& client, int count) const;
    void DrawTab(HDC dc, int index, bool selected) const;
};

}  // namespace vantrel::skin
