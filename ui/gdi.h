// Owners for GDI objects, device contexts and what is selected into them. Each device-context class
// converts to HDC. Declare an object before the Selection that uses it, so that it is deleted after it.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

namespace vantrel::ui {

struct GdiObjectDeleter {
    void operator()(HGDIOBJ object) const { DeleteObject(object); }
};

template <class Handle>
using GdiObject = std::unique_ptr<std::remove_pointer_t<Handle>, GdiObjectDeleter>;

using Bitmap = GdiObject<HBITMAP>;
using Brush = GdiObject<HBRUSH>;
using Font = GdiObject<HFONT>;
using Pen = GdiObject<HPEN>;
using Region = GdiObject<HRGN>;

class DeviceContext {
public:
    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;
    operator HDC() const { return dc_; }  // NOLINT(google-explicit-constructor)

protected:
    explicit DeviceContext(HDC dc) : dc_(dc) {}
    ~DeviceContext() = default;

    HDC dc_;
};

// The whole window, frame included; the whole screen for a null window.
class WindowDC : public DeviceContext {
public:
    explicit WindowDC(HWND window) : DeviceContext(GetWindowDC(window)), window_(window) {}
    ~WindowDC() { ReleaseDC(window_, dc_); }

private:
    HWND window_;
};

class ClientDC : public DeviceContext {
public:
    explicit ClientDC(HWND window) : DeviceContext(GetDC(window)), window_(window) {}
    ~ClientDC() { ReleaseDC(window_, dc_); }

private:
    HWND window_;
};

// BeginPaint and EndPaint.
class PaintDC : public DeviceContext {
public:
    explicit PaintDC(HWND window) : DeviceContext(nullptr), window_(window) {
        dc_ = BeginPaint(window, &paint_);
    }
    ~PaintDC() { EndPaint(window_, &paint_); }

    const RECT& Dirty() const { return paint_.rcPaint; }

private:
    HWND window_;
    PAINTSTRUCT paint_{};
};

// A memory device context.
class CompatibleDC : public DeviceContext {
public:
    explicit CompatibleDC(HDC like) : DeviceContext(CreateCompatibleDC(like)) {}
    ~CompatibleDC() { DeleteDC(dc_); }
};

// Selects a font, pen, brush or bitmap for a scope. A null object selects nothing.
class Selection {
public:
    Selection(HDC dc, HGDIOBJ object)
        : dc_(dc), old_(object != nullptr ? SelectObject(dc, object) : nullptr) {}
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;
    ~Selection() {
        if (old_ != nullptr) {
            SelectObject(dc_, old_);
        }
    }

private:
    HDC dc_;
    HGDIOBJ old_;
};

// Text in this font and colour on a transparent background, for a scope. A null font keeps the present one.
class TextStyle {
public:
    TextStyle(HDC dc, HFONT font, COLORREF colour)
        : dc_(dc),
          font_(dc, font),
          oldColour_(SetTextColor(dc, colour)),
          oldMode_(SetBkMode(dc, TRANSPARENT)) {}
    ~TextStyle() {
        SetBkMode(dc_, oldMode_);
        SetTextColor(dc_, oldColour_);
    }

private:
    HDC dc_;
    Selection font_;
    COLORREF oldColour_;
    int oldMode_;
};

inline void FillSolid(HDC dc, const RECT& rect, COLORREF colour) {
    const Brush brush(CreateSolidBrush(colour));
    FillRect(dc, &rect, brush.get());
}

}  // namespace vantrel::ui
