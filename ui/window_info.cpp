#include "ui/window_info.h"

#include <algorithm>
#include <array>

#include "ui/geometry.h"

namespace vantrel::ui {
namespace {

DWORD Bits(HWND window, int index) {
    return static_cast<DWORD>(GetWindowLongW(window, index));
}

void ModifyBits(HWND window, int index, DWORD remove, DWORD add) {
    const DWORD before = Bits(window, index);
    if (const DWORD after = (before & ~remove) | add; after != before) {
        SetWindowLongW(window, index, static_cast<LONG>(after));
    }
}

RECT Map(RECT rect, HWND from, HWND to) {
    MapWindowPoints(from, to, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

}  // namespace

DWORD Style(HWND window) {
    return Bits(window, GWL_STYLE);
}

DWORD ExStyle(HWND window) {
    return Bits(window, GWL_EXSTYLE);
}

void ModifyStyle(HWND window, DWORD remove, DWORD add) {
    ModifyBits(window, GWL_STYLE, remove, add);
}

void ModifyExStyle(HWND window, DWORD remove, DWORD add) {
    ModifyBits(window, GWL_EXSTYLE, remove, add);
}

std::wstring WindowText(HWND window) {
    const int length = std::max(GetWindowTextLengthW(window), 0);
    std::wstring text(static_cast<size_t>(length), L'\0');
    text.resize(static_cast<size_t>(std::clamp(GetWindowTextW(window, text.data(), length + 1), 0, length)));
    return text;
}

std::wstring ClassName(HWND window) {
    std::array<wchar_t, 256> name{};
    GetClassNameW(window, name.data(), static_cast<int>(name.size()));
    return name.data();
}

HFONT FontOf(HWND window) {
    const auto font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
    return font != nullptr ? font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

RECT ClientRect(HWND window) {
    RECT rect{};
    GetClientRect(window, &rect);
    return rect;
}

RECT WindowRect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

RECT WindowRectIn(HWND window, HWND other) {
    return Map(WindowRect(window), nullptr, other);
}

RECT ClientRectInWindow(HWND window) {
    const RECT outer = WindowRect(window);
    return Offset(Map(ClientRect(window), window, nullptr), -outer.left, -outer.top);
}

POINT CursorPosition() {
    POINT point{};
    GetCursorPos(&point);
    return point;
}

void MoveTo(HWND window, const RECT& rect) {
    MoveWindow(window, rect.left, rect.top, Width(rect), Height(rect), TRUE);
}

void RecomputeFrame(HWND window) {
    SetWindowPos(
        window, nullptr, 0, 0, 0, 0,
        SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void CentreWindow(HWND window) {
    const HWND owner = GetWindow(window, GW_OWNER);
    const bool onOwner = owner != nullptr && IsWindowVisible(owner) && !IsIconic(owner);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(onOwner ? owner : window, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    const RECT around = onOwner ? WindowRect(owner) : work;
    const RECT own = WindowRect(window);
    const LONG x = around.left + (Width(around) - Width(own)) / 2;
    const LONG y = around.top + (Height(around) - Height(own)) / 2;
    SetWindowPos(window, nullptr, std::max(work.left, std::min(x, work.right - Width(own))),
                 std::max(work.top, std::min(y, work.bottom - Height(own))), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace vantrel::ui
