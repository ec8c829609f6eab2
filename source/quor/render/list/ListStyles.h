// List marker styles: an item's number and the list's marker template made into the text of
// the item's marker, or, for image markers, into an image container.
#ifndef QUOR_RENDER_LIST_LISTSTYLES_H
#define QUOR_RENDER_LIST_LISTSTYLES_H

#include <cstdint>
#include <memory>

#include "StringTable.h"
#include "UlxSymbols.h"

namespace quor {

class Container;
class __LayoutState;

// Writes the code point as UTF-8 (1 to 6 bytes, code points up to 0x7FFFFFFF) into out,
// which holds at least 6 bytes; the number of bytes, 0 for a larger code point.
int32_t encodeUtf8(uint32_t codePoint, char *out);
// The largest count <= limit of the first bytes of text[0, length) that ends on a code point
// boundary (a sequence cut by the limit is left out whole).
int32_t utf8PrefixLength(const char *text, int32_t length, int32_t limit);

class __ListStyleAbstract {
public:
    static const int32_t kMarkerCapacity = 64;
    static const int32_t kAffixCapacity = 48;

    // Splits the template at "&#" into prefix and suffix; the marker is left empty.
    explicit __ListStyleAbstract(const quorsdk::ImmutableString &markerTemplate);
    __ListStyleAbstract(const __ListStyleAbstract &) = delete;
    __ListStyleAbstract &operator=(const __ListStyleAbstract &) = delete;
    virtual ~__ListStyleAbstract();
    // The image marker laid out for the container; none for text styles.
    virtual Container *createMarkerContainer(Container *container, const std::shared_ptr<__LayoutState> &state);

    const char *getMarkerText() const { return m_markerText; }
    int32_t getMarkerLength() const { return m_markerLength; }
    const char *getPrefix() const { return m_prefix; }
    const char *getSuffix() const { return m_suffix; }

protected:
    // The marker: prefix, counter text and suffix, each as far as the marker buffer allows.
    void assemble(const char *counter, int32_t length);

private:
    void append(const char *text, int32_t length);

    char m_markerText[kMarkerCapacity];
    int32_t m_markerLength = 0;
    char m_prefix[kAffixCapacity];
    char m_suffix[kAffixCapacity];
};

// No counter text.
class ListStyleNone : public __ListStyleAbstract {
public:
    explicit ListStyleNone(const quorsdk::ImmutableString &markerTemplate);
};

// No counter text; the marker is an image read from list_style_image.
class ListStyleImage : public __ListStyleAbstract {
public:
    explicit ListStyleImage(const quorsdk::ImmutableString &markerTemplate);
    Container *createMarkerContainer(Container *container, const std::shared_ptr<__LayoutState> &state) override;
};

// One fixed character.
class ListStyleUnicode : public __ListStyleAbstract {
public:
    ListStyleUnicode(const quorsdk::ImmutableString &markerTemplate, uint32_t codePoint);
};

// Roman numerals through the ICU rule-based formatter.
class ListStyleRoman : public __ListStyleAbstract {
public:
    ListStyleRoman(const quorsdk::ImmutableString &markerTemplate, int32_t value, bool upper);
};

// The value in a base, most significant digit first, each digit written as the code point
// digit + digit offset. With skip-zero the digits run 1 to base - 1 (no zero digit). Values
// of 0 or less give no counter text.
class ListStyleOrderedAbstract : public __ListStyleAbstract {
public:
    ListStyleOrderedAbstract(const quorsdk::ImmutableString &markerTemplate, int32_t base, int32_t value,
                             bool skipZero, int32_t digitOffset);

private:
    int32_t m_base;
    int32_t m_value;
    bool m_skipZero;
    int32_t m_digitOffset;
};

class ListStyleNumeric : public ListStyleOrderedAbstract {
public:
    ListStyleNumeric(const quorsdk::ImmutableString &markerTemplate, int32_t value);
};

class ListStyleAlpha : public ListStyleOrderedAbstract {
public:
    ListStyleAlpha(const quorsdk::ImmutableString &markerTemplate, int32_t value, bool upper);
};

// The style of a list_style symbol for the item number; empty for a symbol without one.
std::shared_ptr<__ListStyleAbstract> createListStyle(const quorsdk::ImmutableString &markerTemplate,
                                                     quorsdk::SymbolID style, int32_t number);

}  // namespace quor

#endif
