#include "skin/model/colour.h"

#include <algorithm>
#include <cstdlib>

namespace vantrel::skin {
namespace {

Colour HueToChannel(float m1, float m2, float hue) {
    if (hue > 360) {
        hue -= 360;
    } else if (hue < 0) {
        hue += 360;
    }
    float level = m1;
    if (hue < 60) {
        level = m1 + (m2 - m1) * hue / 60;
    } else if (hue < 180) {
        level = m2;
    } else if (hue < 240) {
        level = m1 + (m2 - m1) * (240 - hue) / 60;
    }
    return static_cast<Colour>(std::clamp(level * 255, 0.0F, 255.0F));
}

int Adjust(int value, int percent) {
    return percent > 0 ? value + (255 - value) * percent / 100 : (100 + percent) * value / 100;
}

int Channel(Colour colour, int shift) {
    return static_cast<int>((colour >> shift) & 0xFF);
}

}  // namespace

Hsl RgbToHsl(Colour colour) {
    const auto red = static_cast<float>(colour & 0xFF);
    const auto green = static_cast<float>((colour >> 8) & 0xFF);
    const auto blue = static_cast<float>((colour >> 16) & 0xFF);
    const float high = std::max({red, green, blue});
    const float low = std::min({red, green, blue});
    const float lightness = (high + low) / 510;
    if (high == low) {
        return {.lightness = static_cast<int>(lightness * 255)};
    }

    const float span = high - low;
    const float saturation = span / (lightness <= 0.5F ? high + low : 510 - high - low);
    const auto below = [&](float channel) { return (high - channel) / span; };
    float hue = 60 * (blue == high    ? below(green) - below(red) + 4
                      : green == high ? below(red) - below(blue) + 2
                                      : below(blue) - below(green) + 6);
    if (hue > 360) {
        hue -= 360;
    }
    return {static_cast<int>(hue * 255 / 360), static_cast<int>(lightness * 255),
            static_cast<int>(saturation * 255)};
}

Colour HslToRgb(Hsl hsl) {
    if (hsl.saturation == 0) {
        return static_cast<Colour>(hsl.lightness) * 0x010101;
    }
    const float hue = static_cast<float>(hsl.hue) * 360 / 255;
    const float lightness = static_cast<float>(hsl.lightness) / 255;
    const float saturation = static_cast<float>(hsl.saturation) / 255;
    const float m2 =
        lightness <= 0.5F ? lightness * (1 + saturation) : lightness + saturation - lightness * saturation;
    const float m1 = 2 * lightness - m2;
    return HueToChannel(m1, m2, hue + 120) | HueToChannel(m1, m2, hue) << 8 |
           HueToChannel(m1, m2, hue - 120) << 16;
}

Colour AdjustColour(Colour colour, int lightnessPercent, int saturationPercent) {
    const Hsl hsl = RgbToHsl(colour);
    return HslToRgb(
        {hsl.hue, Adjust(hsl.lightness, lightnessPercent), Adjust(hsl.saturation, saturationPercent)});
}

Colour Recolour(Colour pixel, TextColours from, TextColours to) {
    // The ink's share of the pixel is `covered` out of `span`, over all channels.
    int covered = 0;
    int span = 0;
    for (const int shift : {0, 8, 16}) {
        const int toPaper = std::abs(Channel(pixel, shift) - Channel(from.paper, shift));
        const int toInk = std::abs(Channel(pixel, shift) - Channel(from.ink, shift));
        if (toPaper + toInk != std::abs(Channel(from.ink, shift) - Channel(from.paper, shift))) {
            return pixel;
        }
        covered += toPaper;
        span += toPaper + toInk;
    }
    Colour blend = 0;
    for (const int shift : {0, 8, 16}) {
        const int paper = Channel(to.paper, shift);
        blend |= static_cast<Colour>(paper + (Channel(to.ink, shift) - paper) * covered / std::max(span, 1))
                 << shift;
    }
    return blend;
}

}  // namespace vantrel::skin
