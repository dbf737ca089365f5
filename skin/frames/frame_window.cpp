#include "skin/frames/frame_window.h"

#include <algorithm>
#include <utility>

#include "skin/paint/blit.h"
#include "skin/paint/canvas.h"
#include "ui/geometry.h"
#include "ui/window_info.h"

namespace vantrel::skin {
namespace {

void CutKeyPixels(HRGN shape, const OffscreenCanvas& picture, const RECT& strip, COLORREF key) {
    for (int y = strip.top; y < strip.bottom; ++y) {
        for (int x = strip.left; x < strip.right; ++x) {
            const int start = x;
            while (x < strip.right && picture.PixelAt(x, y) == key) {
                ++x;
            }
            if (x > start) {
                const ui::Region run(CreateRectRgn(start, y, x, y + 1));
                CombineRgn(shape, shape, run.get(), RGN_DIFF);
            }
        }
    }
}

}  // namespace

LRESULT COrvaneFrameWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ACTIVATE:
            frameActive_ = LOWORD(wParam) != WA_INACTIVE;
            return 1;
        case WM_SHOWWINDOW: {
            const LRESULT result = DefaultProc(message, wParam, lParam);
            PaintNonClient(Repaint::Full);
            return result;
        }
        case WM_SYSCOMMAND:
            NotifyMainFrame(CommandOf(wParam));
            break;
        case WM_MDIMAXIMIZE:
            ShowChildButtons(true, reinterpret_cast<HWND>(lParam));
            break;
        case WM_MDIRESTORE: {
            // A child that was minimised from its maximised state comes back maximised.
            const LRESULT result = DefaultProc(message, wParam, lParam);
            ShowChildButtons(childButtonsShownBefore_, reinterpret_cast<HWND>(lParam));
            return result;
        }
        case WM_NCLBUTTONDOWN:
            if (PressChildButton(ui::PointOf(lParam))) {
                return 1;
            }
            break;
        case WM_MOUSEMOVE:
            if (childPressCaptured_) {
                LightChildButton(ChildButtonUnder(ui::CursorPosition()));
            }
            break;
        case WM_LBUTTONUP:
            ReleaseChildButton();
            break;
        case WM_CAPTURECHANGED:
            childPressCaptured_ = false;
            LightChildButton(std::nullopt);
            break;
        default:
            break;
    }
    return WithOwnTitle::WindowProc(message, wParam, lParam);
}

void COrvaneFrameWnd::DrawFrame(HDC dc) const {
    const DialogElement& element = Element();
    if (!hasCaption_) {
        ui::FillSolid(dc, WindowBounds(), element.SelectedTextColour);
        return;
    }
    ui::FillSolid(dc, WindowBounds(), element.BackColour);
    if (MenuOf(Handle()) != nullptr && !IsIconic(Handle())) {
        DrawMenuBarBackground(dc, MenuBarRect());
        for (const auto& [button, box] : ChildButtons()) {
            DrawButton(dc, RoleOf(button, ShowState::Maximised),
                       button == pressedChildButton_ ? kStatePressed : kStateNormal, box);
        }
    }
    DrawBorder(dc, element.TransparentColour);
    DrawCaption(dc);
}

ui::Region COrvaneFrameWnd::BuildWindowRegion() const {
    const DialogElement& element = Element();
    const RECT bounds = WindowBounds();
    const ui::WindowDC dc(Handle());
    OffscreenCanvas picture(dc, bounds, false);
    ui::FillSolid(picture.GetMemDC(), bounds, element.BackColour);
    // With another key the key-coloured pixels stay in the picture.
    DrawBorder(picture.GetMemDC(), element.TransparentColour + 1);

    ui::Region shape(CreateRectRgnIndirect(&bounds));
    const auto [left, top, right, bottom] = element.FrameMargins;
    for (RECT strip : {RECT{0, 0, left, bounds.bottom}, RECT{0, 0, bounds.right, top},
                       RECT{bounds.right - right, 0, bounds.right, bounds.bottom},
                       RECT{0, bounds.bottom - bottom, bounds.right, bounds.bottom}}) {
        IntersectRect(&strip, &strip, &bounds);
        CutKeyPixels(shape.get(), picture, strip, element.TransparentColour);
    }
    picture.End(false);
    return shape;
}

RECT COrvaneFrameWnd::PlaceMenuBarItem(const RECT& item) const {
    const RECT placed = BorderedWindow::PlaceMenuBarItem(item);
    const auto buttons = ChildButtons();
    return !buttons.empty() && placed.right > buttons.back().box.x ? RECT{} : placed;
}

RECT COrvaneFrameWnd::MenuBarRect() const {
    const Margins& margins = Element().FrameMargins;
    return ui::RectAt(0, margins.top - 1, margins.left + ui::ClientRect(Handle()).right,
                      GetSystemMetrics(SM_CYMENU));
}

void COrvaneFrameWnd::NotifyMainFrame(WPARAM command) const {
    const HWND mainFrame = GetAncestor(Handle(), GA_ROOT);
    if ((command == SC_MAXIMIZE || command == SC_RESTORE) && mainFrame != nullptr && mainFrame != Handle()) {
        SendMessageW(mainFrame, command == SC_MAXIMIZE ? WM_MDIMAXIMIZE : WM_MDIRESTORE,
                     reinterpret_cast<WPARAM>(mainFrame), reinterpret_cast<LPARAM>(Handle()));
    }
}

std::vector<PlacedButton> COrvaneFrameWnd::ChildButtons() const {
    if (!childButtonsShown_) {
        return {};
    }
    const RECT bar = MenuBarRect();
    auto buttons =
        LayoutCaptionButtons(Element(), {.minimise = true, .maximise = true, .close = true},
                             bar.right - Element().CaptionButtonRight, bar.top + Element().CaptionButtonTop);
    // The bar is lower than the caption that the distance is meant for.
    for (auto& [button, box] : buttons) {
        box.y = std::min<int>(box.y, std::max(bar.top, bar.bottom - box.height));
    }
    return buttons;
}

std::optional<CaptionButton> COrvaneFrameWnd::ChildButtonUnder(POINT onScreen) const {
    const POINT point = ToWindow(onScreen);
    return ButtonAt(ChildButtons(), point.x, point.y);
}

void COrvaneFrameWnd::ShowChildButtons(bool shown, HWND child) {
    childButtonsShownBefore_ = std::exchange(childButtonsShown_, shown);
    maximisedChild_ = shown ? child : nullptr;
    PaintNonClient(Repaint::State);
}

// The gaps between the buttons take the press too: the system has buttons of its own there.
bool COrvaneFrameWnd::PressChildButton(POINT onScreen) {
    const auto buttons = ChildButtons();
    if (buttons.empty() || ButtonUnder(onScreen)) {
        return false;
    }
    if (const auto button = ChildButtonUnder(onScreen)) {
        SetCapture(Handle());
        childPressCaptured_ = true;
        LightChildButton(button);
        return true;
    }
    RECT area = MenuBarRect();
    area.left = buttons.back().box.x;
    return ui::Contains(area, ToWindow(onScreen));
}

void COrvaneFrameWnd::LightChildButton(std::optional<CaptionButton> button) {
    if (std::exchange(pressedChildButton_, button) != button) {
        PaintNonClient(Repaint::State);
    }
}

void COrvaneFrameWnd::ReleaseChildButton() {
    if (!childPressCaptured_) {
        return;
    }
    ReleaseCapture();
    const auto button = ChildButtonUnder(ui::CursorPosition());
    if (!button) {
        return;
    }
    childButtonsShown_ = false;
    if (IsWindow(maximisedChild_)) {
        childButtonsShownBefore_ = button == CaptionButton::Minimise;
        PostMessageW(maximisedChild_, WM_SYSCOMMAND, SystemCommandOf(RoleOf(*button, ShowState::Maximised)),
                     0);
    }
    PaintNonClient(Repaint::State);
}

}  // namespace vantrel::skin
