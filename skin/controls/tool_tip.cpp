#include "skin/controls/tool_tip.h"

#include <string>

#include "ui/window_info.h"

namespace vantrel::skin {

LRESULT COrvaneToolTipCtrl::OnMessage(const Message& message) {
    switch (message.id) {
        case WM_CREATE: {
            const LRESULT result = Default(message);
            ui::ModifyExStyle(Handle(), ~DWORD{0}, WS_EX_TOOLWINDOW);
            return result;
        }
        case WM_WINDOWPOSCHANGING:
            FitToText(*reinterpret_cast<WINDOWPOS*>(message.lParam));
            break;
        case WM_NCCALCSIZE:  // The client area is the whole window.
            return 0;
        case WM_PRINT:
            return 1;
    }
    return SkinnedControl::OnMessage(message);
}

void COrvaneToolTipCtrl::FitToText(WINDOWPOS& placement) {
    const bool fittedAlready = placement.cx == fitted_.cx && placement.cy == fitted_.cy;
    if (Element().FitFlag == 0 || (placement.flags & SWP_NOSIZE) != 0 || fittedAlready) {
        return;
    }
    placement.cx += 2 * Element().Margin;
    placement.cy += 2 * Element().Margin;
    fitted_ = {placement.cx, placement.cy};
}

void COrvaneToolTipCtrl::Paint(OffscreenCanvas& canvas, const RECT& client) {
    const std::wstring text = ui::WindowText(Handle());
    if (text.empty()) {
        return;
    }
    const ToolTipElement& element = Element();
    DrawSkinImage(canvas.GetMemDC(), element, element.ToolTipImage, client);
    DrawLabel(canvas.GetMemDC(), text,
              element.FitFlag != 0 ? ui::Inset(client, element.Margin) : ui::Inset(client, 3, 2, 0, 0),
              element.TextColour, DT_LEFT | DT_TOP);
}

}  // namespace vantrel::skin
