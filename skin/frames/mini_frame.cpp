#include "skin/frames/mini_frame.h"

#include "skin/paint/blit.h"
#include "ui/geometry.h"
#include "ui/window_info.h"

namespace vantrel::skin {
namespace {

constexpr int kCloseRight = 10;
constexpr int kCloseTop = 5;

}  // namespace

LRESULT COrvaneMiniFrameWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
        case WM_SIZE:
        case WM_ACTIVATE:
        case WM_NCACTIVATE:
        case WM_SHOWWINDOW: {
            const LRESULT result = DefaultProc(message, wParam, lParam);
            if (message == WM_CREATE) {
                ReadStyles();
            }
            PaintNonClient(Repaint::Full);
            return result;
        }
        // The mouse is not captured, so the release arrives as a non-client message too.
        case WM_NCLBUTTONDOWN:
            if (ButtonUnder(ui::PointOf(lParam)) == CaptionButton::Close) {
                Light(CaptionButton::Close, kStatePressed);
                return 1;
            }
            return DefaultProc(message, wParam, lParam);
        case WM_NCLBUTTONUP: {
            const LRESULT result = DefaultProc(message, wParam, lParam);
            ReleaseMiniFrameButton();
            return result;
        }
        case WM_LBUTTONUP:
            DefaultProc(message, wParam, lParam);
            Light(std::nullopt, kStateNormal);
            return 1;
        case WM_GETMINMAXINFO:
        case WM_MEASUREITEM:
        case WM_DRAWITEM:
            return DefaultProc(message, wParam, lParam);
        default:
            return WithOwnTitle::WindowProc(message, wParam, lParam);
    }
}

void COrvaneMiniFrameWnd::OnAttach(AttachTime time) {
    WithOwnTitle::OnAttach(time);
    ReadStyles();
}

void COrvaneMiniFrameWnd::PaintNonClient(Repaint repaint) {
    if (Handle() == nullptr) {
        return;
    }
    ComposeNonClient([this](HDC dc) { DrawFrame(dc); });
    if (repaint == Repaint::Full && hasCaption_ && TakeClientSizeChange()) {
        SetWindowRgn(Handle(), nullptr, TRUE);
    }
}

std::vector<PlacedButton> COrvaneMiniFrameWnd::Buttons() const {
    auto buttons = LayoutCaptionButtons(Element(), shown_, WindowBounds().right - kCloseRight,
                                        Element().CaptionButtonTop);
    if (!buttons.empty()) {
        buttons.front().box.y = kCloseTop;
    }
    return buttons;
}

void COrvaneMiniFrameWnd::DrawFrame(HDC dc) const {
    if (!hasCaption_) {
        ui::FillSolid(dc, WindowBounds(), Element().BackColour);
        return;
    }
    const auto& bar = GetSkinManager().GetElement<MiniFrameElement>(WK_MINIFRAME);
    ui::FillSolid(dc, WindowBounds(), bar.BackColour);
    DrawNineGridTransparent4(dc, bar.BarImageA, WindowBounds(), bar.TransparentColour, bar.FrameMargins);
    if (shown_.close) {
        DrawButton(dc, DialogElement::kClose, StateOf(CaptionButton::Close), Buttons().front().box);
    }
}

void COrvaneMiniFrameWnd::ReleaseMiniFrameButton() {
    if (const auto button = ButtonUnder(ui::CursorPosition())) {
        OnButtonClicked(*button);
    }
    Light(std::nullopt, kStateNormal);
}

}  // namespace vantrel::skin
