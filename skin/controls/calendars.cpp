#include "skin/controls/calendars.h"

#include <commctrl.h>

#include <algorithm>

#include "skin/paint/blit.h"
#include "ui/window_info.h"

namespace vantrel::skin {
namespace {

constexpr SIZE kDropButton{17, 19};

// Where the month buttons are on a calendar of the usual size, which sits in the middle of a larger window.
constexpr SIZE kUsualCalendar{267, 142};
constexpr std::array<RECT, 2> kUsualButtons{ui::RectAt(5, 4, 24, 20), ui::RectAt(240, 4, 24, 20)};
constexpr int kButtonRepaintMargin = 4;

constexpr std::array<WPARAM, 6> kColourParts{MCSC_BACKGROUND, MCSC_MONTHBK,   MCSC_TEXT,
                                             MCSC_TITLEBK,    MCSC_TITLETEXT, MCSC_TRAILINGTEXT};

// `rect`, grown evenly to be no smaller than `least` and by a pixel at any rate.
RECT Around(const RECT& rect, const RECT& least) {
    const int x = std::max((ui::Width(least) - ui::Width(rect)) / 2, 1);
    const int y = std::max((ui::Height(least) - ui::Height(rect)) / 2, 1);
    return ui::Inset(rect, -x, -y, -x, -y);
}

void InjectButtonUp() {
    INPUT input{.type = INPUT_MOUSE};
    input.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(1, &input, sizeof input);
}

}  // namespace

LRESULT COrvaneDateTimeCtrl::OnMessage(const Message& message) {
    if (button_.Follow(Handle(), message.id)) {
        Invalidate();
    }
    switch (message.id) {
        case WM_MOUSEHOVER:
        case WM_MOUSELEAVE:
            return 1;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_ENABLE:
            return DefaultThenInvalidate(message);
        case WM_PAINT:
            Invalidate();
            break;
    }
    return SkinnedControl::OnMessage(message);
}

void COrvaneDateTimeCtrl::Paint(OffscreenCanvas& canvas, const RECT& client) {
    StretchInterior(canvas.GetMemDC(), Element().FrameImage, client, Element().Margin);
    // The native button can be higher than the skin's.
    ExcludeClipRect(canvas.GetMemDC(), client.right - kDropButton.cx, client.top, client.right,
                    client.bottom);
    OverlayNativePicture(canvas, GetSysColor(COLOR_WINDOW));
    SelectClipRgn(canvas.GetMemDC(), nullptr);
    canvas.ReplaceColour(IsEnabled() ? systemText_ : systemGreyText_, LabelColour(Element()));
    DrawNineGridTransparent(
        canvas.GetMemDC(), Element().StateImages[button_.Over(BorderState())],
        ui::RectAt(client.right - kDropButton.cx, client.top + 1, kDropButton.cx, kDropButton.cy),
        Element().TransparentColour, 0);
}

void COrvaneMonthCalCtrl::OnAttach(AttachTime time) {
    if (time == AttachTime::Later) {
        ApplySkinColours();
    }
}

void COrvaneMonthCalCtrl::OnDetach() {
    if (ownColours_) {
        ExchangeColours(*ownColours_);
    }
}

LRESULT COrvaneMonthCalCtrl::OnMessage(const Message& message) {
    switch (message.id) {
        case WM_SHOWWINDOW:
            ApplySkinColours();
            Default(message);
            InjectButtonUp();  // ends the press that dropped the calendar down
            return 0;
        case WM_PAINT:
            Default(message);
            if (IsRectEmpty(&buttons_[0])) {
                PlaceButtons();
            }
            DrawButtons();
            return 0;
        case WM_SIZE:
        case WM_SETFONT:
            buttons_ = {};
            break;
        case WM_NCPAINT:
            return 0;
        case WM_LBUTTONDOWN:
            Press(ButtonAt(message.Point()));
            pressedElsewhere_ = !pressedButton_;
            break;
        case WM_LBUTTONUP:
            Press(std::nullopt);
            pressedElsewhere_ = false;
            break;
        case WM_MOUSEMOVE:
            if (pressedButton_ || pressedElsewhere_) {
                Press(pressedButton_ ? pressedButton_ : ButtonAt(message.Point()));
            }
            break;
    }
    return Default(message);
}

void COrvaneMonthCalCtrl::ApplySkinColours() {
    const Colours before = ExchangeColours(Element().CalendarColours);
    ownColours_ = ownColours_.value_or(before);
}

COrvaneMonthCalCtrl::Colours COrvaneMonthCalCtrl::ExchangeColours(const Colours& colours) const {
    Colours before{};
    for (size_t i = 0; i < kColourParts.size(); ++i) {
        before[i] = static_cast<Colour>(Send(MCM_SETCOLOR, kColourParts[i], colours[i]));
    }
    return before;
}

void COrvaneMonthCalCtrl::PlaceButtons() {
    constexpr int kProbeStep = 2;
    const RECT client = ui::ClientRect(Handle());
    const auto hitTest = [this](int x, int y) {
        MCHITTESTINFO hit{.cbSize = MCHITTESTINFO_V1_SIZE, .pt = {x, y}};
        return DefaultProc(MCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    };
    std::array<RECT, 2> native{};
    for (int y = 0; y < client.bottom && (native[0].bottom == 0 || native[0].bottom == y); y += kProbeStep) {
        for (int x = 0; x < client.right; x += kProbeStep) {
            if (const LRESULT part = hitTest(x, y); part == MCHT_TITLEBTNPREV || part == MCHT_TITLEBTNNEXT) {
                RECT& button = native[part == MCHT_TITLEBTNPREV ? 0 : 1];
                const RECT probe = ui::RectAt(x, y, kProbeStep, kProbeStep);
                UnionRect(&button, &button, &probe);
            }
        }
    }

    const int dx = std::max(client.right - kUsualCalendar.cx, 0L) / 2;
    const int dy = std::max(client.bottom - kUsualCalendar.cy, 0L) / 2;
    for (size_t i = 0; i < buttons_.size(); ++i) {
        const RECT& usual = kUsualButtons[i];
        buttons_[i] = IsRectEmpty(&native[i]) ? ui::Offset(usual, dx, dy) : Around(native[i], usual);
    }
}

std::optional<size_t> COrvaneMonthCalCtrl::ButtonAt(POINT point) const {
    for (size_t i = 0; i < buttons_.size(); ++i) {
        if (ui::Contains(buttons_[i], point)) {
            return i;
        }
    }
    return std::nullopt;
}

void COrvaneMonthCalCtrl::Press(std::optional<size_t> button) {
    pressedButton_ = button;
    for (const RECT& rect : buttons_) {
        const RECT area = ui::Inset(rect, -kButtonRepaintMargin);
        InvalidateRect(Handle(), &area, FALSE);
    }
}

void COrvaneMonthCalCtrl::DrawButtons() const {
    if (!IsEnabled()) {
        return;
    }
    const ui::ClientDC dc(Handle());
    for (size_t i = 0; i < buttons_.size(); ++i) {
        DrawNineGrid(dc, Element().CalendarPairs[i][i == pressedButton_ ? 1 : 0], buttons_[i], 0);
    }
}

}  // namespace vantrel::skin
