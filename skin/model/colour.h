// Colour arithmetic in hue, lightness and saturation.
#pragma once

#include <cstdint>

namespace vantrel::skin {

// 0x00BBGGRR, like a COLORREF.
using Colour = std::uint32_t;

// Each from 0 to 255; a hue of 255 is a full turn.
struct Hsl {
    int hue = 0;
    int lightness = 0;
    int saturation = 0;

    bool operator==(const Hsl&) const = default;
};

Hsl RgbToHsl(Colour colour);
Colour HslToRgb(Hsl hsl);
// Moves lightness and saturation by a percentage of the way to their maximum, or when negative to zero.
Colour AdjustColour(Colour colour, int lightnessPercent, int saturationPercent);

struct TextColours {
    Colour ink;
    Colour paper;
};

// What a pixel of smoothed text becomes in other colours. One that is no blend of the old two stays.
Colour Recolour(Colour pixel, TextColours from, TextColours to);

}  // namespace vantrel::skin
