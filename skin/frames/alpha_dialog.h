// A dialog under a skin with an alpha channel. Its frame is a layered window, which cannot show children;
// so an ordinary window, the first companion, lies over the frame's inner area and holds the dialog, which
// the second companion subclasses. GUI thread only; nothing is locked.
#pragma once

#include <windows.h>

#include "skin/core/window_registry.h"
#include "skin/frames/captioned_window.h"

namespace vantrel::skin {

// A companion was shown: the windows around it come into line.
constexpr UINT MSG_ALPHA_FOLLOW = 0x3456;
// The dialog was resized: the layered window takes the matching size.
constexpr UINT MSG_ALPHA_FIT = 0x3457;

// How far the dialog reaches beyond the first companion on each side.
constexpr Margins kDialogOverhang{3, 3, 5, 5};

bool RegisterAlphaClasses(HINSTANCE module);
// Wraps the dialog. The objects refer to each other, so they must be deleted together.
SkinnedWindows CreateAlphaDialog(HWND dialog, AttachTime time);

// The layered window.
class COrvaneAlphaDialog : public CaptionedWindow {
public:
    COrvaneAlphaDialog(const ui::Window& firstCompanion, const ui::Window& secondCompanion, HWND dialogParent)
        : firstCompanion_(firstCompanion), secondCompanion_(secondCompanion), dialogParent_(dialogParent) {}

    // Takes the dialog's styles and title.
    void Imitate(HWND dialog);
    void Compose() const;
    // Takes the windows off the screen at once, and destroys them when the thread next handles messages:
    // a modal loop that finds its dialog destroyed loses the dialog's result.
    void Close();

private:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PaintNonClient(Repaint repaint) override;
    void OnButtonClicked(CaptionButton button) override;

    LRESULT PressWithOutlineDragging(WPARAM wParam, LPARAM lParam);
    void EnableDialogParent() const;
    void PlaceFirstCompanion() const;
    void UncoverButtons() const;
    void FollowFirstCompanion() const;
    void FitToDialog() const;

    const ui::Window& firstCompanion_;
    const ui::Window& secondCompanion_;
    HWND dialogParent_;
    bool inSizing_ = false;
    bool closing_ = false;
};

}  // namespace vantrel::skin
