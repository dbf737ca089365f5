#include "skin/controls/tab.h"

#include <commctrl.h>

#include <algorithm>
#include <array>

namespace vantrel::skin {
namespace {

constexpr int kTextInset = 2;
constexpr int kRightShiftPerCharacter = 6;

}  // namespace

LRESULT COrvaneTabCtrl::OnMessage(const Message& message) {
    if ((Style() & TCS_OWNERDRAWFIXED) != 0) {
        return Default(message);
    }
    switch (message.id) {
        case WM_LBUTTONDOWN:
        case WM_KEYDOWN:
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_ENABLE:
            return DefaultThenInvalidate(message);
        default:
            return SkinnedControl::OnMessage(message);
    }
}

COrvaneTabCtrl::Side COrvaneTabCtrl::TabSide() const {
    if ((Style() & TCS_VERTICAL) != 0) {
        return (Style() & TCS_RIGHT) != 0 ? kRight : kLeft;
    }
    return (Style() & TCS_BOTTOM) != 0 ? kBottom : kTop;
}

void COrvaneTabCtrl::Paint(OffscreenCanvas& canvas, const RECT& client) {
    const HDC dc = canvas.GetMemDC();
    const auto count = static_cast<int>(Send(TCM_GETITEMCOUNT));
    const LRESULT selection = Send(TCM_GETCURSEL);
    ui::FillSolid(dc, client, Element().BackColour);
    DrawBandAndBody(dc, client, count);
    for (int i = 0; i < count; ++i) {
        DrawTab(dc, i, i == selection);
    }
}

void COrvaneTabCtrl::DrawBandAndBody(HDC dc, const RECT& client, int count) const {
    const Side side = TabSide();
    RECT body = client;
    for (int i = 0; i < count; ++i) {
        const RECT tab = AskRect(TCM_GETITEMRECT, static_cast<WPARAM>(i));
        switch (side) {
            case kTop:
                body.top = std::max(body.top, tab.bottom);
                break;
            case kBottom:
                body.bottom = std::min(body.bottom, tab.top);
                break;
            case kLeft:
                body.left = std::max(body.left, tab.right);
                break;
            case kRight:
                body.right = std::min(body.right, tab.left);
                break;
        }
    }
    const TabElement& element = Element();
    if (RECT band{}; SubtractRect(&band, &client, &body)) {
        DrawSkinImage(dc, element, element.TabSets[TabElement::kBand][side], band);
    }
    DrawSkinImage(dc, element, side == kTop || side == kBottom ? element.TabImage0 : element.TabImage1, body);
}

void COrvaneTabCtrl::DrawTab(HDC dc, int index, bool selected) const {
    std::array<wchar_t, 256> buffer{};
    TCITEMW item{.mask = TCIF_TEXT, .pszText = buffer.data(), .cchTextMax = static_cast<int>(buffer.size())};
    Send(TCM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    const std::wstring_view text = buffer.data();

    const TabElement& element = Element();
    const Side side = TabSide();
    const RECT tab = AskRect(TCM_GETITEMRECT, static_cast<WPARAM>(index));
    DrawSkinImage(dc, element,
                  element.TabSets[selected ? TabElement::kSelectedTab : TabElement::kNormalTab][side], tab);

    COLORREF colour = selected && HasFocus() ? element.SelectionColour : element.TextColour;
    if (side == kTop && !IsEnabled()) {
        colour = element.DisabledTextColour;
    }
    RECT area = ui::Inset(tab, kTextInset);
    UINT format = DT_CENTER;
    if (side == kLeft) {
        format = DT_SINGLELINE | DT_BOTTOM;
    } else if (side == kRight) {
        format = DT_SINGLELINE | DT_RIGHT;
        area.right += kRightShiftPerCharacter * static_cast<int>(text.size());
    }
    DrawLabel(dc, text, area, colour, format);
}

}  // namespace vantrel::skin
