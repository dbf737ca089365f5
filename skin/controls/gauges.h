// Progress bars, sliders and spin buttons. The native control keeps the value and all that changes it; these
// classes only draw. GUI thread only; nothing is locked.
#pragma once

#include <array>
#include <optional>

#include "skin/controls/reflection.h"

namespace vantrel::skin {

class COrvaneProgressCtrl : public Control<ProgressElement, WK_PROGRESS> {
    LRESULT OnMessage(const Message& message) override;
    void Paint(OffscreenCanvas& canvas, const RECT& client) override;

    void DrawPercentage(HDC dc, const RECT& client, bool vertical, int percent) const;
};

class COrvaneSlider : public Skinned<SliderElement, WK_TRACKBAR, ReflectingControl> {
public:
    void SetPos(int position);

private:
    LRESULT OnMessage(const Message& message) override;
    std::optional<LRESULT> OnReflected(const Message& message) override;
    void Paint(OffscreenCanvas& canvas, const RECT& client) override;

    void UpdateState(POINT point);
    RECT ThumbRect(const RECT& client, bool vertical) const;

    StateIndex state_ = kStateNormal;
    bool pressed_ = false;
};

class COrvaneSpinButtonCtrl : public Control<SpinElement, WK_UPDOWN> {
    LRESULT OnMessage(const Message& message) override;
    void Paint(OffscreenCanvas& canvas, const RECT& client) override;
    void PaintFrame() override { FillNonClientArea(Element().BackColour); }

    bool IsHorizontal() const;
    // The top or left half, and the other one.
    std::array<RECT, 2> Halves() const;
    // None on the line between the halves.
    std::optional<size_t> HalfAt(POINT point) const;
    void Activate(std::optional<size_t> half, StateIndex state);

    std::optional<size_t> activeHalf_;
    StateIndex activeState_ = kStateNormal;
};

}  // namespace vantrel::skin
