// The two ordinary windows of a layered dialog; see alpha_dialog.h. GUI thread only.
#pragma once

#include "skin/core/skinned_window.h"
#include "skin/frames/menu_bar.h"

namespace vantrel::skin {

class COrvaneAlphaDialog;

class COrvaneAlphaCompanion : public Skinned<DialogElement, WK_DIALOG> {
public:
    // The first companion has the second inside it; the second has nothing inside.
    void Link(COrvaneAlphaDialog& layered, SkinnedWindow& outer, COrvaneAlphaCompanion* inner);
    // Also binds the windows around this one.
    bool BindElement(int resourceId) override;

private:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnWindowGone() override;

    LRESULT OnSize(WPARAM wParam, LPARAM lParam);
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam);
    void PlaceDialog() const;
    void EraseCompanion(HDC dc) const;

    COrvaneAlphaDialog* layeredWindow_ = nullptr;
    SkinnedWindow* outerWindow_ = nullptr;
    COrvaneAlphaCompanion* innerCompanion_ = nullptr;
    MenuBar menuBar_;
    bool inSizing_ = false;
};

}  // namespace vantrel::skin
