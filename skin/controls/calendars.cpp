#include "skin/controls/calendars.h"

#include <commctrl.h>

#include <algorithm>

#include "skin/paint/blit.h"
#include "ui/window_info.h"

namespace vantrel::skin {
namespace {

constexpr SIZE kDropButton{17, 19};

// The month buttons lie where they are on a calendar of this size, which sits in the middle of a larger one.
constexpr SIZE kUsualCalendar{267, 142};
constexpr RECT kPreviousButton = ui::RectAt(5, 4, 24, 20);
constexpr RECT kNextButton = ui::RectAt(240, 4, 24, 20);
constexpr int kButtonRepaintMargin = 4;

constexpr std::array<WPARAM, 6> kColourParts{MCSC_BACKGROUND, MCSC_MONTHBK,   MCSC_TEXT,
                                             MCSC_TITLEBK,    MCSC_TITLETEXT, MCSC_TRAILINGTEXT};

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
    OverlayNativePicture(canvas, GetSysColor(COLOR_WINDOW));
    canvas.ReplaceColour(IsEnabled() ? systemText_ : systemGreyText_, LabelColour(Element()));
    DrawNineGridTransparent(
        canvas.GetMemDC(), Element().StateImages[button_.Over(BorderState())],
        ui::RectAt(client.right - kDropButton.cx, client.top + 1, kDropButton.cx, kDropButton.cy),
        Element().TransparentColour, 0);
}

void COrvaneMonthCalCtrl::OnAttach(AttachTime time) {
    if (time == AttachTime::kLater) {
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
            DrawButtons();
            return 0;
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

std::array<RECT, 2> COrvaneMonthCalCtrl::Buttons() const {
    const RECT client = ui::ClientRect(Handle());
    const int dx = std::max(client.right - kUsualCalendar.cx, 0L) / 2;
    const int dy = std::max(client.bottom - kUsualCalendar.cy, 0L) / 2;
    return {ui::Offset(kPreviousButton, dx, dy), ui::Offset(kNextButton, dx, dy)};
}

std::optional<size_t> COrvaneMonthCalCtrl::ButtonAt(POINT point) const {
    const auto buttons = Buttons();
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (ui::Contains(buttons[i], point)) {
            return i;
        }
    }
    return std::nullopt;
}

void COrvaneMonthCalCtrl::Press(std::optional<size_t> button) {
    pressedButton_ = button;
    for (const RECT& rect : Buttons()) {
        const RECT area = ui::Inset(rect, -kButtonRepaintMargin);
        InvalidateRect(Handle(), &area, FALSE);
    }
}

void COrvaneMonthCalCtrl::DrawButtons() const {
    if (!IsEnabled()) {
        return;
    }
    const ui::ClientDC dc(Handle());
    const auto buttons = Buttons();
    for (size_t i = 0; i < buttons.size(); ++i) {
        DrawNineGrid(dc, Element().CalendarPairs[i][i == pressedButton_ ? 1 : 0], buttons[i], 0);
    }
}

}  // namespace vantrel::skin
