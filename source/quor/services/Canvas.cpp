/*
 * Gives a canvas its default colour theme and two clears that end in resetCanvas:
 * clearToThemeBackground, which does nothing without a theme, hands its colour to
 * resetCanvasToColor, which splits ARGB into floats from 0 to 1.
 */
#include "services/Canvas.h"

#include "services/ColorTheme.h"
#include "services/Services.h"

namespace quor {

std::shared_ptr<IColorTheme> __AbstractCanvas::getColorTheme() const
{
    return services().graphics->createColorTheme(0);
}

void __AbstractCanvas::resetCanvasToColor(uint32_t argb)
{
    const double kByte = 0.00392156862745098;  // 1 / 255
    resetCanvas(static_cast<float>(((argb >> 16) & 0xFF) * kByte), static_cast<float>(((argb >> 8) & 0xFF) * kByte),
                static_cast<float>((argb & 0xFF) * kByte), static_cast<float>((argb >> 24) * kByte));
}

void __AbstractCanvas::clearToThemeBackground()
{
    std::shared_ptr<IColorTheme> theme = getColorTheme();
    if (!theme) return;
    uint32_t background = 0;
    resetCanvasToColor(theme->getBackgroundColor(background));
}

}  // namespace quor
