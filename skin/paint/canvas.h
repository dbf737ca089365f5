// Composing a picture in memory, so that the screen never shows it half drawn. GUI thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

#include "ui/gdi.h"

namespace vantrel::skin {

// A memory bitmap that stands in for a rectangle of a device context; its pixel (0, 0) is the rectangle's
// top-left corner. Painting sends messages, and those can paint, so each handler has a canvas of its own.
class OffscreenCanvas {
public:
    OffscreenCanvas() = default;
    OffscreenCanvas(HDC target, const RECT& rect, bool copy) { Begin(target, rect, copy); }
    ~OffscreenCanvas() { End(true); }

    // With `copy` the canvas starts with what the target shows. Its background mode is transparent.
    // False when there is no target or the rectangle is empty; the canvas is then idle.
    bool Begin(HDC target, const RECT& rect, bool copy);
    // With `blit` the picture goes to the target. Does nothing on an idle canvas.
    void End(bool blit);

    // Null while idle.
    HDC GetMemDC() const;
    // Copies all but the key colour from the origin of `source`, or without one from the target's rectangle.
    void TransparentCopy(COLORREF key, HDC source = nullptr);
    void ReplaceColour(COLORREF from, COLORREF to);
    // CLR_INVALID outside the canvas.
    COLORREF PixelAt(int x, int y) const;
    // Four bytes a pixel, top row first. Null while idle.
    void* Bits() const { return surface_ ? surface_->bits : nullptr; }

private:
    struct Surface {
        Surface(HDC target, SIZE size);

        ui::CompatibleDC dc;
        void* bits = nullptr;
        ui::Bitmap bitmap;
        ui::Selection selection;
    };

    std::uint32_t& Pixel(int x, int y) const;

    HDC target_ = nullptr;
    RECT rect_{};
    std::optional<Surface> surface_;
};

// A device context in the target's own coordinates that starts with the target's pixels and is copied back
// at the end of the scope. An empty rectangle stands for the target's clip box.
class MemoryDC {
public:
    MemoryDC(HDC target, RECT rect);

    operator HDC() const { return canvas_.GetMemDC(); }  // NOLINT(google-explicit-constructor)

private:
    OffscreenCanvas canvas_;
};

}  // namespace vantrel::skin
