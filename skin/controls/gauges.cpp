#include "skin/controls/gauges.h"

#include <algorithm>
#include <string>

#include "skin/model/control_measures.h"
#include "skin/paint/blit.h"
#include "ui/window_info.h"

namespace vantrel::skin {
namespace {

// Progress bars and sliders have their sets in pairs: the horizontal one, then the vertical one.
enum class GaugePart : size_t { Channel = 0, Indicator = 2 };

const ImageSlot& GaugeImage(const SliderElement& element, GaugePart part, bool vertical, StateIndex state) {
    return element.SpinSets[static_cast<size_t>(part) + (vertical ? 1 : 0)][state];
}

void DrawLengthwise(HDC dc, const SliderElement& element, const ImageSlot& image, const RECT& rect,
                    bool vertical) {
    const int x = vertical ? element.Margin : element.EndMargin;
    const int y = vertical ? element.EndMargin : element.Margin;
    DrawNineGridTransparent4(dc, image, rect, element.TransparentColour, {x, y, x, y});
}

}  // namespace

LRESULT COrvaneProgressCtrl::OnMessage(const Message& message) {
    if (message.id == WM_PAINT || message.id == WM_ENABLE) {
        Invalidate();
    }
    return SkinnedControl::OnMessage(message);
}

void COrvaneProgressCtrl::Paint(OffscreenCanvas& canvas, const RECT& client) {
    constexpr int kShowsPercentage = 1;
    const HDC dc = canvas.GetMemDC();
    const ProgressElement& element = Element();
    const bool vertical = (Style() & PBS_VERTICAL) != 0;
    const StateIndex state = IsEnabled() ? kStateNormal : kStateDisabled;
    DrawLengthwise(dc, element, GaugeImage(element, GaugePart::Channel, vertical, state), client, vertical);

    PBRANGE range{};
    Send(PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
    const auto position = static_cast<int>(Send(PBM_GETPOS));
    RECT bar = client;
    LONG& end = vertical ? bar.bottom : bar.right;
    end = ProgressShare(range.iLow, range.iHigh, position, end);
    if (end > 0 && end >= 2 * element.EndMargin) {
        DrawLengthwise(dc, element, GaugeImage(element, GaugePart::Indicator, vertical, state), bar,
                       vertical);
    }
    if (element.ProgressMode == kShowsPercentage) {
        DrawPercentage(dc, client, vertical, ProgressShare(range.iLow, range.iHigh, position, 100));
    }
}

void COrvaneProgressCtrl::DrawPercentage(HDC dc, const RECT& client, bool vertical, int percent) const {
    constexpr LONG kLightestWeight = 2;
    constexpr LONG kQuarterTurn = 900;
    NONCLIENTMETRICSW metrics{.cbSize = sizeof metrics};
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    LOGFONTW face = metrics.lfCaptionFont;
    face.lfWeight = kLightestWeight;
    face.lfHeight = vertical ? ui::Width(client) - 6 : ui::Height(client) - 4;
    face.lfEscapement = vertical ? kQuarterTurn : 0;
    const ui::Font font(CreateFontIndirectW(&face));
    DrawPlainText(dc, std::to_wstring(percent) + L'%', vertical ? ui::Inset(client, 2) : client, font.get(),
                  LabelColour(Element()), DT_SINGLELINE | DT_VCENTER | (vertical ? DT_LEFT : DT_CENTER));
}

void COrvaneSlider::SetPos(int position) {
    Send(TBM_SETPOS, TRUE, position);
    Invalidate();
}

LRESULT COrvaneSlider::OnMessage(const Message& message) {
    switch (message.id) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
            pressed_ = message.id == WM_LBUTTONDOWN;
            [[fallthrough]];
        case WM_MOUSEMOVE:
            DefaultThenInvalidate(message);
            TrackMouseHover(Handle(), false);
            UpdateState(message.Point());
            return 0;
        case WM_MOUSELEAVE:
            UpdateState(CursorIn(Handle()));
            return DefaultThenInvalidate(message);
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            state_ = message.id == WM_SETFOCUS ? kStateFocused : kStateNormal;
            [[fallthrough]];
        case WM_MOUSEWHEEL:
        case WM_KEYDOWN:
        case WM_ENABLE:
            return DefaultThenInvalidate(message);
        case WM_NCPAINT:
            return Default(message);
        case WM_PAINT:
            Invalidate();
            break;
    }
    return SkinnedControl::OnMessage(message);
}

std::optional<LRESULT> COrvaneSlider::OnReflected(const Message& message) {
    const NMCUSTOMDRAW* draw = AsCustomDraw(message);
    if (draw == nullptr) {
        return std::nullopt;
    }
    if (draw->dwDrawStage == CDDS_PREPAINT) {
        return CDRF_NOTIFYITEMDRAW;
    }
    return draw->dwDrawStage == CDDS_ITEMPREPAINT && draw->dwItemSpec == TBCD_CHANNEL ? CDRF_SKIPDEFAULT
                                                                                      : CDRF_DODEFAULT;
}

void COrvaneSlider::UpdateState(POINT point) {
    if (ui::Contains(ui::Inset(AskRect(TBM_GETTHUMBRECT), -2, 2, -2, 2), point)) {
        state_ = pressed_ ? kStatePressed : kStateHot;
    } else {
        state_ = HasFocus() ? kStateFocused : kStateNormal;
    }
}

void COrvaneSlider::Paint(OffscreenCanvas& canvas, const RECT& client) {
    const HDC dc = canvas.GetMemDC();
    PaintNativelyUnseen(dc);

    const SliderElement& element = Element();
    const bool vertical = (Style() & TBS_VERT) != 0;
    const StateIndex state = IsEnabled() ? state_ : kStateDisabled;
    DrawLengthwise(dc, element, GaugeImage(element, GaugePart::Channel, vertical, state), client, vertical);
    DrawNineGridTransparent(dc, GaugeImage(element, GaugePart::Indicator, vertical, state),
                            ThumbRect(client, vertical), element.TransparentColour, 0);
}

RECT COrvaneSlider::ThumbRect(const RECT& client, bool vertical) const {
    const ImageSlot& size = GaugeImage(DefaultElement(), GaugePart::Indicator, vertical, kStateNormal);
    const RECT thumb = AskRect(TBM_GETTHUMBRECT);
    const RECT channel = AskRect(TBM_GETCHANNELRECT);
    if (!vertical) {
        return ui::RectAt(std::min(thumb.left, channel.right - size.width), 0, size.width, client.bottom);
    }
    // Windows reports a vertical channel as if it lay horizontally.
    const LONG channelEnd = std::max(channel.right, channel.bottom);
    return ui::RectAt(0, std::min(thumb.top, channelEnd - size.height), client.right, size.height);
}

LRESULT COrvaneSpinButtonCtrl::OnMessage(const Message& message) {
    switch (message.id) {
        case WM_MOUSEMOVE:
            TrackMouseHover(Handle());
            if (const auto half = HalfAt(message.Point()); half && half != activeHalf_) {
                Activate(half, kStateHot);
            }
            break;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
            if (const auto half = HalfAt(message.Point())) {
                Activate(half, message.id == WM_LBUTTONDOWN ? kStatePressed : kStateHot);
            }
            return DefaultThenInvalidate(message);
        case WM_MOUSELEAVE:
        case WM_KILLFOCUS:
            Activate(std::nullopt, kStateNormal);
            break;
        case WM_SETFOCUS:
        case WM_ENABLE:
            return DefaultThenInvalidate(message);
    }
    return SkinnedControl::OnMessage(message);
}

bool COrvaneSpinButtonCtrl::IsHorizontal() const {
    return (Style() & UDS_HORZ) != 0;
}

std::array<RECT, 2> COrvaneSpinButtonCtrl::Halves() const {
    const auto [left, top, right, bottom] = ui::ClientRect(Handle());
    if (IsHorizontal()) {
        return {RECT{left, top, right / 2, bottom}, RECT{right / 2 + 1, top, right, bottom}};
    }
    return {RECT{left, top, right, bottom / 2}, RECT{left, bottom / 2 + 1, right, bottom}};
}

std::optional<size_t> COrvaneSpinButtonCtrl::HalfAt(POINT point) const {
    const auto [first, second] = Halves();
    if (ui::Contains(IsHorizontal() ? ui::Inset(first, 0, 0, 1, 0) : ui::Inset(first, 0, 0, 0, 1), point)) {
        return 0;
    }
    return ui::Contains(second, point) ? std::optional<size_t>(1) : std::nullopt;
}

void COrvaneSpinButtonCtrl::Activate(std::optional<size_t> half, StateIndex state) {
    activeHalf_ = half;
    activeState_ = state;
    Invalidate();
}

void COrvaneSpinButtonCtrl::Paint(OffscreenCanvas& canvas, const RECT& client) {
    const SpinElement& element = Element();
    ui::FillSolid(canvas.GetMemDC(), client, element.BackColour);
    const size_t firstSet = IsHorizontal() ? 2 : 0;
    const auto halves = Halves();
    for (size_t half = 0; half < halves.size(); ++half) {
        const StateIndex state =
            BorderState() == kStateNormal && half == activeHalf_ ? activeState_ : BorderState();
        DrawSkinImage(canvas.GetMemDC(), element, element.SpinSets[firstSet + half][state], halves[half]);
    }
}

}  // namespace vantrel::skin
