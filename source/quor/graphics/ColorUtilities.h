// Arithmetic on 0xAARRGGBB colour words: HSV conversion, relative luminance and contrast
// ratio after the Web Content Accessibility Guidelines 2.0, contrast adjustment (used by
// the high-contrast themes) and mixing. Hue in degrees, saturation and value 0 to 1.
#ifndef QUOR_GRAPHICS_COLORUTILITIES_H
#define QUOR_GRAPHICS_COLORUTILITIES_H

#include <cstdint>

namespace quor {

struct HsvColor {
    float hue = 0;  // -1 for black
    float saturation = 0;
    float value = 0;
};

uint32_t rgbToArgb(uint8_t red, uint8_t green, uint8_t blue);
// Opaque; each component is value x 255 truncated, its low 8 bits kept (a value outside
// 0 to 1 wraps; a component that is not a number gives 0).
uint32_t hsvToArgb(float hue, float saturation, float value);
HsvColor argbToHsv(uint32_t color);
float relativeLuminance(uint32_t color);
// Rounded to two decimals.
float contrastRatio(uint32_t a, uint32_t b);
// The foreground with its hue, saturation and alpha, its value moved until its contrast
// against the background reaches the wanted ratio, or the best found.
uint32_t ensureContrast(uint32_t foreground, uint32_t background, float wanted);
bool isDarkColor(uint32_t color);
// The first step of ensureContrast: ratio / 10 below 5, else 0.5.
float contrastStep(float ratio);
// Red, green and blue from first (t = 0) to second (t = 1), truncated; the second's alpha.
uint32_t mixColors(uint32_t first, uint32_t second, float t);
// The ARGB word of components 0 to 1: each ceil(v x 255 - 0.5), clamped to 0..255 (a
// component that is not a number gives 0).
uint32_t colorFromFloats(float alpha, float red, float green, float blue);

}  // namespace quor

#endif
