#include "skin/controls/toolbar.h"

#include <array>
#include <memory>

#include "skin/paint/blit.h"
#include "skin/paint/selectors.h"
#include "ui/window_info.h"

namespace vantrel::skin {
namespace {

constexpr COLORREF kCheckedFill = 0xC2EEFF;
constexpr COLORREF kCheckedOutline = 0x840221;
constexpr COLORREF kHotOutline = 0x840204;
constexpr int kSeparatorWidth = 2;
constexpr int kSeparatorInset = 2;
constexpr int kImageInset = 3;

UINT DrawStateOf(const TBBUTTON& button, bool underCursor) {
    const auto has = [&](BYTE flag) { return (button.fsState & flag) != 0; };
    const bool pressed = has(TBSTATE_PRESSED);
    return (has(TBSTATE_CHECKED) ? CDIS_CHECKED : 0) | (has(TBSTATE_INDETERMINATE) ? CDIS_INDETERMINATE : 0) |
           (has(TBSTATE_ENABLED) ? 0 : CDIS_DISABLED) | (underCursor || pressed ? CDIS_HOT : 0) |
           (underCursor && pressed ? CDIS_SELECTED : 0);
}

void FillGradient(HDC dc, const RECT& rect, const ToolBarElement::Gradient& gradient) {
    constexpr int kBand = 2;
    ui::FillSolid(dc, rect, gradient.to);
    const int steps = ui::Height(rect) - kBand;
    for (int i = 0; steps > 0 && i <= steps; i += kBand) {
        const auto blend = [&](int from, int to) {
            return static_cast<BYTE>(from + MulDiv(to - from, i, steps));
        };
        ui::FillSolid(dc, ui::RectAt(rect.left, rect.top + i, ui::Width(rect), kBand),
                      RGB(blend(GetRValue(gradient.from), GetRValue(gradient.to)),
                          blend(GetGValue(gradient.from), GetGValue(gradient.to)),
                          blend(GetBValue(gradient.from), GetBValue(gradient.to))));
    }
}

void DrawDropArrow(HDC dc, const RECT& button) {
    const std::array<POINT, 3> corners{{{button.right - 3, button.bottom - 7},
                                        {button.right - 8, button.bottom - 7},
                                        {button.right - 6, button.bottom - 4}}};
    const StockObjectSelector pen(dc, NULL_PEN);
    const StockObjectSelector brush(dc, BLACK_BRUSH);
    Polygon(dc, corners.data(), static_cast<int>(corners.size()));
}

void DrawGreyed(HDC dc, HIMAGELIST images, int image, POINT at) {
    const std::unique_ptr<HICON__, decltype(&DestroyIcon)> icon(ImageList_GetIcon(images, image, ILD_NORMAL),
                                                                &DestroyIcon);
    int width = 0;
    int height = 0;
    if (icon && ImageList_GetIconSize(images, &width, &height)) {
        DrawStateW(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(icon.get()), 0, at.x, at.y, width, height,
                   DST_ICON | DSS_DISABLED);
    }
}

}  // namespace

LRESULT COrvaneToolBar::OnMessage(const Message& message) {
    if (message.id == WM_ERASEBKGND) {
        DrawBackground(reinterpret_cast<HDC>(message.wParam));
    }
    return SkinnedControl::OnMessage(message);
}

std::optional<LRESULT> COrvaneToolBar::OnReflected(const Message& message) {
    const NMCUSTOMDRAW* draw = AsCustomDraw(message);
    if (draw == nullptr) {
        return std::nullopt;
    }
    switch (draw->dwDrawStage) {
        case CDDS_PREPAINT:
            return CDRF_SKIPDEFAULT | CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
        case CDDS_ITEMPREPAINT:
            if (const auto button = ButtonAt(Send(TB_COMMANDTOINDEX, draw->dwItemSpec))) {
                DrawButtonBackground(draw->hdc, draw->rc, draw->uItemState);
                DrawButtonImage(draw->hdc, draw->rc, draw->uItemState, button->iBitmap);
            }
            return CDRF_SKIPDEFAULT;
        case CDDS_POSTPAINT:
        case CDDS_ITEMPOSTPAINT:
            return CDRF_SKIPDEFAULT | CDRF_NOTIFYITEMDRAW;
        default:
            return CDRF_DODEFAULT;
    }
}

bool COrvaneToolBar::IsHorizontal() const {
    const RECT client = ui::ClientRect(Handle());
    return client.right > client.bottom;
}

std::optional<TBBUTTON> COrvaneToolBar::ButtonAt(LRESULT index) const {
    TBBUTTON button{};
    const bool found = Send(TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&button)) != 0;
    return found ? std::optional(button) : std::nullopt;
}

void COrvaneToolBar::Paint(OffscreenCanvas& canvas, const RECT& /*client*/) {
    const HDC dc = canvas.GetMemDC();
    PaintNativelyUnseen(dc);
    DrawBackground(dc);

    const POINT cursor = CursorIn(Handle());
    const LRESULT count = Send(TB_BUTTONCOUNT);
    for (LRESULT i = 0; i < count; ++i) {
        const auto button = ButtonAt(i);
        if (!button || (button->fsState & TBSTATE_HIDDEN) != 0) {
            continue;
        }
        const RECT rect = AskRect(TB_GETITEMRECT, static_cast<WPARAM>(i));
        if (button->fsStyle == TBSTYLE_SEP) {
            DrawSeparator(dc, *button, rect, AskRect(TB_GETITEMRECT, static_cast<WPARAM>(i - 1)));
        } else if (button->idCommand != 0) {
            const UINT state = DrawStateOf(*button, ui::Contains(rect, cursor));
            DrawButtonBackground(dc, rect, state);
            DrawButtonImage(dc, rect, state, button->iBitmap);
        }
        if (button->fsStyle == BTNS_WHOLEDROPDOWN) {
            DrawDropArrow(dc, rect);
        }
    }
}

void COrvaneToolBar::PaintFrame() {
    const ui::WindowDC dc(Handle());
    ExcludeClientArea(dc, Handle());
    // Drawn from the client area's origin, the picture continues the one inside.
    const RECT client = (Style() & CCS_TOP) == 0 ? ui::ClientRectInWindow(Handle()) : RECT{};
    SetWindowOrgEx(dc, -client.left, -client.top, nullptr);
    DrawBackground(dc);
    SetWindowOrgEx(dc, 0, 0, nullptr);

    const ImageSlot& gripper = Element().ToolBarImages[IsHorizontal() ? ToolBarElement::kHorizontalGripper
                                                                      : ToolBarElement::kVerticalGripper];
    DrawNineGridTransparent(dc, gripper, {0, 0, gripper.width, gripper.height}, Element().TransparentColour,
                            0);
}

void COrvaneToolBar::DrawBackground(HDC dc) const {
    const RECT window = ui::AtOrigin(ui::WindowRect(Handle()));
    const auto image =
        window.right > window.bottom ? ToolBarElement::kHorizontalBack : ToolBarElement::kVerticalBack;
    DrawSkinImage(dc, Element(), Element().ToolBarImages[image], window);
}

void COrvaneToolBar::DrawSeparator(HDC dc, const TBBUTTON& separator, const RECT& rect,
                                   const RECT& previous) const {
    const int middle = (rect.bottom + previous.bottom) / 2;
    const auto across = [&](int top, int right) {
        return RECT{rect.left + kSeparatorInset, top, right - kSeparatorInset, top + kSeparatorWidth};
    };
    RECT line{};
    if ((separator.fsState & TBSTATE_WRAP) != 0) {
        line = across(middle - 1, ui::ClientRect(Handle()).right);
    } else if (IsHorizontal()) {
        line = ui::RectAt((rect.left + rect.right) / 2 - 1, rect.top + kSeparatorInset, kSeparatorWidth,
                          ui::Height(rect) - 2 * kSeparatorInset);
    } else {
        line = across(middle, previous.right);
    }
    ui::FillSolid(dc, line, Element().ToolBarColour5);
}

void COrvaneToolBar::DrawButtonBackground(HDC dc, const RECT& rect, UINT state) const {
    const ToolBarElement& element = Element();
    const bool pressed = state == (CDIS_HOT | CDIS_SELECTED);
    if (state != CDIS_HOT && !pressed) {
        if ((state & CDIS_CHECKED) != 0) {
            ui::FillSolid(dc, rect, kCheckedOutline);
            ui::FillSolid(dc, ui::Inset(rect, 1), kCheckedFill);
        }
    } else if (element.ToolBarImages[ToolBarElement::kHotButton].IsPresent()) {
        const auto image = pressed ? ToolBarElement::kPressedButton : ToolBarElement::kHotButton;
        DrawSkinImage(dc, element, element.ToolBarImages[image], rect);
    } else {
        ui::FillSolid(dc, rect, kHotOutline);
        FillGradient(dc, ui::Inset(rect, 1), pressed ? element.ToolBarGradientB : element.ToolBarGradientA);
    }
}

void COrvaneToolBar::DrawButtonImage(HDC dc, const RECT& rect, UINT state, int image) const {
    const auto list = [this](UINT message) { return reinterpret_cast<HIMAGELIST>(Send(message)); };
    const POINT at{rect.left + kImageInset, rect.top + kImageInset};
    HIMAGELIST special = nullptr;
    if (state == CDIS_DISABLED) {
        special = list(TB_GETDISABLEDIMAGELIST);
    } else if (state == CDIS_HOT) {
        special = list(TB_GETHOTIMAGELIST);
    }
    const HIMAGELIST images = special != nullptr ? special : list(TB_GETIMAGELIST);
    if (images == nullptr) {
        return;
    }
    if (state == CDIS_DISABLED && special == nullptr) {
        DrawGreyed(dc, images, image, at);
    } else {
        ImageList_Draw(images, image, dc, at.x, at.y, ILD_TRANSPARENT);
    }
}

}  // namespace vantrel::skin
