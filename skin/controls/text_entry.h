// Edits, hot-key and IP-address controls. The native control still draws text, selection and caret; the skin
// supplies the background and the border. GUI thread only; nothing is locked.
#pragma once

#include "skin/controls/reflection.h"

namespace vantrel::skin {

class COrvaneEdit : public Skinned<EditElement, WK_EDIT, ReflectingControl> {
    LRESULT OnMessage(const Message& message) override;
    std::optional<LRESULT> OnReflected(const Message& message) override;
    void Paint(OffscreenCanvas& canvas, const RECT& client) override { ComposeEditPaint(canvas, client); }
    void PaintFrame() override { DrawEditBorder(); }

    void ComposeEditPaint(OffscreenCanvas& canvas, const RECT& client);
    void DrawEditBorder() const;

    const COLORREF systemText_ = GetSysColor(COLOR_WINDOWTEXT);
};

class COrvaneHotKeyCtrl : public Control<EditElement, WK_HOTKEY> {
    LRESULT OnMessage(const Message& message) override;
    void Paint(OffscreenCanvas& canvas, const RECT& client) override;
    void PaintFrame() override { PaintSkinBorder(Element(), Element().StateImages[BorderState()]); }
};

class COrvaneIPAddressCtrl : public Control<EditElement, WK_IPADDRESS> {
    LRESULT OnMessage(const Message& message) override;
    void Paint(OffscreenCanvas& canvas, const RECT& client) override;
    void PaintFrame() override { PaintSkinBorder(Element(), Element().StateImages[BorderState()]); }
};

}  // namespace vantrel::skin
