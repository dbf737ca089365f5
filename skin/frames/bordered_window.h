// A window whose border and caption are drawn from the dialog element's bitmaps, with a client area that
// follows the element's margins: the base of dialogs and frame windows. GUI thread only.
#pragma once

#include "skin/frames/captioned_window.h"

namespace vantrel::skin {

class BorderedWindow : public CaptionedWindow {
protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnAttach(AttachTime time) override;
    void PaintNonClient(Repaint repaint) override;
    RECT PlaceMenuBarItem(const RECT& item) const override;

    // Called only for a window that has a border.
    virtual void DrawFrame(HDC dc) const = 0;
    // Null for a plain rectangle.
    virtual ui::Region BuildWindowRegion() const { return nullptr; }
    virtual LOGFONTW CaptionFont() const;
    // How far right of the client area's edge the menu bar's first item begins.
    virtual int MenuBarIndent() const { return 0; }

    void DrawBorder(HDC dc, COLORREF key) const;
    // Icon, buttons and title.
    void DrawCaption(HDC dc) const;
    static LOGFONTW SystemCaptionFont();

    bool frameActive_ = false;

private:
    void TakeOverFrame(AttachTime time);
    // By how much each side of the skin's frame is thicker than the system's.
    Margins FrameExcess() const;
    void FitWindowToSkin() const;
    void CalcClientRect(WPARAM wParam, LPARAM lParam);
    void OnCaptionDoubleClick(LPARAM position) const;
    void DrawIcon(HDC dc) const;
    void DrawTitle(HDC dc) const;

    POINT menuBarOrigin_{};  // in window coordinates
};

}  // namespace vantrel::skin
