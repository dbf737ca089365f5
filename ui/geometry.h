// Rectangles and points as values.
#pragma once

#include <windows.h>

namespace vantrel::ui {

constexpr int Width(const RECT& rect) {
    return rect.right - rect.left;
}

constexpr int Height(const RECT& rect) {
    return rect.bottom - rect.top;
}

constexpr RECT RectAt(int x, int y, int width, int height) {
    return {x, y, x + width, y + height};
}

constexpr RECT Offset(const RECT& rect, int dx, int dy) {
    return {rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
}

constexpr RECT AtOrigin(const RECT& rect) {
    return {0, 0, Width(rect), Height(rect)};
}

// Moves each edge inwards; a negative amount moves it outwards.
constexpr RECT Inset(const RECT& rect, int left, int top, int right, int bottom) {
    return {rect.left + left, rect.top + top, rect.right - right, rect.bottom - bottom};
}

constexpr RECT Inset(const RECT& rect, int amount) {
    return Inset(rect, amount, amount, amount, amount);
}

constexpr bool Contains(const RECT& rect, POINT point) {
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

// The point that a mouse message carries.
constexpr POINT PointOf(LPARAM lParam) {
    return {static_cast<short>(lParam & 0xFFFF), static_cast<short>((lParam >> 16) & 0xFFFF)};
}

}  // namespace vantrel::ui
