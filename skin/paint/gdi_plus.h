// GDI+, with the headers that it expects before it.
#pragma once

#include <windows.h>

// clang-format off
#include <objidl.h>
#include <gdiplus.h>
// clang-format on

#include "skin/model/image.h"

namespace vantrel::skin {

// Null for an empty image.
inline Gdiplus::Bitmap* GdiPlusBitmapOf(const AlphaImage& image) {
    return static_cast<Gdiplus::Bitmap*>(image.native.get());
}

}  // namespace vantrel::skin
