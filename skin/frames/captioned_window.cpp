#include "skin/frames/captioned_window.h"

#include <algorithm>
#include <utility>

#include "skin/frames/popup_menu.h"
#include "skin/model/caption_tip_texts.h"
#include "skin/paint/blit.h"
#include "skin/paint/canvas.h"
#include "skin/paint/rects.h"
#include "ui/geometry.h"
#include "ui/window_info.h"

namespace vantrel::skin {
namespace {

// A themed system sends these when it is about to draw the caption or the frame itself.
constexpr UINT kDrawThemedCaption = 0x00AE;
constexpr UINT kDrawThemedFrame = 0x00AF;
constexpr int kButtonCorner = 8;

}  // namespace

LRESULT CaptionedWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCPAINT:
        case kDrawThemedCaption:
        case kDrawThemedFrame:
            PaintNonClient(Repaint::Full);
            return 1;
        case WM_GETMINMAXINFO:
            reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize.x =
                Element().CaptionTextLeft + Element().CaptionTextRight;
            return 1;
        case WM_NCHITTEST:
            return HitTest(lParam);
        case WM_NCMOUSEMOVE:
            TrackCaptionHover(ui::PointOf(lParam));
            if (IsZoomed(Handle())) {
                return 1;
            }
            break;
        case WM_NCMOUSELEAVE:
            if (!captured_) {
                Light(std::nullopt, kStateNormal);
            }
            break;
        case WM_NCLBUTTONDOWN:
            // Passed on, the press would start the system's move loop, which takes the release.
            if (PressCaptionButton(ui::PointOf(lParam))) {
                return 0;
            }
            [[fallthrough]];
        case WM_NCLBUTTONUP: {
            const LRESULT result = DefaultProc(message, wParam, lParam);
            if (Handle() != nullptr) {
                PaintNonClient(Repaint::Full);
            }
            return result;
        }
        // The client's painting covers buttons that reach into it, which are then drawn again on top.
        case WM_PAINT: {
            const LRESULT result = DefaultProc(message, wParam, lParam);
            if (Handle() != nullptr && !ButtonsOverClient().empty()) {
                PaintNonClient(Repaint::State);
            }
            return result;
        }
        case WM_MOUSEMOVE:
            if (captured_) {
                Light(ButtonUnder(ui::CursorPosition()), kStatePressed);
            }
            break;
        case WM_LBUTTONUP:
            DefaultProc(message, wParam, lParam);
            ReleaseCaptionButton();
            return 1;
        case WM_CAPTURECHANGED:
            if (std::exchange(captured_, false)) {
                Light(std::nullopt, kStateNormal);
            }
            break;
        case WM_MENUSELECT:
            RepaintPopupMenus();
            break;
        case WM_MEASUREITEM:
        case WM_DRAWITEM:
            if (HandleMenuItemMessage(Handle(), message, lParam,
                                      [this](const RECT& item) { return PlaceMenuBarItem(item); })) {
                return 1;
            }
            break;
        default:
            break;
    }
    return DefaultProc(message, wParam, lParam);
}

void CaptionedWindow::OnDetach() {
    const HWND window = Handle();
    if (captured_) {
        ReleaseCapture();
    }
    tip_.Destroy();
    // The window's own procedure is to work out the frame, so this object leaves first.
    Unsubclass();
    menuBar_.Restore();
    SetWindowRgn(window, nullptr, TRUE);
    ui::RecomputeFrame(window);
}

void CaptionedWindow::OnWindowGone() {
    tip_.Destroy();  // That of a child frame is owned by the top-level window.
    menuBar_.Restore();
}

// A button that the skin's top would leave partly under the client area is raised to end with the caption,
// where it can still be seen and clicked. It never rises above the window: under a caption lower than
// itself it is drawn over the top of the client area, and answers clicks there.
std::vector<PlacedButton> CaptionedWindow::Buttons() const {
    auto buttons = LayoutCaptionButtons(
        Element(), shown_, WindowBounds().right - Element().CaptionButtonRight, Element().CaptionButtonTop);
    for (auto& [button, box] : buttons) {
        box.y = std::max(0, std::min(box.y, Element().FrameMargins.top - box.height));
    }
    return buttons;
}

std::vector<RECT> CaptionedWindow::ButtonsOverClient() const {
    std::vector<RECT> over;
    if (!hasCaption_) {
        return over;
    }
    const RECT client = ui::ClientRectInWindow(Handle());
    for (const auto& [button, box] : Buttons()) {
        const RECT drawn = RectOf(box);
        if (RECT overlap{}; IntersectRect(&overlap, &drawn, &client)) {
            over.push_back(drawn);
        }
    }
    return over;
}

void CaptionedWindow::OnButtonClicked(CaptionButton button) {
    PostMessageW(Handle(), WM_SYSCOMMAND, SystemCommandOf(RoleOf(button, GetShowState())), 0);
}

void CaptionedWindow::ReadStyles() {
    const DWORD style = ui::Style(Handle());
    const auto has = [style](DWORD bits) { return (style & bits) == bits; };
    hasBorder_ = HasBorderStyle(Handle()) || (ui::ExStyle(Handle()) & WS_EX_DLGMODALFRAME) != 0;
    hasCaption_ = has(WS_CAPTION);
    shown_ = {.minimise = has(WS_SYSMENU | WS_MINIMIZEBOX),
              .maximise = has(WS_SYSMENU | WS_MAXIMIZEBOX),
              .close = has(WS_SYSMENU)};
}

ShowState CaptionedWindow::GetShowState() const {
    return IsIconic(Handle())   ? ShowState::Minimised
           : IsZoomed(Handle()) ? ShowState::Maximised
                                : ShowState::Normal;
}

RECT CaptionedWindow::WindowBounds() const {
    return ui::AtOrigin(ui::WindowRect(Handle()));
}

POINT CaptionedWindow::ToWindow(POINT onScreen) const {
    const RECT window = ui::WindowRect(Handle());
    return {onScreen.x - window.left, onScreen.y - window.top};
}

std::optional<CaptionButton> CaptionedWindow::ButtonUnder(POINT onScreen) const {
    const POINT point = ToWindow(onScreen);
    return ButtonAt(Buttons(), point.x, point.y);
}

StateIndex CaptionedWindow::StateOf(CaptionButton button) const {
    return button == litButton_ ? litState_ : kStateNormal;
}

void CaptionedWindow::Light(std::optional<CaptionButton> button, StateIndex state) {
    if (button == litButton_ && (!button || state == litState_)) {
        return;
    }
    litButton_ = button;
    litState_ = state;
    tip_.Clear();
    for (const auto& [candidate, box] : Buttons()) {
        if (StateOf(candidate) == kStateHot) {
            tip_.Offer(GetCaptionTipTexts(GetSystemDefaultLangID()).Of(RoleOf(candidate, GetShowState())),
                       RectOf(box));
        }
    }
    PaintNonClient(Repaint::State);
}

void CaptionedWindow::DrawButton(HDC dc, DialogElement::CaptionSet set, StateIndex state,
                                 const Box& box) const {
    DrawNineGridTransparent(dc, Element().bitmaps.CaptionSets[set][state], RectOf(box),
                            Element().TransparentColour, kButtonCorner);
}

bool CaptionedWindow::TakeClientSizeChange() {
    const RECT client = ui::ClientRect(Handle());
    const RECT before = std::exchange(lastClientRect_, client);
    return !EqualRect(&before, &client);
}

void CaptionedWindow::ComposeNonClient(const std::function<void(HDC)>& draw) {
    // The system draws a menu bar only together with its own frame, which is then painted over.
    const auto systemBar = SystemMenuBarRect(Handle());
    if (systemBar) {
        DefaultProc(WM_NCPAINT, 1, 0);
    }
    const ui::WindowDC dc(Handle());
    // Windows of some classes keep their device context, and with it the clipping.
    const int saved = SaveDC(dc);
    for (const RECT& spared : {ui::ClientRectInWindow(Handle()), systemBar.value_or(RECT{})}) {
        ExcludeClipRect(dc, spared.left, spared.top, spared.right, spared.bottom);
    }
    for (const RECT& button : ButtonsOverClient()) {
        const HRGN shown = CreateRectRgnIndirect(&button);
        ExtSelectClipRgn(dc, shown, RGN_OR);
        DeleteObject(shown);
    }
    if (OffscreenCanvas canvas; canvas.Begin(dc, WindowBounds(), true)) {
        draw(canvas.GetMemDC());
    }
    RestoreDC(dc, saved);
}

// The system must never track its own buttons, which it would also draw. It knows only its own caption,
// so the rows by which the skin's is taller are added.
LRESULT CaptionedWindow::HitTest(LPARAM position) {
    const LRESULT answer = DefaultProc(WM_NCHITTEST, 0, position);
    const POINT onScreen = ui::PointOf(position);
    if (answer == HTCLIENT && hasCaption_ && ButtonUnder(onScreen)) {
        return HTCAPTION;  // a button drawn over the client area
    }
    switch (answer) {
        case HTSYSMENU:
        case HTMINBUTTON:
        case HTMAXBUTTON:
        case HTCLOSE:
        case HTHELP:
            return HTCAPTION;
        case HTNOWHERE:
        case HTBORDER:
        case HTMENU: {
            const POINT point = ToWindow(onScreen);
            // A bar that the system draws stays where it laid it out, which may be inside the skin's caption.
            if (const auto systemBar = SystemMenuBarRect(Handle());
                answer == HTMENU && systemBar && ui::Contains(*systemBar, point)) {
                return HTMENU;
            }
            const RECT caption{0, 0, WindowBounds().right, Element().FrameMargins.top - 1};
            return hasCaption_ && ui::Contains(caption, point) ? HTCAPTION : answer;
        }
        default:
            return answer;
    }
}

void CaptionedWindow::TrackCaptionHover(POINT onScreen) {
    const auto button = ButtonUnder(onScreen);
    if (button) {
        TRACKMOUSEEVENT leave{sizeof leave, TME_LEAVE | TME_NONCLIENT, Handle(), 0};
        TrackMouseEvent(&leave);
    }
    if (!button || StateOf(*button) != kStatePressed) {
        Light(button, kStateHot);
    }
    tip_.RelayMouseMove(onScreen);
}

bool CaptionedWindow::PressCaptionButton(POINT onScreen) {
    const auto button = ButtonUnder(onScreen);
    if (button) {
        SetCapture(Handle());
        captured_ = true;
        Light(button, kStatePressed);
    }
    return button.has_value();
}

// The button under the mouse counts, which need not be the one first pressed.
void CaptionedWindow::ReleaseCaptionButton() {
    if (!captured_ || Handle() == nullptr) {
        return;
    }
    ReleaseCapture();
    if (const auto button = ButtonUnder(ui::CursorPosition())) {
        OnButtonClicked(*button);
    }
}

UINT SystemCommandOf(DialogElement::CaptionSet role) {
    switch (role) {
        case DialogElement::kMinimise:
            return SC_MINIMIZE;
        case DialogElement::kMaximise:
            return SC_MAXIMIZE;
        case DialogElement::kRestore:
            return SC_RESTORE;
        default:
            return SC_CLOSE;
    }
}

}  // namespace vantrel::skin
