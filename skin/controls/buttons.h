// Push buttons, check boxes and radio buttons. They paint themselves whole and take most of the mouse and
// the space key away from the native control. GUI thread only; nothing is locked.
#pragma once

#include "skin/controls/control.h"

namespace vantrel::skin {

// Follows the pointer, the space key and the focus, and tells a click from a stray release.
class ClickableButton : public SkinnedControl {
protected:
    void OnAttach(AttachTime time) override;
    LRESULT OnMessage(const Message& message) override;

    virtual void OnMouseDown(const Message& message);
    // `clicked` is false when the press began elsewhere.
    virtual void OnMouseUp(const Message& message, bool clicked);
    virtual void OnClick() { NotifyParentCommand(BN_CLICKED); }

    StateIndex State() const { return IsEnabled() ? state_ : kStateDisabled; }
    // The parent gets no control handle with it.
    void NotifyParentCommand(WORD code) const;
    // DrawText flags for the button's style; `horizontal` applies when that names no side.
    UINT ButtonTextFormat(UINT horizontal) const;

private:
    enum class Press { None, Mouse, Space };

    void Enter(StateIndex state, Press press);
    void OnSpaceKey(const Message& message);

    StateIndex state_ = kStateNormal;
    Press press_ = Press::None;
};

class COrvaneButton : public Skinned<ButtonElement, WK_BUTTON, ClickableButton> {
    void Paint(OffscreenCanvas& canvas, const RECT& client) override;
    void PaintFrame() override { PaintSkinBorder(Element(), Element().StateImages[State()]); }

    void DrawButtonFace(HDC dc, const RECT& client) const;
    void DrawButtonLabel(HDC dc, const RECT& client) const;
};

// Keeps the check value in the native control's place for as long as it is attached.
class CheckButton : public ClickableButton {
protected:
    void OnAttach(AttachTime time) override;
    void OnDetach() override;
    LRESULT OnMessage(const Message& message) override;

    // The mark has the size that `defaults` gives it, whichever element the button is bound to.
    void DrawCheckButton(HDC dc, const CheckElement& element, const CheckElement& defaults) const;

private:
    void DrawCheckMark(HDC dc, const CheckElement& element, const RECT& rect) const;
    UINT CheckTextFormat() const { return ButtonTextFormat(DT_LEFT); }
    COLORREF TextColour(const CheckElement& element) const;

    BYTE check_ = BST_UNCHECKED;
};

class COrvaneCheckBox : public Skinned<CheckElement, WK_CHECKBOX, CheckButton> {
    void OnClick() override;
    void Paint(OffscreenCanvas& canvas, const RECT& /*client*/) override {
        DrawCheckButton(canvas.GetMemDC(), Element(), DefaultElement());
    }
    void PaintFrame() override { FillWindowBackground(Element()); }
};

// The mouse also reaches the native control, which clears the group and notifies the parent.
class COrvaneRadioButton : public Skinned<CheckElement, WK_RADIOBOX, CheckButton> {
    LRESULT OnMessage(const Message& message) override;
    void OnMouseDown(const Message& message) override { DefaultThenInvalidate(message); }
    void OnMouseUp(const Message& message, bool clicked) override;
    void OnClick() override;
    void Paint(OffscreenCanvas& canvas, const RECT& /*client*/) override {
        DrawCheckButton(canvas.GetMemDC(), Element(), DefaultElement());
    }
    void PaintFrame() override { FillWindowBackground(Element()); }

    void UncheckRadioGroup() const;
};

}  // namespace vantrel::skin
