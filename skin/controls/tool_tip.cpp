#include "skin/controls/tool_tip.h"

#include <string>
#include <utility>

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
    if (Element().FitFlag == 0 || (placement.flags & (SWP_NOSIZE | SWP_HIDEWINDOW)) != 0) {
        return;
    }
    // Placed again as it stands, the tip keeps its size. A new text may need just the size that the last
    // one was fitted to, and is fitted all the same.
    std::wstring text = ui::WindowText(Handle());
    const RECT now = ui::WindowRect(Handle());
    const bool asItStands = placement.cx == fitted_.cx && placement.cy == fitted_.cy &&
                            ui::Width(now) == fitted_.cx && ui::Height(now) == fitted_.cy &&
                            text == fittedText_;
    if (asItStands) {
        return;
    }
    placement.cx += 2 * Element().Margin;
    placement.cy += 2 * Element().Margin;
    fitted_ = {placement.cx, placement.cy};
    fittedText_ = std::move(text);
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
