// Between the model's boxes and margins and the system's rectangles.
#pragma once

#include <windows.h>

#include <algorithm>

#include "skin/model/nine_grid.h"
#include "ui/geometry.h"

namespace vantrel::skin {

constexpr Box BoxOf(const RECT& rect) {
    return {rect.left, rect.top, ui::Width(rect), ui::Height(rect)};
}

constexpr RECT RectOf(const Box& box) {
    return ui::RectAt(box.x, box.y, box.width, box.height);
}

constexpr RECT Grow(const RECT& rect, const Margins& by) {
    return ui::Inset(rect, -by.left, -by.top, -by.right, -by.bottom);
}

// Empty at the least, never inside out.
constexpr RECT Shrink(const RECT& rect, const Margins& by) {
    const RECT inner = ui::Inset(rect, by.left, by.top, by.right, by.bottom);
    return {inner.left, inner.top, std::max(inner.right, inner.left), std::max(inner.bottom, inner.top)};
}

}  // namespace vantrel::skin
