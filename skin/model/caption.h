// Where a frame's caption buttons lie, which of them the mouse is on, and how much of a title fits.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "skin/model/elements.h"
#include "skin/model/nine_grid.h"

namespace vantrel::skin {

enum class CaptionButton { Minimise, Maximise, Close };

enum class ShowState { Normal, Minimised, Maximised };

struct PlacedButton {
    CaptionButton button;
    Box box;
};

struct ShownButtons {
    bool minimise = false;
    bool maximise = false;
    bool close = false;
};

// From right to left, two pixels apart, each as large as its normal image. The close button ends at
// `right`; without it there are none.
std::vector<PlacedButton> LayoutCaptionButtons(const DialogElement& element, ShownButtons shown, int right,
                                               int top);
std::optional<CaptionButton> ButtonAt(const std::vector<PlacedButton>& buttons, int x, int y);

// What pressing the button does, which is also the set of images that shows it.
DialogElement::CaptionSet RoleOf(CaptionButton button, ShowState state);

// A longer title is cut to an even length that ends in "..".
std::wstring FitCaption(std::wstring title, size_t room);

}  // namespace vantrel::skin
