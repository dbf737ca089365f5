#include "skin/controls/header.h"

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <utility>

namespace vantrel::skin {
namespace {

constexpr int kEndInset = 8;        // of the first and the last item
constexpr int kTrackedItems = 255;  // Later ones never show as hot or pressed.

}  // namespace

LRESULT COrvaneHeaderCtrl::OnMessage(const Message& message) {
    switch (message.id) {
        case WM_MOUSEMOVE:
            OnMouseMove(message);
            return 0;
        case WM_MOUSELEAVE:
            hot_.reset();
            Invalidate();
            return 0;
        case WM_LBUTTONDOWN:
            pressed_ = ItemAt(message.Point());
            return DefaultUnseen(message);
        case WM_LBUTTONUP:
            pressed_.reset();
            return DefaultUnseen(message);
        case WM_MOVE:
        case WM_ENABLE:
            return DefaultThenInvalidate(message);
        default:
            return SkinnedControl::OnMessage(message);
    }
}

void COrvaneHeaderCtrl::OnMouseMove(const Message& message) {
    Default(message);
    TrackMouseHover(Handle(), false);
    const auto item = ItemAt(message.Point());
    if (std::exchange(hot_, item) != item || (message.wParam & MK_LBUTTON) != 0) {
        Invalidate();
    }
}

int COrvaneHeaderCtrl::ItemCount() const {
    return static_cast<int>(Send(HDM_GETITEMCOUNT));
}

std::optional<int> COrvaneHeaderCtrl::ItemAt(POINT point) const {
    const int count = std::min(ItemCount(), kTrackedItems);
    for (int i = 0; i < count; ++i) {
        if (ui::Contains(AskRect(HDM_GETITEMRECT, static_cast<WPARAM>(i)), point)) {
            return i;
        }
    }
    return std::nullopt;
}

void COrvaneHeaderCtrl::Paint(OffscreenCanvas& canvas, const RECT& client) {
    const HDC dc = canvas.GetMemDC();
    DrawSkinImage(dc, Element(), Element().HeaderItemImages[IsEnabled() ? kStateNormal : kStateDisabled],
                  client);
    for (int i = 0; i < ItemCount(); ++i) {
        RECT rect = AskRect(HDM_GETITEMRECT, static_cast<WPARAM>(i));
        if (i == 0) {
            rect.left += kEndInset;
        }
        if (i == ItemCount() - 1 && rect.right <= client.right) {
            rect.right = std::min(rect.right, client.right - kEndInset);
        }
        if (ui::Width(rect) > 0) {
            DrawItem(dc, i, rect);
        }
    }
}

void COrvaneHeaderCtrl::DrawItem(HDC dc, int index, const RECT& rect) const {
    std::array<wchar_t, 256> text{};
    HDITEMW item{.mask = HDI_TEXT, .pszText = text.data(), .cchTextMax = static_cast<int>(text.size())};
    Send(HDM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));

    const HeaderElement& element = Element();
    auto [state, colour] = std::pair(kStateNormal, element.TextColour);
    if (!IsEnabled()) {
        state = kStateDisabled;
        colour = element.DisabledTextColour;
    } else if (index == pressed_) {
        state = kStatePressed;
        colour = element.SelectedTextColour;
    } else if (index == hot_) {
        state = kStateHot;
        colour = element.SelectionColour;
    }
    DrawSkinImage(dc, element, element.HeaderItemImages[state], rect);
    const int indent = element.Margin + 2;
    DrawLabel(dc, text.data(), ui::Inset(rect, indent, 0, indent, 0), colour,
              DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
}

}  // namespace vantrel::skin
