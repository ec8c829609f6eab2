// The custom decoration styles of a document: a style list per custom type word. The
// document fills its table; each view copies it into a registry of its own.
#ifndef QUOR_SERVICES_DECORATIONTYPES_H
#define QUOR_SERVICES_DECORATIONTYPES_H

#include <cstdint>
#include <map>
#include <mutex>

#include "PropertyList.h"
#include "SharedPtr.h"

namespace quor {

// The custom type bits, in the order they are tried.
enum : uint32_t {
    kDecorationCustom1 = 0x1000000,
    kDecorationCustom2 = 0x2000000,
    kDecorationCustom3 = 0x4000000,
    kDecorationCustom4 = 0x8000000,
};

// What the drawing reads from a style (colours ARGB).
struct UnderlineStyle {
    uint32_t color = 0xFF000000;
    float thickness = 1.0f;
};
typedef UnderlineStyle RoundedSquareStyle;
struct BoxStyle {
    uint32_t color = 0xFF000000;
    float lineWeight = 0;
    float cornerRadius = 0;
};
struct HighlightStyle {
    uint32_t textColor = 0xFF000000;
    uint32_t backgroundColor = 0xFF000000;
    uint32_t borderColor = 0xFF000000;
    float borderWeight = 0;
    float cornerRadius = 0;
};

class DecorationTypeRegistry {
public:
    typedef quorsdk::SharedPtr<quorsdk::__PropertyList> Style;

    DecorationTypeRegistry() = default;
    // A copy of the other's entries and base bits; the styles are shared, not duplicated.
    DecorationTypeRegistry(const DecorationTypeRegistry &other);
    DecorationTypeRegistry &operator=(const DecorationTypeRegistry &) = delete;

    // Stores the style under the type (replacing an earlier one) and answers the type.
    uint32_t add(uint32_t type, const Style &style);
    // Stores (word, style) under the base bits OR the type and answers that key.
    uint32_t add(uint32_t type, uint32_t word, const Style &style);
    // Stores (word, style) under the key unless onlyReplace is set and the key is unknown;
    // true when the key was registered before.
    bool set(uint32_t key, bool onlyReplace, uint32_t word, const Style &style);
    // The word stored with the key; 0 when there is none.
    uint32_t findWord(uint32_t key) const;
    // OR-ed into every key the three-argument add makes; 0 unless set.
    void setBaseTypeBits(uint32_t bits);
    uint32_t getBaseTypeBits() const;
    // Empty when there is none.
    Style find(uint32_t type) const;
    bool contains(uint32_t type) const;
    // Replaces this registry's entries by the other's.
    void copyFrom(const DecorationTypeRegistry &other);
    // The same keys in both, each with the same word and the very same style object.
    bool operator==(const DecorationTypeRegistry &other) const;
    bool operator!=(const DecorationTypeRegistry &other) const { return !(*this == other); }

protected:
    // Held by every access to the entries; the two-registry operations take the lower
    // address's first.
    std::mutex &entriesLock() const { return m_lock; }

private:
    struct Entry {
        uint32_t word = 0;
        Style style;
    };
    mutable std::mutex m_lock;
    std::map<uint32_t, Entry> m_styles;
    uint32_t m_baseTypeBits = 0;
};

class DecorationTypeTable : public DecorationTypeRegistry {};

// When the table holds an entry under the whole type word, the first custom bit set in
// it; else 0.
uint32_t resolveCustomDecorationType(const DecorationTypeRegistry &table, uint32_t type);

// The style records of a style list: border_color_bottom, border_weight_bottom,
// border_radius_bottom_left, text_color and text_background_color; an absent or
// non-numeric property keeps the record's default (or the value given). A colour without
// alpha (at most 0xFFFFFF) is opaque.
UnderlineStyle readUnderlineStyle(const quorsdk::__PropertyList *style);
UnderlineStyle readUnderlineStyle(const quorsdk::__PropertyList *style, const UnderlineStyle &initial);
RoundedSquareStyle readRoundedSquareStyle(const quorsdk::__PropertyList *style);
BoxStyle readBoxStyle(const quorsdk::__PropertyList *style);
HighlightStyle readHighlightStyle(const quorsdk::__PropertyList *style);
HighlightStyle readHighlightStyle(const quorsdk::__PropertyList *style, const HighlightStyle &initial);

}  // namespace quor

#endif
