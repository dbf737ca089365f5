// The system's popup-menu window and its drop shadow. The system still paints the items; the skin's
// background and selection bar are put behind them. GUI thread only.
#pragma once

#include "skin/core/skinned_window.h"
#include "skin/paint/canvas.h"

namespace vantrel::skin {

class COrvanePopupMenuWnd : public Skinned<MenuElement, WK_POPUPMENU> {
private:
    static constexpr int kNoItem = -1;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnAttach(AttachTime time) override;
    void OnDetach() override;

    LRESULT Select(WPARAM item, LPARAM lParam);
    bool HoldsSelectionBack();
    void TrackMenus() const;
    void CountRest();
    // Lets the system handle a message without drawing, then has the skin draw.
    LRESULT ProcessUnseen(UINT message, WPARAM wParam, LPARAM lParam);

    void PaintFrame();
    void DrawItems(HDC frame, OffscreenCanvas& items, const RECT& area) const;

    const COLORREF menuColour_ = GetSysColor(COLOR_MENU);
    const COLORREF highlightColour_ = GetSysColor(COLOR_HIGHLIGHT);
    const COLORREF highlightTextColour_ = GetSysColor(COLOR_HIGHLIGHTTEXT);
    int currentItem_ = kNoItem;
    bool selectionPending_ = false;
    int restCount_ = 0;
    POINT lastCursor_{};
};

// For a menu's owner when the selection has changed: Wine paints it without telling the popup.
void RepaintPopupMenus();

class COrvaneShadowWnd : public Skinned<MenuElement, WK_POPUPMENU> {
public:
    static constexpr WindowKind kWindowKind = WK_SHADOW;

    WindowKind Kind() const override { return kWindowKind; }

private:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

}  // namespace vantrel::skin
