// What the skinned controls share: off-screen painting, borders, and running the native control without
// letting it show its own look. GUI thread only; nothing is locked.
//
// The host may destroy a control or unload the skin in any notification. The object outlives that, but
// Handle() is then null; the functions here that draw or invalidate allow for it.
#pragma once

#include <windows.h>

#include <string_view>

#include "skin/core/skinned_window.h"
#include "skin/paint/canvas.h"
#include "ui/geometry.h"

namespace vantrel::skin {

struct Message {
    UINT id;
    WPARAM wParam;
    LPARAM lParam;

    POINT Point() const { return ui::PointOf(lParam); }
};

// Asks for WM_MOUSELEAVE and, with `hover`, one WM_MOUSEHOVER. Does nothing until the pointer has left.
void TrackMouseHover(HWND window, bool hover = true);
// The pointer in the window's client coordinates.
POINT CursorIn(HWND window);
bool ParentClipsChildren(HWND window);
void ExcludeClientArea(HDC windowDC, HWND window);

void DrawPlainText(HDC dc, std::wstring_view text, RECT rect, HFONT font, COLORREF colour, UINT format);
// A nine-grid blit with the element's key colour and margin.
void DrawSkinImage(HDC dc, const SkinElement& element, const ImageSlot& image, const RECT& rect);

class SkinnedControl : public SkinnedWindow {
protected:
    // Answers WM_PAINT with Paint and WM_NCPAINT with PaintFrame, erases nothing, and passes on the rest.
    virtual LRESULT OnMessage(const Message& message);
    // The canvas covers the client area and starts with what the screen shows.
    virtual void Paint(OffscreenCanvas& /*canvas*/, const RECT& /*client*/) {}
    virtual void PaintFrame() {}

    bool IsEnabled() const { return IsWindowEnabled(Handle()) != FALSE; }
    bool HasFocus() const { return Handle() != nullptr && GetFocus() == Handle(); }
    bool HoldsFocus() const { return HasFocus() || IsChild(Handle(), GetFocus()) != FALSE; }
    DWORD Style() const;
    // Disabled, focused (the control or a child of it) or normal.
    StateIndex BorderState() const;
    COLORREF LabelColour(const SkinElement& element) const {
        return IsEnabled() ? element.TextColour : element.DisabledTextColour;
    }

    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return SendMessageW(Handle(), message, wParam, lParam);
    }
    // The rectangle that a message writes to its second parameter.
    RECT AskRect(UINT message, WPARAM wParam = 0) const;

    // Draws in the control's font on a transparent background.
    void DrawLabel(HDC dc, std::wstring_view text, const RECT& rect, COLORREF colour, UINT format) const;

    void Invalidate() const;
    // For a control that lets its parent show through, and so cannot cover its own earlier picture.
    void InvalidateWithParent() const;

    LRESULT Default(const Message& message) {
        return DefaultProc(message.id, message.wParam, message.lParam);
    }
    LRESULT DefaultThenInvalidate(const Message& message);
    // The same for a message that also changes the frame.
    LRESULT DefaultThenRepaintAll(const Message& message);
    // The same, and what the native control draws meanwhile never reaches the screen.
    LRESULT DefaultUnseen(const Message& message);

    void PaintNatively(HDC dc);
    // Some controls bring their layout up to date only while they paint. Nothing reaches `dc`.
    void PaintNativelyUnseen(HDC dc);
    // Lays the native control's picture over the canvas, leaving out the key colour.
    void OverlayNativePicture(OffscreenCanvas& canvas, COLORREF key);

    // Both leave the client area to Paint.
    void PaintSkinBorder(const SkinElement& element, const ImageSlot& image) const;
    void FillWindowBackground(const SkinElement& element) const;
    void FillNonClientArea(COLORREF colour) const;

private:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) final {
        return OnMessage({message, wParam, lParam});
    }
};

template <class ElementClass, WindowKind kKind>
using Control = Skinned<ElementClass, kKind, SkinnedControl>;

// What the pointer does on a control with a drop button.
struct DropButtonState {
    bool pressed = false;
    bool hot = false;

    // True when the message changed the state.
    bool Follow(HWND window, UINT message);
    // `resting` is the state that the control has apart from the pointer.
    StateIndex Over(StateIndex resting) const;
};

}  // namespace vantrel::skin
