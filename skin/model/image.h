// The images of a skin, as values that share their pixels. The model never looks inside the native
// objects, which keeps it free of Windows; skin/paint draws them.
#pragma once

#include <array>
#include <memory>

namespace vantrel::skin {

// A GDI bitmap. Empty when it could not be read; an empty image draws nothing.
struct ImageSlot {
    // A skin that leaves an image out gets a key-coloured square of this side in its place.
    static constexpr int kPlaceholderSide = 10;

    std::shared_ptr<void> native;
    int width = 0;
    int height = 0;

    // False for an empty image and a placeholder, and so also for a real image of that size.
    bool IsPresent() const { return native && !(width == kPlaceholderSide && height == kPlaceholderSide); }
};

// A GDI+ image with an alpha channel. Empty when the skin has none or it could not be decoded.
struct AlphaImage {
    std::shared_ptr<void> native;
    int width = 0;
    int height = 0;

    bool IsPresent() const { return native != nullptr; }
};

enum StateIndex : unsigned {
    kStateNormal,
    kStateHot,
    kStatePressed,
    kStateFocused,
    kStateDisabled,
    kStateCount
};

// One image for each StateIndex.
using StateSet = std::array<ImageSlot, kStateCount>;

struct Margins {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool operator==(const Margins&) const = default;
};

}  // namespace vantrel::skin
