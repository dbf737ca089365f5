// What dialogs, layered dialogs and frame windows share: a non-client area that the skin draws, caption
// buttons that follow the mouse, and a menu bar. GUI thread only; nothing is locked.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <vector>

#include "skin/core/skinned_window.h"
#include "skin/frames/caption_tip.h"
#include "skin/frames/menu_bar.h"
#include "skin/model/caption.h"

namespace vantrel::skin {

class CaptionedWindow : public Skinned<DialogElement, WK_DIALOG> {
protected:
    enum class Repaint {
        State,  // the caption changed
        Full,   // the shape may have changed too
    };

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnDetach() override;
    void OnWindowGone() override;

    virtual void PaintNonClient(Repaint repaint) = 0;
    // In window coordinates.
    virtual std::vector<PlacedButton> Buttons() const;
    // The buttons, in window coordinates, that a caption lower than they are leaves over the client area.
    std::vector<RECT> ButtonsOverClient() const;
    virtual void OnButtonClicked(CaptionButton button);
    // Where an item of the menu bar is drawn, given where the system laid it out. Empty to leave it out.
    virtual RECT PlaceMenuBarItem(const RECT& item) const { return item; }

    void ReadStyles();
    ShowState GetShowState() const;
    RECT WindowBounds() const;
    POINT ToWindow(POINT onScreen) const;
    std::optional<CaptionButton> ButtonUnder(POINT onScreen) const;
    StateIndex StateOf(CaptionButton button) const;
    // Shows one button, or none, as hot or pressed.
    void Light(std::optional<CaptionButton> button, StateIndex state);
    void DrawButton(HDC dc, DialogElement::CaptionSet set, StateIndex state, const Box& box) const;
    // True once for each new size of the client area.
    bool TakeClientSizeChange();
    // Composes the non-client area off the screen; `draw` works in window coordinates.
    void ComposeNonClient(const std::function<void(HDC)>& draw);

    bool hasCaption_ = false;
    bool hasBorder_ = false;
    ShownButtons shown_;
    CaptionTip tip_;
    MenuBar menuBar_;

private:
    LRESULT HitTest(LPARAM position);
    void TrackCaptionHover(POINT onScreen);
    bool PressCaptionButton(POINT onScreen);
    void ReleaseCaptionButton();

    std::optional<CaptionButton> litButton_;
    StateIndex litState_ = kStateNormal;
    bool captured_ = false;
    RECT lastClientRect_{-1, -1, -1, -1};
};

UINT SystemCommandOf(DialogElement::CaptionSet role);

// The command of a WM_SYSCOMMAND, without the low bits that the system uses itself.
constexpr WPARAM CommandOf(WPARAM wParam) {
    return wParam & 0xFFF0;
}

}  // namespace vantrel::skin
