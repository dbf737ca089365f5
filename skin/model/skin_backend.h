// What reading a skin needs from the window system, so that the reader itself runs anywhere.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "common/bytes.h"
#include "skin/model/dib_image.h"
#include "skin/model/image.h"

namespace vantrel::skin {

class SkinBackend {
public:
    virtual ~SkinBackend() = default;

    // The native bitmap with these pixels; null when it cannot be made.
    virtual std::shared_ptr<void> MakeBitmap(const DibImage& image) = 0;
    // Empty when the bytes are no image file. Throws std::bad_alloc when there is no memory for them.
    virtual AlphaImage DecodeAlphaImage(ByteSpan file) = 0;
    virtual void ShowMessage(std::wstring_view text) = 0;
    // For what the user need not be told again.
    virtual void Log(std::wstring_view text) = 0;
};

}  // namespace vantrel::skin
