/*
 * Works on packed colour words by extracting single bytes, calculating in floating point and
 * packing the result again, with no state between calls. Adjusting contrast ties the pieces
 * together: it splits the foreground into hue, saturation and value, then moves the value,
 * converts back and measures the ratio through relative luminance. Conversion and mixing truncate
 * and wrap their bytes, while building a word from floats rounds and clamps.
 */
#include "graphics/ColorUtilities.h"

#include <algorithm>
#include <cmath>

namespace quor {

namespace {

const double kByte = 0.00392156862745098;  // 1 / 255

int byteOf(uint32_t color, int shift) { return static_cast<int>((color >> shift) & 0xFF); }

// Truncated toward zero, low 8 bits; 0 for what an int cannot hold.
uint32_t truncatedByte(double value)
{
    // The negated test also turns away NaN; converting that or an out-of-range double to int would
    // be undefined. In range, 306.0 wraps to 50 and -1.0 to 255.
    if (!(std::fabs(value) < 2147483648.0)) return 0;
    return static_cast<uint32_t>(static_cast<int32_t>(value)) & 0xFF;
}

uint32_t componentByte(float value) { return truncatedByte(static_cast<double>(value) * 255.0); }

// Undoes the sRGB curve: bytes up to 10 (10 / 255 = 0.0392) take the straight part, 11 and above
// the power.
double linearChannel(int byte)
{
    double c = byte * kByte;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

uint32_t rgbToArgb(uint8_t red, uint8_t green, uint8_t blue)
{
    return 0xFF000000u | static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8 | blue;
}

uint32_t hsvToArgb(float h, float s, float v)
{
    float r = v, g = v, b = v;
    // Zero saturation skips the sector arithmetic, so the hue of -1 that argbToHsv gives black has
    // no effect here.
    if (s != 0) {
        // Hue 210 with s = v = 1 gives sector 3.5, so i = 3, f = 0.5, p = 0, q = 0.5 and the word
        // 0xFF007FFF.
        float sector = h / 60.0f;
        float i = std::floor(sector);
        float f = sector - i;
        float p = v * (1 - s);
        float q = v * (1 - s * f);
        float t = v * (1 - s * (1 - f));
        // Compared as floats: a hue beyond any int takes the last case.
        if (i == 0) r = v, g = t, b = p;
        else if (i == 1) r = q, g = v, b = p;
        else if (i == 2) r = p, g = v, b = t;
        else if (i == 3) r = p, g = q, b = v;
        else if (i == 4) r = t, g = p, b = v;
        else r = v, g = p, b = q;
    }
    return 0xFF000000u | componentByte(r) << 16 | componentByte(g) << 8 | componentByte(b);
}

HsvColor argbToHsv(uint32_t color)
{
    float r = static_cast<float>(byteOf(color, 16) * kByte);
    float g = static_cast<float>(byteOf(color, 8) * kByte);
    float b = static_cast<float>(byteOf(color, 0) * kByte);
    float max = std::max(r, std::max(g, b));
    float min = std::min(r, std::min(g, b));
    HsvColor hsv;
    hsv.value = max;
    if (max == 0) {
        hsv.saturation = 0;
        hsv.hue = -1;
        return hsv;
    }
    float d = max - min;
    hsv.saturation = d / max;
    if (d == 0) {
        hsv.hue = 0;  // a grey: no hue to speak of
        return hsv;
    }
    float hue;
    // Exact comparison works because max is a copy of one channel. 0xFFFF0080 gives (0 - 0.502) /
    // 1, about -30 degrees, which the wrap below turns into about 330.
    if (r == max)
        hue = (g - b) / d;
    else if (g == max)
        hue = (b - r) / d + 2;
    else
        hue = (r - g) / d + 4;
    hue *= 60;
    if (hue < 0) hue += 360;
    hsv.hue = hue;
    return hsv;
}

float relativeLuminance(uint32_t color)
{
    return static_cast<float>(0.2126 * linearChannel(byteOf(color, 16)) + 0.7152 * linearChannel(byteOf(color, 8)) +
                              0.0722 * linearChannel(byteOf(color, 0)));
}

float contrastRatio(uint32_t a, uint32_t b)
{
    double la = relativeLuminance(a), lb = relativeLuminance(b);
    double ratio = la > lb ? (la + 0.05) / (lb + 0.05) : (lb + 0.05) / (la + 0.05);
    double x = ratio * 100;
    x = x > 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5);
    return static_cast<float>(x / 100);
}

uint32_t ensureContrast(uint32_t foreground, uint32_t background, float wanted)
{
    const float backgroundValue = static_cast<float>(
        std::max(byteOf(background, 16), std::max(byteOf(background, 8), byteOf(background, 0))) * kByte);
    HsvColor hsv = argbToHsv(foreground);
    float v = hsv.value;
    // The value stays within 0 to 1 where it reaches the conversion: beyond, its bytes wrap.
    auto convert = [&] { return hsvToArgb(hsv.hue, hsv.saturation, std::min(std::max(v, 0.0f), 1.0f)); };
    float step = wanted < 0 ? 0 : contrastStep(wanted);
    uint32_t result = convert();
    bool restarted = false;
    while (contrastRatio(result, background) < wanted && step <= 1) {
        // A step counts only when it takes the value further from the background's than it is now.
        // For 0xFF333333 on black at 4.5, v goes from 0.2 to 0.45 (ratio 4.37), then to 0.5 (ratio
        // 5.24), and the loop ends.
        if (step > std::fabs(v - backgroundValue)) {
            v = backgroundValue < 0.5f ? backgroundValue + step : backgroundValue - step;
        } else {
            if (restarted) break;
            step = 0;
            restarted = true;
        }
        result = convert();
        step += 0.05f;
    }
    // Alpha took no part in the ratios; it is put back here because the conversion answers opaque
    // words.
    return (result & 0x00FFFFFFu) | (foreground & 0xFF000000u);
}

bool isDarkColor(uint32_t color)
{
    return (0.299 * byteOf(color, 16) + 0.587 * byteOf(color, 8) + 0.114 * byteOf(color, 0)) / 255 < 0.5;
}

float contrastStep(float ratio) { return ratio < 5 ? ratio / 10 : 0.5f; }

uint32_t mixColors(uint32_t first, uint32_t second, float t)
{
    uint32_t out = second & 0xFF000000u;
    for (int shift = 16; shift >= 0; shift -= 8) {
        double value = byteOf(second, shift) * static_cast<double>(t) + byteOf(first, shift) * (1 - static_cast<double>(t));
        out |= truncatedByte(value) << shift;
    }
    return out;
}

uint32_t colorFromFloats(float alpha, float red, float green, float blue)
{
    auto byte = [](float v) -> uint32_t {
        // Rounds to nearest with halves going down: 0.5 gives ceil(127.0) = 127.
        float scaled = std::ceil(v * 255.0f - 0.5f);
        if (!(scaled > 0)) return 0;
        return scaled >= 255 ? 255u : static_cast<uint32_t>(scaled);
    };
    return byte(alpha) << 24 | byte(red) << 16 | byte(green) << 8 | byte(blue);
}

}  // namespace quor
