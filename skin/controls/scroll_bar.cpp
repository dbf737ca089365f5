#include "skin/controls/scroll_bar.h"

#include <cstddef>
#include <utility>

#include "ui/window_info.h"

namespace vantrel::skin {
namespace {

constexpr UINT_PTR kDelayTimer = 200;
constexpr UINT_PTR kRepeatTimer = 100;
constexpr UINT kDelayMs = 500;
constexpr UINT kRepeatMs = 100;
constexpr int kNoTrackPosition = -1;

constexpr SCROLLINFO kAllFields{.cbSize = sizeof(SCROLLINFO), .fMask = SIF_RANGE | SIF_PAGE | SIF_POS};
// Older callers pass the record without its last field.
constexpr UINT kSizeWithoutTrackPosition = offsetof(SCROLLINFO, nTrackPos);
// SetScrollPos asks for the position before; the headers may not name the bit.
constexpr UINT kReturnPrevious = 0x1000;
constexpr UINT kKnownFields = SIF_ALL | SIF_DISABLENOSCROLL | kReturnPrevious;

// The record when the native control would take it: it refuses other sizes and unknown fields.
SCROLLINFO* AcceptedScrollInfo(LPARAM lParam) {
    auto* info = reinterpret_cast<SCROLLINFO*>(lParam);
    const bool accepted = info != nullptr &&
                          (info->cbSize == sizeof(SCROLLINFO) || info->cbSize == kSizeWithoutTrackPosition) &&
                          (info->fMask & ~kKnownFields) == 0;
    return accepted ? info : nullptr;
}

}  // namespace

ScrollRange ScrollRangeOf(HWND window, int bar) {
    SCROLLINFO info = kAllFields;
    GetScrollInfo(window, bar, &info);
    return {info.nMin, info.nMax, info.nPage, info.nPos};
}

void COrvaneScrollBar::OnAttach(AttachTime time) {
    SCROLLINFO info = kAllFields;
    if (time == AttachTime::Later) {
        DefaultProc(SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&info));
    }
    SetScrollInfo(info);
}

void COrvaneScrollBar::OnDetach() {
    OnButtonUp();
    SCROLLINFO info = kAllFields;
    GetScrollInfo(info);
    DefaultProc(SBM_SETSCROLLINFO, FALSE, reinterpret_cast<LPARAM>(&info));
}

LRESULT COrvaneScrollBar::OnMessage(const Message& message) {
    switch (message.id) {
        case WM_LBUTTONDOWN:
            SetCapture(Handle());
            OnButtonDown(message.Point());
            return 0;
        case WM_LBUTTONDBLCLK:
            return 1;
        case WM_MOUSEMOVE:
            TrackMouseHover(Handle(), false);
            OnMouseMove(message.Point());
            return 0;
        case WM_MOUSELEAVE:
            if (!drag_) {
                OnMouseMove({-1, -1});
            }
            return 0;
        case WM_LBUTTONUP:
        case WM_CAPTURECHANGED:
            OnButtonUp();
            return 0;
        case WM_TIMER:
            OnTimer(message.wParam);
            return 0;
        case WM_SETFOCUS:
            DefaultThenInvalidate(message);
            HideCaret(Handle());  // It would blink where the native thumb is.
            return 0;
        case WM_KILLFOCUS:
        case WM_ENABLE:
        case WM_SIZE:
        case SBM_ENABLE_ARROWS:
            return DefaultThenInvalidate(message);
        case WM_PAINT:
            if (!IsSizeBox()) {
                SetArrowSize(Element().ScrollBarSets[ScrollBarElement::kUpArrow][RestingState()].width);
            }
            break;
    }
    const auto answer = OnRangeMessage(message);
    return answer ? *answer : SkinnedControl::OnMessage(message);
}

std::optional<LRESULT> COrvaneScrollBar::OnRangeMessage(const Message& message) {
    LRESULT result = range_.position;
    bool redraw = false;
    switch (message.id) {
        case SBM_GETSCROLLINFO:
            if (SCROLLINFO* info = AcceptedScrollInfo(message.lParam)) {
                GetScrollInfo(*info);
                return 1;
            }
            return 0;
        case SBM_GETPOS:
            return range_.position;
        case SBM_GETRANGE:
            // Either pointer may be null, for a caller that wants only one end.
            if (auto* minimum = reinterpret_cast<int*>(message.wParam)) {
                *minimum = range_.minimum;
            }
            if (auto* maximum = reinterpret_cast<int*>(message.lParam)) {
                *maximum = range_.maximum;
            }
            return 1;
        case SBM_SETSCROLLINFO: {
            const SCROLLINFO* info = AcceptedScrollInfo(message.lParam);
            if (info == nullptr) {
                return 0;
            }
            SetScrollInfo(*info);
            redraw = message.wParam != 0;
            result = 1;
            break;
        }
        case SBM_SETPOS:
            range_.position = static_cast<int>(message.wParam);
            redraw = message.lParam != 0;
            break;
        case SBM_SETRANGE:
        case SBM_SETRANGEREDRAW:
            range_.minimum = static_cast<int>(message.wParam);
            range_.maximum = static_cast<int>(message.lParam);
            redraw = message.id == SBM_SETRANGEREDRAW;
            break;
        default:
            return std::nullopt;
    }
    if (redraw) {
        Redraw();
    }
    return result;
}

void COrvaneScrollBar::SetScrollInfo(const SCROLLINFO& info) {
    if ((info.fMask & SIF_RANGE) != 0) {
        range_.minimum = info.nMin;
        range_.maximum = info.nMax;
    }
    if ((info.fMask & SIF_PAGE) != 0) {
        range_.page = info.nPage;
    }
    if ((info.fMask & SIF_POS) != 0) {
        range_.position = info.nPos;
    }
}

void COrvaneScrollBar::GetScrollInfo(SCROLLINFO& info) const {
    if ((info.fMask & SIF_RANGE) != 0) {
        info.nMin = range_.minimum;
        info.nMax = range_.maximum;
    }
    if ((info.fMask & SIF_PAGE) != 0) {
        info.nPage = range_.page;
    }
    if ((info.fMask & SIF_POS) != 0) {
        info.nPos = range_.position;
    }
    if ((info.fMask & SIF_TRACKPOS) != 0 && info.cbSize == sizeof(SCROLLINFO)) {
        info.nTrackPos = drag_ ? drag_->trackPosition : kNoTrackPosition;
    }
}

void COrvaneScrollBar::SetRange(const ScrollRange& range) {
    if (std::exchange(range_, range) != range) {
        Redraw();
    }
}

void COrvaneScrollBar::OnButtonDown(POINT point) {
    held_ = HitTest(point);
    outside_ = false;
    if (held_ == ScrollPart::Thumb) {
        drag_ = Drag{Along(point), range_.position, range_.position};
    } else if (IsHeld()) {
        SetTimer(Handle(), kDelayTimer, kDelayMs, nullptr);
        SendCommand(static_cast<int>(held_));
    }
    Redraw();
}

void COrvaneScrollBar::OnMouseMove(POINT point) {
    if (drag_) {
        const int position = Geometry().DragPosition(drag_->startPosition, Along(point) - drag_->origin);
        if (std::exchange(drag_->trackPosition, position) != position) {
            Redraw();
            SendCommand(SB_THUMBTRACK, position);
        }
        return;
    }
    const ScrollPart part = HitTest(point);
    const bool outside = IsHeld() && part != held_;
    if (part != hot_ || outside != outside_) {
        hot_ = part;
        outside_ = outside;
        Redraw();
    }
}

void COrvaneScrollBar::OnButtonUp() {
    const bool wasHeld = std::exchange(held_, ScrollPart::None) != ScrollPart::None;
    if (GetCapture() == Handle()) {
        ReleaseCapture();
    }
    if (!wasHeld) {
        return;
    }
    KillTimer(Handle(), kDelayTimer);
    KillTimer(Handle(), kRepeatTimer);
    if (drag_) {
        // The parent may ask for the track position in answer, so the drag ends only afterwards.
        SendCommand(SB_THUMBPOSITION, drag_->trackPosition);
        drag_.reset();
    }
    hot_ = HitTest(CursorIn(Handle()));
    Invalidate();
}

void COrvaneScrollBar::OnTimer(UINT_PTR timer) {
    if (timer == kDelayTimer) {
        KillTimer(Handle(), kDelayTimer);
        SetTimer(Handle(), kRepeatTimer, kRepeatMs, nullptr);
    }
    if ((timer == kDelayTimer || timer == kRepeatTimer) && IsHeld() && !outside_) {
        Repeat();
    }
}

void COrvaneScrollBar::Repeat() {
    bool arrived = false;
    if (held_ == ScrollPart::LineUp) {
        arrived = range_.position == range_.minimum;
    } else if (held_ == ScrollPart::LineDown) {
        arrived = range_.position == range_.maximum;
    } else {
        // A page can carry the thumb past the pointer as well as under it.
        arrived = HitTest(CursorIn(Handle())) != held_;
    }
    if (arrived) {
        KillTimer(Handle(), kRepeatTimer);
    } else {
        SendCommand(static_cast<int>(held_));
    }
}

void COrvaneScrollBar::SendCommand(int code, int position) const {
    SendMessageW(GetParent(Handle()), IsVertical() ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, position),
                 reinterpret_cast<LPARAM>(Handle()));
}

bool COrvaneScrollBar::IsSizeBox() const {
    const RECT client = ui::ClientRect(Handle());
    const int largest = GetSystemMetrics(SM_CYVSCROLL) + 1;
    return client.right <= largest && client.bottom <= largest;
}

void COrvaneScrollBar::SetArrowSize(int size) {
    if (std::exchange(arrowSize_, size) == size) {
        return;
    }
    const RECT window = ui::WindowRect(Handle());
    SetWindowPos(Handle(), nullptr, 0, 0, IsVertical() ? size : ui::Width(window),
                 IsVertical() ? ui::Height(window) : size, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

ScrollGeometry COrvaneScrollBar::Geometry() const {
    const RECT client = ui::ClientRect(Handle());
    ScrollRange shown = range_;
    if (drag_) {
        shown.position = drag_->trackPosition;
    }
    return {Along({client.right, client.bottom}), arrowSize_, shown};
}

ScrollPart COrvaneScrollBar::HitTest(POINT point) const {
    return ui::Contains(ui::ClientRect(Handle()), point) ? Geometry().HitTest(Along(point))
                                                         : ScrollPart::None;
}

RECT COrvaneScrollBar::RectOf(Extent extent) const {
    return IsVertical() ? RECT{0, extent.start, arrowSize_, extent.end}
                        : RECT{extent.start, 0, extent.end, arrowSize_};
}

StateIndex COrvaneScrollBar::StateOf(ScrollPart part) const {
    if (!IsEnabled()) {
        return kStateDisabled;
    }
    if (IsHeld()) {
        return part == held_ && !outside_ ? kStatePressed : kStateNormal;
    }
    return part == hot_ ? kStateHot : kStateNormal;
}

const ImageSlot& COrvaneScrollBar::GetPartImage(ScrollPart part, StateIndex state) const {
    using enum ScrollBarElement::Set;
    const auto& sets = Element().ScrollBarSets;
    switch (part) {
        case ScrollPart::LineUp:
            return sets[IsVertical() ? kUpArrow : kLeftArrow][state];
        case ScrollPart::LineDown:
            return sets[IsVertical() ? kDownArrow : kRightArrow][state];
        case ScrollPart::Thumb:
            return sets[IsVertical() ? kVerticalThumb : kHorizontalThumb][state];
        default:
            return sets[IsVertical() ? kVerticalTrack : kHorizontalTrack][state];
    }
}

void COrvaneScrollBar::Paint(OffscreenCanvas& canvas, const RECT& client) {
    const HDC dc = canvas.GetMemDC();
    if (IsSizeBox()) {
        DrawSkinImage(dc, Element(), Element().ScrollBarSingle0, client);
        return;
    }
    const ScrollGeometry geometry = Geometry();
    const Extent track{geometry.PartExtent(ScrollPart::PageUp).start,
                       geometry.PartExtent(ScrollPart::PageDown).end};
    DrawSkinImage(dc, Element(), GetPartImage(ScrollPart::PageUp, RestingState()), RectOf(track));
    for (const ScrollPart part : {ScrollPart::Thumb, ScrollPart::LineUp, ScrollPart::LineDown}) {
        DrawPart(dc, part);
    }
}

void COrvaneScrollBar::DrawPart(HDC dc, ScrollPart part) const {
    if (const RECT rect = GetPartRect(part); !IsRectEmpty(&rect)) {
        DrawSkinImage(dc, Element(), GetPartImage(part, StateOf(part)), rect);
    }
}

void COrvaneScrollBar::Redraw() const {
    if (Handle() != nullptr) {
        RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }
}

}  // namespace vantrel::skin
