// The skinned frame of a main window or an MDI child. Its shape is cut along the key-coloured pixels of the
// border, and a main frame shows the buttons of a maximised child in its menu bar. GUI thread only.
#pragma once

#include "skin/frames/bordered_window.h"
#include "skin/frames/with_own_title.h"

namespace vantrel::skin {

class COrvaneFrameWnd : public WithOwnTitle<BorderedWindow> {
public:
    static constexpr WindowKind kWindowKind = WK_FRAME;

    WindowKind Kind() const override { return kWindowKind; }

private:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void DrawFrame(HDC dc) const override;
    ui::Region BuildWindowRegion() const override;
    RECT PlaceMenuBarItem(const RECT& item) const override;

    RECT MenuBarRect() const;
    void NotifyMainFrame(WPARAM command) const;

    // Empty while they are not shown.
    std::vector<PlacedButton> ChildButtons() const;
    std::optional<CaptionButton> ChildButtonUnder(POINT onScreen) const;
    void ShowChildButtons(bool shown, HWND child);
    bool PressChildButton(POINT onScreen);
    void LightChildButton(std::optional<CaptionButton> button);
    void ReleaseChildButton();

    bool childButtonsShown_ = false;
    bool childButtonsShownBefore_ = false;
    HWND maximisedChild_ = nullptr;
    bool childPressCaptured_ = false;
    std::optional<CaptionButton> pressedChildButton_;
};

}  // namespace vantrel::skin
