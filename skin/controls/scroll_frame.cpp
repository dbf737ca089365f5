#include "skin/controls/scroll_frame.h"

#include <cstdint>
#include <utility>

#include "skin/model/skin_rules.h"
#include "skin/paint/blit.h"
#include "ui/window_info.h"

namespace vantrel::skin {
namespace {

constexpr UINT WM_SCROLLFRAME_LAYOUT = WM_USER + 100;
constexpr UINT_PTR kSyncTimer = 100;
constexpr UINT kSyncMs = 300;
constexpr int kClipChildId = 200;
constexpr int kHorizontalBarId = 65218;
constexpr int kVerticalBarId = 65219;
static_assert(kHorizontalBarId >= kFirstReservedId && kVerticalBarId <= kLastReservedId);

constexpr int kDefaultThickness = 16;
constexpr int kCornerMargin = 3;
constexpr UINT kOnlyPlace = SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_NOACTIVATE;

const ScrollBarElement& BarLook() {
    return GetSkinManager().GetElement<ScrollBarElement>(WK_SCROLLBAR);
}

const wchar_t* PlainWindowClass() {
    static const WNDCLASSW plain{.lpfnWndProc = DefWindowProcW,
                                 .hInstance = ui::ThisModule(),
                                 .lpszClassName = L"GlasethScrollBarFrame"};
    [[maybe_unused]] static const ATOM registered = RegisterClassW(&plain);
    return plain.lpszClassName;
}

// Unlike GetParent, this finds the desktop above a drop-down list.
HWND ParentOf(HWND window) {
    return GetAncestor(window, GA_PARENT);
}

bool IsShown(HWND window) {
    return (ui::Style(window) & WS_VISIBLE) != 0;
}

void Place(HWND window, const RECT& rect, UINT flags = 0) {
    SetWindowPos(window, nullptr, rect.left, rect.top, ui::Width(rect), ui::Height(rect), kOnlyPlace | flags);
}

void PlaceBehind(HWND window, HWND sibling) {
    SetWindowPos(window, sibling, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// SetParent hides a visible window for a moment, which would take the focus from it.
void Reparent(HWND window, HWND parent) {
    const DWORD visible = ui::Style(window) & WS_VISIBLE;
    ui::ModifyStyle(window, visible, 0);
    SetParent(window, parent);
    ui::ModifyStyle(window, 0, visible);
}

void MoveBorderStyles(HWND from, HWND to) {
    ui::ModifyStyle(to, 0, ui::Style(from) & WS_BORDER);
    ui::ModifyExStyle(to, 0, ui::ExStyle(from) & WS_EX_CLIENTEDGE);
    ui::ModifyStyle(from, WS_BORDER, 0);
    ui::ModifyExStyle(from, WS_EX_CLIENTEDGE, 0);
}

bool IsForParent(UINT message) {
    switch (message) {
        case WM_COMMAND:
        case WM_NOTIFY:
        case WM_NOTIFYFORMAT:
        case WM_DRAWITEM:
        case WM_MEASUREITEM:
        case WM_DELETEITEM:
        case WM_COMPAREITEM:
        case WM_VKEYTOITEM:
        case WM_CHARTOITEM:
            return true;
        default:
            return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC;
    }
}

}  // namespace

void COrvaneScrollBarFrame::AttachScrollBarFrame(HWND host) {
    if (Handle() != nullptr || !CreateWindows(host)) {
        return;
    }
    const int trackWidth = BarLook().ScrollBarSets[ScrollBarElement::kVerticalTrack][kStateNormal].width;
    thickness_ = trackWidth > 0 ? trackWidth : kDefaultThickness;
    PlaceBehind(Handle(), host);  // The order of siblings is the tab order.
    MoveBorderStyles(host, Handle());
    ui::RecomputeFrame(Handle());

    Reparent(host, clip_.Handle());
    host_.Subclass(host);
    placing_ = true;
    Place(host, ui::ClientRect(Handle()), SWP_FRAMECHANGED);
    placing_ = false;
    EncloseHost();
    if (IsShown(host)) {
        ShowWindow(Handle(), SW_SHOWNA);
    }
}

bool COrvaneScrollBarFrame::CreateWindows(HWND host) {
    constexpr DWORD kCopiedStyles = WS_DISABLED | WS_GROUP | WS_CLIPSIBLINGS | WS_TABSTOP;
    const DWORD floating = (ui::ExStyle(host) & WS_EX_TOOLWINDOW) != 0 ? WS_EX_TOOLWINDOW | WS_EX_TOPMOST : 0;
    const HWND parent = ParentOf(host);
    const auto createBar = [this](COrvaneScrollBar& bar, DWORD orientation, int id) {
        return bar.Create(
            {.className = L"ScrollBar", .style = WS_CHILD | orientation, .parent = Handle(), .id = id});
    };
    const bool created = Create({.className = PlainWindowClass(),
                                 .text = L"SkinScrollBarFrame",
                                 .style = WS_CHILD | WS_CLIPCHILDREN | (ui::Style(host) & kCopiedStyles),
                                 .exStyle = WS_EX_CONTROLPARENT | WS_EX_NOPARENTNOTIFY | floating,
                                 .rect = ui::WindowRectIn(host, parent),
                                 .parent = parent,
                                 .id = GetDlgCtrlID(host)}) &&
                         clip_.Create({.className = PlainWindowClass(),
                                       .text = L"LIMIT",
                                       .style = WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                                       .exStyle = WS_EX_CONTROLPARENT,
                                       .parent = Handle(),
                                       .id = kClipChildId}) &&
                         createBar(horizontalBar_, SBS_HORZ, kHorizontalBarId) &&
                         createBar(verticalBar_, SBS_VERT, kVerticalBarId);
    if (!created) {
        Destroy();
        return false;
    }
    destroying_ = false;
    redraw_ = RedrawSwitch::Free;
    SetTimer(Handle(), kSyncTimer, kSyncMs, nullptr);
    return true;
}

void COrvaneScrollBarFrame::DetachScrollBarFrame() {
    const HWND host = Host();
    host_.Unsubclass();
    // A frame that is going down with its parent takes the host along.
    if (host == nullptr || destroying_) {
        return;
    }
    const HWND parent = ParentOf(Handle());
    const RECT place = ui::WindowRectIn(Handle(), parent);
    if (!IsShown(Handle()) && redraw_ == RedrawSwitch::Free) {
        ShowWindow(host, SW_HIDE);
    }
    MoveBorderStyles(Handle(), host);
    Reparent(host, parent);
    PlaceBehind(host, Handle());
    Place(host, place, SWP_FRAMECHANGED);
    Destroy();
}

void COrvaneScrollBarFrame::SetBorderImage(const ImageSlot& image, COLORREF key) {
    borderImage_ = image;
    borderKey_ = key;
    DrawBorder();
}

LRESULT COrvaneScrollBarFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (Host() == nullptr) {
        return DefaultProc(message, wParam, lParam);
    }
    switch (message) {
        // The frame has the host's id, so it gets what was meant for the host.
        case WM_SETFOCUS:
            SetFocus(Host());
            return 1;
        case WM_ENABLE:
            EnableWindow(Host(), wParam != 0);
            SyncBars();
            break;
        case WM_SETREDRAW:
            SendMessageW(Host(), message, wParam, lParam);
            return OnSetRedraw(wParam != 0);
        case WM_KILLFOCUS:
        case WM_SETTEXT:
        case WM_GETTEXT:
        case WM_GETTEXTLENGTH:
            SendMessageW(Host(), message, wParam, lParam);
            break;
        case WM_COMMAND:
        case WM_NOTIFY:  // never the host's own: the clip child takes those past the frame
            return SendMessageW(Host(), message, wParam, lParam);
        case WM_SIZE:
        case WM_SCROLLFRAME_LAYOUT:
            OnLayout();
            return 0;
        case WM_HSCROLL:
        case WM_VSCROLL:
            ForwardScroll(message, wParam);
            return 0;
        case WM_TIMER:
            SyncBars();
            return 0;
        case WM_PAINT:
            PaintCorner();
            return 0;
        case WM_NCPAINT:
            DrawBorder();
            return 0;
        case WM_DESTROY:
            destroying_ = true;
            break;
    }
    return DefaultProc(message, wParam, lParam);
}

// The system's handling of the switch clears WS_VISIBLE and sets it again, whatever the window was before.
// So the frame lets it run only where it gives back what it took:
//
//   redraw_   FALSE                                      TRUE
//   Free      shown: the system's handling, -> Held      nothing: a hidden frame stays hidden
//             hidden: nothing
//   Held      nothing                                    -> Free; the system's handling unless the host
//                                                        was hidden meanwhile, which the frame follows
LRESULT COrvaneScrollBarFrame::OnSetRedraw(bool on) {
    if (!on && redraw_ == RedrawSwitch::Free && IsShown(Handle())) {
        redraw_ = RedrawSwitch::Held;
        return DefaultProc(WM_SETREDRAW, FALSE, 0);
    }
    if (on && std::exchange(redraw_, RedrawSwitch::Free) == RedrawSwitch::Held && IsShown(Host())) {
        return DefaultProc(WM_SETREDRAW, TRUE, 0);
    }
    return 0;
}

LRESULT COrvaneScrollBarFrame::ClipChild::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const HWND formerParent = IsForParent(message) ? ParentOf(ParentOf(Handle())) : nullptr;
    if (formerParent != nullptr && formerParent != GetDesktopWindow()) {
        return SendMessageW(formerParent, message, wParam, lParam);
    }
    return DefaultProc(message, wParam, lParam);
}

LRESULT COrvaneScrollBarFrame::HostScrollWndProc(const Message& message) {
    if (message.id == WM_DESTROY) {
        DetachScrollBarFrame();
    }
    const LRESULT result = HostDefault(message);
    if (Host() == nullptr) {
        return result;
    }
    switch (message.id) {
        case WM_NCCALCSIZE:
            // Either form of the parameter begins with the rectangle that became the client area.
            MakeRoomForBars(*reinterpret_cast<RECT*>(message.lParam));
            PostMessageW(Handle(), WM_SCROLLFRAME_LAYOUT, 0, 0);
            break;
        case WM_WINDOWPOSCHANGED:
            OnHostPlaced(*reinterpret_cast<const WINDOWPOS*>(message.lParam));
            break;
        case WM_SHOWWINDOW:  // all that a window hears of ShowWindow while its parent is hidden
            if (message.lParam == 0) {
                ShowWindow(Handle(), message.wParam != 0 ? SW_SHOWNA : SW_HIDE);
            }
            break;
        case WM_ENABLE:
            EnableWindow(Handle(), message.wParam != 0);
            break;
        case WM_ERASEBKGND:
        case WM_PAINT:
            SyncBars();
            break;
    }
    return result;
}

COrvaneScrollBarFrame::Bars COrvaneScrollBarFrame::HostBars() const {
    const DWORD style = ui::Style(Host());
    const bool vertical = (style & WS_VSCROLL) != 0;
    return {.horizontal = (style & WS_HSCROLL) != 0,
            .vertical = vertical,
            .onLeft = vertical && (ui::ExStyle(Host()) & WS_EX_LEFTSCROLLBAR) != 0};
}

int COrvaneScrollBarFrame::BorderWidth() const {
    return ui::ClientRectInWindow(Handle()).left;
}

void COrvaneScrollBarFrame::MakeRoomForBars(RECT& hostClient) const {
    const Bars bars = HostBars();
    const int more = thickness_ - GetSystemMetrics(SM_CXVSCROLL);
    hostClient = ui::Inset(hostClient, bars.onLeft ? more : 0, 0, bars.vertical && !bars.onLeft ? more : 0,
                           bars.horizontal ? more : 0);
}

void COrvaneScrollBarFrame::OnLayout() {
    const RECT client = ui::ClientRect(Handle());
    if (placing_ || IsRectEmpty(&client)) {
        return;
    }
    // The host first: its new size decides which bars it needs.
    placing_ = true;
    Place(Host(), ui::Offset(client, HostBars().onLeft ? -thickness_ : 0, 0));

    const Bars bars = HostBars();
    const RECT view =
        ui::Inset(client, bars.onLeft ? thickness_ : 0, 0, bars.vertical && !bars.onLeft ? thickness_ : 0,
                  bars.horizontal ? thickness_ : 0);
    Place(clip_.Handle(), view);
    Place(verticalBar_.Handle(), ui::RectAt(bars.onLeft ? 0 : view.right, 0, thickness_, view.bottom),
          bars.vertical ? SWP_SHOWWINDOW : SWP_HIDEWINDOW);
    Place(horizontalBar_.Handle(), ui::RectAt(view.left, view.bottom, ui::Width(view), thickness_),
          bars.horizontal ? SWP_SHOWWINDOW : SWP_HIDEWINDOW);
    placing_ = false;
    SyncBars();

    // A list box trims the height it is given to whole items.
    if (const int height = ui::Height(ui::WindowRect(Host())); height > 0 && height < client.bottom) {
        const RECT frame = ui::WindowRect(Handle());
        Place(Handle(), ui::Inset(frame, 0, 0, 0, client.bottom - height), SWP_NOMOVE);
    }
}

void COrvaneScrollBarFrame::OnHostPlaced(const WINDOWPOS& placement) {
    constexpr UINT kUnmoved = SWP_NOMOVE | SWP_NOSIZE;
    if (placing_) {
        return;
    }
    if ((placement.flags & kUnmoved) != kUnmoved) {
        EncloseHost();
    }
    if ((placement.flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW)) != 0) {
        ShowWindow(Handle(), IsShown(Host()) ? SW_SHOWNA : SW_HIDE);
    }
}

void COrvaneScrollBarFrame::EncloseHost() {
    Place(Handle(), ui::Inset(ui::WindowRectIn(Host(), ParentOf(Handle())), -BorderWidth()));
    OnLayout();
}

void COrvaneScrollBarFrame::ForwardScroll(UINT message, WPARAM wParam) {
    // In mid-drag a host may ask its own bar for the position, and nobody is dragging that one.
    if (LOWORD(wParam) == SB_THUMBTRACK) {
        wParam = MAKEWPARAM(SB_THUMBPOSITION, HIWORD(wParam));
    }
    const HWND host = Host();
    SendMessageW(host, WM_SETREDRAW, FALSE, 0);
    SendMessageW(host, message, wParam, 0);  // Without a sender, it comes from the host's own bar.
    SendMessageW(host, WM_SETREDRAW, TRUE, 0);
    SyncBars();
    RedrawWindow(host, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void COrvaneScrollBarFrame::SyncBars() {
    for (const auto& [bar, which] :
         {std::pair(&verticalBar_, SB_VERT), std::pair(&horizontalBar_, SB_HORZ)}) {
        if (Host() != nullptr && IsShown(bar->Handle())) {
            const ScrollRange range = ScrollRangeOf(Host(), which);
            EnableWindow(bar->Handle(),
                         IsWindowEnabled(Handle()) && std::int64_t{range.maximum} >= range.page);
            bar->SetRange(range);
        }
    }
}

void COrvaneScrollBarFrame::PaintCorner() const {
    const ui::PaintDC dc(Handle());
    const Bars bars = HostBars();
    if (bars.horizontal && bars.vertical) {
        const RECT client = ui::ClientRect(Handle());
        const RECT corner = ui::RectAt(bars.onLeft ? 0 : client.right - thickness_,
                                       client.bottom - thickness_, thickness_, thickness_);
        DrawNineGridTransparent(dc, bars.onLeft ? BarLook().ScrollBarSingle1 : BarLook().ScrollBarSingle0,
                                corner, kDefaultKeyColour, kCornerMargin);
    }
}

void COrvaneScrollBarFrame::DrawBorder() const {
    if (Handle() == nullptr || BorderWidth() == 0) {
        return;
    }
    const ui::WindowDC dc(Handle());
    ExcludeClientArea(dc, Handle());
    DrawBorderTransparent(dc, borderImage_, ui::AtOrigin(ui::WindowRect(Handle())), borderKey_,
                          BorderWidth() + 1);
}

LRESULT COrvaneDropListScrollBarFrame::HostScrollWndProc(const Message& message) {
    switch (message.id) {
        case WM_WINDOWPOSCHANGING:
            if (!IsPlacingHost()) {
                TakePlacement(*reinterpret_cast<WINDOWPOS*>(message.lParam));
            }
            break;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_LBUTTONUP:
        case WM_MOUSEMOVE:
            if (GetCapture() == Host() &&
                (RouteMouse(verticalBar_, message) || RouteMouse(horizontalBar_, message))) {
                return 0;
            }
            break;
        case WM_CAPTURECHANGED:
            verticalBar_.OnButtonUp();
            horizontalBar_.OnButtonUp();
            break;
    }
    return COrvaneScrollBarFrame::HostScrollWndProc(message);
}

void COrvaneDropListScrollBarFrame::TakePlacement(WINDOWPOS& placement) {
    const UINT unchanged = placement.flags & (SWP_NOMOVE | SWP_NOSIZE);
    if (unchanged == (SWP_NOMOVE | SWP_NOSIZE)) {
        return;
    }
    const bool floating = (ui::ExStyle(Handle()) & WS_EX_TOOLWINDOW) != 0;
    SetWindowPos(Handle(), HWND_TOPMOST, placement.x, placement.y, placement.cx, placement.cy,
                 unchanged | (floating ? SWP_NOACTIVATE : kOnlyPlace));
    placement.flags |= SWP_NOMOVE | SWP_NOSIZE;
}

bool COrvaneDropListScrollBarFrame::RouteMouse(COrvaneScrollBar& bar, const Message& message) {
    if (!IsShown(bar.Handle())) {
        return false;
    }
    POINT point = message.Point();
    MapWindowPoints(Host(), bar.Handle(), &point, 1);
    const bool wasHeld = bar.IsHeld();
    const bool inside = ui::Contains(ui::ClientRect(bar.Handle()), point);
    switch (message.id) {
        case WM_MOUSEMOVE:
            bar.OnMouseMove(point);
            return wasHeld || (inside && (message.wParam & MK_LBUTTON) == 0);
        case WM_LBUTTONUP:
            bar.OnButtonUp();
            return wasHeld || inside;
        default:
            if (inside && message.id == WM_LBUTTONDOWN && IsWindowEnabled(bar.Handle())) {
                bar.OnButtonDown(point);
            }
            return inside;
    }
}

LRESULT FramedControl::OnMessage(const Message& message) {
    if (message.id == WM_PAINT && !std::exchange(painted_, true)) {
        frame_.AttachScrollBarFrame(Handle());
        PaintFrame();
    }
    return Default(message);
}

}  // namespace vantrel::skin
