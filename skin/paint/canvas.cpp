#include "skin/paint/canvas.h"

#include <cstdint>

#include "ui/geometry.h"

namespace vantrel::skin {
namespace {

HBITMAP CreateTopDownBitmap(HDC dc, SIZE size, void** bits) {
    BITMAPINFO info{};
    info.bmiHeader = {.biSize = sizeof info.bmiHeader,
                      .biWidth = size.cx,
                      .biHeight = -size.cy,
                      .biPlanes = 1,
                      .biBitCount = 32,
                      .biCompression = BI_RGB};
    return CreateDIBSection(dc, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

// Turns a pixel of the bitmap into a COLORREF, and back.
std::uint32_t SwapRedAndBlue(std::uint32_t value) {
    return (value & 0xFF) << 16 | (value & 0xFF00) | ((value >> 16) & 0xFF);
}

}  // namespace

OffscreenCanvas::Surface::Surface(HDC target, SIZE size)
    : dc(target), bitmap(CreateTopDownBitmap(target, size, &bits)), selection(dc, bitmap.get()) {}

bool OffscreenCanvas::Begin(HDC target, const RECT& rect, bool copy) {
    End(false);
    if (target == nullptr || IsRectEmpty(&rect)) {
        return false;
    }
    target_ = target;
    rect_ = rect;
    surface_.emplace(target, SIZE{ui::Width(rect), ui::Height(rect)});
    if (GetMemDC() == nullptr || !surface_->bitmap) {
        surface_.reset();
        return false;
    }
    SetBkMode(GetMemDC(), TRANSPARENT);
    if (copy) {
        BitBlt(GetMemDC(), 0, 0, ui::Width(rect), ui::Height(rect), target, rect.left, rect.top, SRCCOPY);
    }
    return true;
}

void OffscreenCanvas::End(bool blit) {
    if (surface_ && blit) {
        SetViewportOrgEx(GetMemDC(), 0, 0, nullptr);
        BitBlt(target_, rect_.left, rect_.top, ui::Width(rect_), ui::Height(rect_), GetMemDC(), 0, 0,
               SRCCOPY);
    }
    surface_.reset();
}

HDC OffscreenCanvas::GetMemDC() const {
    return surface_ ? static_cast<HDC>(surface_->dc) : nullptr;
}

void OffscreenCanvas::TransparentCopy(COLORREF key, HDC source) {
    if (!surface_) {
        return;
    }
    const RECT from = source != nullptr ? ui::AtOrigin(rect_) : rect_;
    TransparentBlt(GetMemDC(), 0, 0, ui::Width(from), ui::Height(from), source != nullptr ? source : target_,
                   from.left, from.top, ui::Width(from), ui::Height(from), key);
}

void OffscreenCanvas::ReplaceColour(COLORREF from, COLORREF to) {
    if (!surface_) {
        return;
    }
    GdiFlush();
    for (int y = 0; y < ui::Height(rect_); ++y) {
        for (int x = 0; x < ui::Width(rect_); ++x) {
            if (std::uint32_t& pixel = Pixel(x, y); SwapRedAndBlue(pixel) == from) {
                pixel = SwapRedAndBlue(to);
            }
        }
    }
}

COLORREF OffscreenCanvas::PixelAt(int x, int y) const {
    if (!surface_ || !ui::Contains(ui::AtOrigin(rect_), {x, y})) {
        return CLR_INVALID;
    }
    GdiFlush();
    return SwapRedAndBlue(Pixel(x, y));
}

std::uint32_t& OffscreenCanvas::Pixel(int x, int y) const {
    return static_cast<std::uint32_t*>(surface_->bits)[std::ptrdiff_t{y} * ui::Width(rect_) + x];
}

MemoryDC::MemoryDC(HDC target, RECT rect) {
    if (IsRectEmpty(&rect)) {
        GetClipBox(target, &rect);
    }
    if (canvas_.Begin(target, rect, true)) {
        SetViewportOrgEx(canvas_.GetMemDC(), -rect.left, -rect.top, nullptr);
    }
}

}  // namespace vantrel::skin
