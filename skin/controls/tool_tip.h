// The tool-tip window, drawn whole from the skin. GUI thread only; nothing is locked.
#pragma once

#include <string>

#include "skin/controls/control.h"

namespace vantrel::skin {

class COrvaneToolTipCtrl : public Control<ToolTipElement, WK_TOOLTIP> {
    LRESULT OnMessage(const Message& message) override;
    void Paint(OffscreenCanvas& canvas, const RECT& client) override;

    // Makes room for the skin's margin around the size that the control has worked out for its text.
    void FitToText(WINDOWPOS& placement);

    SIZE fitted_{};
    std::wstring fittedText_;
};

}  // namespace vantrel::skin
