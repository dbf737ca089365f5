// The date-time picker and the month calendar: the native picture with the skin's colours and buttons.
// GUI thread only; nothing is locked.
#pragma once

#include <array>
#include <optional>

#include "skin/controls/control.h"

namespace vantrel::skin {

class COrvaneDateTimeCtrl : public Control<DateTimeElement, WK_DATETIME> {
    LRESULT OnMessage(const Message& message) override;
    void Paint(OffscreenCanvas& canvas, const RECT& client) override;
    void PaintFrame() override { PaintSkinBorder(Element(), Element().FrameImage); }

    DropButtonState button_;
    const COLORREF systemText_ = GetSysColor(COLOR_WINDOWTEXT);
    const COLORREF systemGreyText_ = GetSysColor(COLOR_GRAYTEXT);
};

class COrvaneMonthCalCtrl : public Control<MonthCalElement, WK_MONTHCAL> {
    using Colours = decltype(MonthCalElement::CalendarColours);

    void OnAttach(AttachTime time) override;
    void OnDetach() override;
    LRESULT OnMessage(const Message& message) override;

    void ApplySkinColours();
    // Returns the colours that the calendar had.
    Colours ExchangeColours(const Colours& colours) const;
    // Lays the two buttons over the native ones, wherever font and language have put those.
    void PlaceButtons();
    std::optional<size_t> ButtonAt(POINT point) const;
    void Press(std::optional<size_t> button);
    void DrawButtons() const;

    std::optional<Colours> ownColours_;
    std::array<RECT, 2> buttons_{};  // previous month, next month
    std::optional<size_t> pressedButton_;
    bool pressedElsewhere_ = false;
};

}  // namespace vantrel::skin
