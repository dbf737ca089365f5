#include "skin/frames/bordered_window.h"

#include <algorithm>
#include <cstdlib>

#include "skin/paint/blit.h"
#include "skin/paint/rects.h"
#include "skin/paint/selectors.h"
#include "ui/geometry.h"
#include "ui/window_info.h"

namespace vantrel::skin {
namespace {

constexpr POINT kIconPosition{10, 5};
constexpr int kSmallIconSide = 16;
constexpr int kPointsPerInch = 72;
constexpr int kTitleGap = 4;  // between the end of the title and the first caption button

// An MDI child is active when it lies on top of its siblings.
bool IsActive(HWND window) {
    const bool isChild = (ui::Style(window) & WS_CHILD) != 0;
    return GetAncestor(window, GA_ROOT) == GetActiveWindow() &&
           (!isChild || GetWindow(window, GW_HWNDPREV) == nullptr);
}

}  // namespace

LRESULT BorderedWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: {
            const LRESULT result = DefaultProc(message, wParam, lParam);
            TakeOverFrame(AttachTime::AtCreation);
            return result;
        }
        case WM_NCCALCSIZE:
            // The system measures the bar here, also after the host has set or changed the menu.
            menuBar_.PrepareMenuBar(Handle());
            CalcClientRect(wParam, lParam);
            return 1;
        case WM_NCACTIVATE:
            frameActive_ = wParam != 0;
            PaintNonClient(Repaint::State);
            return 1;
        case WM_NCLBUTTONDBLCLK:
            OnCaptionDoubleClick(lParam);
            return 1;
        // For the last two the default processing draws the system's caption without asking.
        case WM_SIZE:
        case WM_SETTEXT:
        case WM_SETICON: {
            const LRESULT result = DefaultProc(message, wParam, lParam);
            PaintNonClient(Repaint::Full);
            return result;
        }
        default:
            return CaptionedWindow::WindowProc(message, wParam, lParam);
    }
}

void BorderedWindow::OnAttach(AttachTime time) {
    if (time == AttachTime::Later) {
        frameActive_ = IsActive(Handle());
        TakeOverFrame(time);
    }
}

void BorderedWindow::PaintNonClient(Repaint repaint) {
    if (Handle() == nullptr) {
        return;
    }
    if (hasBorder_) {
        ComposeNonClient([this](HDC dc) { DrawFrame(dc); });
    }
    SendMenuBarItems(Handle());
    if (repaint == Repaint::Full && hasCaption_ && TakeClientSizeChange()) {
        SetWindowRgn(Handle(), BuildWindowRegion().release(), TRUE);
    }
}

RECT BorderedWindow::PlaceMenuBarItem(const RECT& item) const {
    if (!hasCaption_) {
        return item;
    }
    // The offset is zero where the system has let the bar be moved.
    const RECT first = MenuBarItemRect(Handle(), 0);
    RECT placed = ui::Offset(item, menuBarOrigin_.x - first.left, menuBarOrigin_.y - first.top);
    placed.bottom = std::min(placed.bottom, ui::ClientRectInWindow(Handle()).top);
    return placed;
}

LOGFONTW BorderedWindow::CaptionFont() const {
    return WithSkinFace(SystemCaptionFont(), Element().FaceName, Element().CaptionFontHeight);
}

LOGFONTW BorderedWindow::SystemCaptionFont() {
    NONCLIENTMETRICSW metrics{.cbSize = sizeof metrics};
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    return metrics.lfCaptionFont;
}

void BorderedWindow::DrawBorder(HDC dc, COLORREF key) const {
    const DialogElement& element = Element();
    const auto& images = element.bitmaps;
    const bool inactive = !frameActive_ && images.DialogImageB.IsPresent();
    // Skins are drawn for corner widths that are taken as one byte.
    DrawBorderTransparent6(dc, inactive ? images.DialogImageB : images.BackgroundImage, WindowBounds(), key,
                           element.FrameMargins, LOBYTE(element.CaptionTextLeft),
                           LOBYTE(element.CaptionTextRight));
}

void BorderedWindow::DrawCaption(HDC dc) const {
    DrawIcon(dc);
    for (const auto& [button, box] : Buttons()) {
        DrawButton(dc, RoleOf(button, GetShowState()), StateOf(button), box);
    }
    if (Element().CaptionTextAlign != 0) {
        DrawTitle(dc);
    }
}

void BorderedWindow::TakeOverFrame(AttachTime time) {
    if (Handle() == nullptr) {
        return;
    }
    ReadStyles();
    tip_.Create(Handle());
    if (hasCaption_ && time == AttachTime::AtCreation) {
        FitWindowToSkin();
    }
    ui::RecomputeFrame(Handle());
}

// The sides are measured against the fixed frame and the top and bottom against the sizing frame, whichever
// the window has. Hosts place their controls for the client area that results.
Margins BorderedWindow::FrameExcess() const {
    const Margins& skin = Element().FrameMargins;
    const int side = GetSystemMetrics(SM_CXFIXEDFRAME) + 1;
    const int end = GetSystemMetrics(SM_CYSIZEFRAME) + 1;
    return {skin.left - side, skin.top - end - GetSystemMetrics(SM_CYCAPTION), skin.right - side,
            skin.bottom - end};
}

// Keeps the client area at the size that it was designed with.
void BorderedWindow::FitWindowToSkin() const {
    const Margins excess = FrameExcess();
    const RECT bounds = WindowBounds();
    SetWindowPos(Handle(), HWND_TOP, 0, 0, bounds.right + excess.left + excess.right,
                 bounds.bottom + excess.top + excess.bottom, SWP_NOMOVE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void BorderedWindow::CalcClientRect(WPARAM wParam, LPARAM lParam) {
    const std::span rects(reinterpret_cast<RECT*>(lParam), wParam != 0 ? 2 : 1);
    const LONG windowLeft = rects.front().left;
    DefaultProc(WM_NCCALCSIZE, wParam, lParam);
    if (!hasCaption_) {
        return;
    }
    // With another width the bar could need more rows than it has just been given.
    const int barWidth = ui::Width(rects.front());
    for (RECT& rect : rects) {
        rect = Shrink(rect, FrameExcess());
    }
    menuBarOrigin_ = {rects.front().left - windowLeft + MenuBarIndent(), Element().FrameMargins.top};
    MoveMenuBar(Handle(), menuBarOrigin_, barWidth);
}

void BorderedWindow::OnCaptionDoubleClick(LPARAM position) const {
    const POINT point = ui::PointOf(position);
    if (point.x >= 0 && point.y >= 0 && shown_.maximise) {
        PostMessageW(Handle(), WM_SYSCOMMAND, GetShowState() == ShowState::Normal ? SC_MAXIMIZE : SC_RESTORE,
                     position);
    }
}

void BorderedWindow::DrawIcon(HDC dc) const {
    const auto icon = reinterpret_cast<HICON>(SendMessageW(Handle(), WM_GETICON, ICON_SMALL, 0));
    if (icon == nullptr || Element().IconMode == 0) {
        return;
    }
    const int room = Element().FrameMargins.top - 2 * kIconPosition.y;
    const int side = Element().IconMode == 1 ? kSmallIconSide : room < 0 ? kIconPosition.y : room;
    DrawIconEx(dc, kIconPosition.x, kIconPosition.y, icon, side, side, 0, nullptr, DI_NORMAL);
}

void BorderedWindow::DrawTitle(HDC dc) const {
    constexpr size_t kLongestTitle = 255;
    const std::wstring whole = ui::WindowText(Handle()).substr(0, kLongestTitle);
    const LOGFONTW description = CaptionFont();
    const DialogElement& element = Element();
    const ui::Font font(CreateFontIndirectW(&description));
    const ui::TextStyle style(dc, font.get(), frameActive_ ? element.TextColour : element.DisabledTextColour);

    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    const int height = element.CaptionFontHeight != 0 ? element.CaptionFontHeight : metrics.tmHeight;
    // The fit counts characters, not pixels, so a title is fitted to the room that the skin gives it.
    const auto fitted = [&](const RECT& rect) {
        const int room = description.lfHeight == 0
                             ? static_cast<int>(whole.size())
                             : MulDiv(ui::Width(rect), GetDeviceCaps(dc, LOGPIXELSY), kPointsPerInch) /
                                   std::abs(description.lfHeight);
        return FitCaption(whole, static_cast<size_t>(std::max(room, 0)));
    };
    RECT rect{element.CaptionTextLeft, element.CaptionTextTop,
              WindowBounds().right - element.CaptionTextRight, element.CaptionTextTop + height};
    std::wstring title = fitted(rect);
    // A skin has one inset for windows with one caption button and with three. Only a title that would
    // reach the buttons that this window shows is fitted again, to end before them; a shorter one stays
    // whole, and a message box keeps the room that it has.
    int beforeButtons = rect.right;
    for (const auto& [button, box] : Buttons()) {
        beforeButtons = std::min(beforeButtons, box.x - kTitleGap);
    }
    SIZE extent{};
    GetTextExtentPoint32W(dc, title.c_str(), static_cast<int>(title.size()), &extent);
    if (beforeButtons < rect.right && rect.left + extent.cx > beforeButtons) {
        rect.right = beforeButtons;
        title = fitted(rect);
    }
    const UINT align = element.CaptionTextAlign == 1   ? DT_LEFT
                       : element.CaptionTextAlign == 3 ? DT_RIGHT
                                                       : DT_CENTER;
    DrawTextW(dc, title.c_str(), -1, &rect, align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

}  // namespace vantrel::skin
