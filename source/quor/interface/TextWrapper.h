// A short text laid out on its own, outside any book's content: the labels and note texts
// the page draws over its content. It owns a private layout tree for one paragraph: its
// style, its text with range styles, a text content that receives the lines and the
// paragraph the lines are made of. The caller sets the text, the style and the box, asks
// for a layout, measures it and draws it at a point. The font system makes one
// (FontServices::createTextWrapper); without one no label is drawn. Used on one thread (the
// one that draws); no lock.
#ifndef QUOR_INTERFACE_TEXTWRAPPER_H
#define QUOR_INTERFACE_TEXTWRAPPER_H

#include <cstdint>
#include <memory>
#include <string>

#include "PropertyValue.h"
#include "SharedPtr.h"
#include "UlxSymbols.h"
#include "interface/TextIterator.h"
#include "render/container/QuorTransform.h"

namespace quorsdk {
class IStringTable;
class __PropertyList;
}  // namespace quorsdk

namespace quor {

class Settings;
class __AbstractCanvas;

class __TextWrapper {
public:
    virtual ~__TextWrapper() {}
    // The box in lengths (percentages of the content's reference width), then as below.
    virtual void setSize(const quorsdk::PropertyValue &width, const quorsdk::PropertyValue &height, int32_t dpi) = 0;
    // Nothing when the box and the dpi are unchanged; 0 keeps that side. A new dpi moves the
    // style generation once. The content is laid out again in the box and the paragraph's
    // cached layout dropped; the lines come with the next layout.
    virtual void setSize(double width, double height, int32_t dpi) = 0;
    // font_size as a plain number.
    virtual void setFontSize(double size) = 0;
    // UTF-8; length 0 runs to the terminating NUL, a final NUL within length is not kept; a
    // null text does nothing. The range styles set before are dropped.
    virtual void setText(const char *text, int32_t length) = 0;
    // A style property of the whole text (text_color, font_family, font_style, ...).
    virtual void setProperty(quorsdk::SymbolID property, const quorsdk::PropertyValue &value) = 0;
    // The property on characters start .. start + length - 1 of the present text.
    virtual void setRangeProperty(quorsdk::SymbolID property, const quorsdk::PropertyValue &value, int32_t start,
                                  int32_t length) = 0;
    virtual void setRangeStyle(const quorsdk::SharedPtr<quorsdk::__PropertyList> &style, int32_t start,
                               int32_t length) = 0;
    // Copies the list's properties (not its names) into the style.
    virtual void setProperties(const quorsdk::SharedPtr<quorsdk::__PropertyList> &list) = 0;
    // Where string values for setProperty are made.
    virtual quorsdk::IStringTable *getStringTable() = 0;
    // Lays the text out into lines in the box; an empty text leaves no lines.
    virtual void layout() = 0;
    // An iterator over the lines of the last layout; valid while the wrapper is unchanged.
    virtual std::shared_ptr<TextIterator> createTextIterator() = 0;
    // The lines of the last layout with the content's origin at (x, y), the canvas first
    // cleared to the theme's background when asked.
    virtual void draw(std::shared_ptr<__AbstractCanvas> &canvas, float x, float y, bool clearBackground) = 0;
    // At the origin, cleared first.
    virtual void draw(std::shared_ptr<__AbstractCanvas> &canvas) = 0;
    // The right edge of the rightmost glyph (page coordinates) and the height of the tallest
    // run, both rounded up; 0 by 0 without lines. The height is one line's however many lines
    // there are.
    virtual void getTextSize(float &width, float &height) = 0;
    // The settings whose colour theme the wrapper draws with; empty: the default theme.
    virtual void setSettings(const std::shared_ptr<Settings> &settings) = 0;

    // What the page's labels use, made of the operations above.
    virtual void setText(const std::string &text) { setText(text.c_str(), static_cast<int32_t>(text.size())); }
    // A string-valued property (font_family), UTF-8.
    virtual void setProperty(quorsdk::SymbolID property, const std::string &value)
    {
        setProperty(property, quorsdk::PropertyValue::makeString(getStringTable(), value.c_str(),
                                                                 static_cast<int32_t>(value.size())));
    }
    // Breaks the text into lines inside the rectangle's size at the dpi.
    virtual void layout(const Rectangle &rect, int32_t dpi)
    {
        setSize(rect.width, rect.height, dpi);
        layout();
    }
    // The extent of the last layout; 0 by 0 before one.
    virtual void measure(float &width, float &height) { getTextSize(width, height); }
    // The laid-out lines with their top-left corner at (x, y), nothing cleared.
    virtual void drawAt(__AbstractCanvas &canvas, float x, float y)
    {
        // Shared without ownership: the caller keeps the canvas.
        std::shared_ptr<__AbstractCanvas> held(std::shared_ptr<__AbstractCanvas>(), &canvas);
        draw(held, x, y, false);
    }
};

// The one implementation.
class TextWrapper {
public:
    static std::shared_ptr<__TextWrapper> create();
};

}  // namespace quor

#endif
