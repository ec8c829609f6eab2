// A block of text laid out on its own, outside the container tree: the labels the page draws
// over its content. The font system makes it (FontServices::createTextWrapper); without one
// no label is drawn.
#ifndef QUOR_INTERFACE_TEXTWRAPPER_H
#define QUOR_INTERFACE_TEXTWRAPPER_H

#include <cstdint>
#include <string>

#include "PropertyValue.h"
#include "UlxSymbols.h"
#include "render/container/QuorTransform.h"

namespace quor {

class __AbstractCanvas;

class __TextWrapper {
public:
    virtual ~__TextWrapper() {}
    // UTF-8.
    virtual void setText(const std::string &text) = 0;
    // A style property of the whole text (text_color, font_family, font_style, ...).
    virtual void setProperty(quorsdk::SymbolID property, const quorsdk::PropertyValue &value) = 0;
    // A string-valued one (font_family), UTF-8.
    virtual void setProperty(quorsdk::SymbolID property, const std::string &value) = 0;
    // In points.
    virtual void setFontSize(float size) = 0;
    // Breaks the text into lines inside the rectangle at the dpi.
    virtual void layout(const Rectangle &rect, int32_t dpi) = 0;
    // The extent of the last layout; 0 by 0 before one.
    virtual void measure(float &width, float &height) = 0;
    // The laid-out lines with their top-left corner at (x, y).
    virtual void drawAt(__AbstractCanvas &canvas, float x, float y) = 0;
};

}  // namespace quor

#endif
