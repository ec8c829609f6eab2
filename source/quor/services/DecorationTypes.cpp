/*
 * Keeps decoration styles in a locked map from type word to a word and a style, and turns style
 * lists into plain drawing records. Each registry operation takes the registry's own mutex, so a
 * lookup returns a copy that stays usable after the lock is gone. The read functions start from
 * defaults or given values and overwrite only what the style list supplies, so a null list yields
 * the starting record.
 */
#include "services/DecorationTypes.h"

#include <cmath>
#include <functional>

#include "UlxSymbols.h"

namespace quor {

DecorationTypeRegistry::DecorationTypeRegistry(const DecorationTypeRegistry &other)
{
    // Only the source needs locking, since no other thread can reach an object still under
    // construction.
    std::lock_guard<std::mutex> hold(other.m_lock);
    m_styles = other.m_styles;
    m_baseTypeBits = other.m_baseTypeBits;
}

uint32_t DecorationTypeRegistry::add(uint32_t type, const Style &style)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Base bits play no part here, and an existing entry keeps its word; a new one gets word 0.
    m_styles[type].style = style;
    return type;
}

uint32_t DecorationTypeRegistry::add(uint32_t type, uint32_t word, const Style &style)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // With base bits 0x1000000 and type 0x5 the key is 0x1000005, so later lookups need the
    // returned key, not the type passed in.
    uint32_t key = m_baseTypeBits | type;
    Entry &entry = m_styles[key];
    entry.word = word;
    entry.style = style;
    return key;
}

bool DecorationTypeRegistry::set(uint32_t key, bool onlyReplace, uint32_t word, const Style &style)
{
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_styles.find(key);
    bool known = it != m_styles.end();
    if (!known && onlyReplace) return false;
    Entry &entry = known ? it->second : m_styles[key];
    entry.word = word;
    entry.style = style;
    return known;
}

uint32_t DecorationTypeRegistry::findWord(uint32_t key) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_styles.find(key);
    return it == m_styles.end() ? 0 : it->second.word;
}

void DecorationTypeRegistry::setBaseTypeBits(uint32_t bits)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_baseTypeBits = bits;
}

uint32_t DecorationTypeRegistry::getBaseTypeBits() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_baseTypeBits;
}

DecorationTypeRegistry::Style DecorationTypeRegistry::find(uint32_t type) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_styles.find(type);
    return it == m_styles.end() ? Style() : it->second.style;
}

bool DecorationTypeRegistry::contains(uint32_t type) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_styles.count(type) != 0;
}

void DecorationTypeRegistry::copyFrom(const DecorationTypeRegistry &other)
{
    if (&other == this) return;
    std::map<uint32_t, Entry> copy;
    {
        std::lock_guard<std::mutex> hold(other.m_lock);
        // The source's lock is released before this registry's is taken, so two registries copying
        // from each other cannot deadlock. The base bits are not copied, unlike in the copy
        // constructor.
        copy = other.m_styles;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    // The old entries leave with the local map, which is destroyed after the lock is released, so
    // dropping styles does not happen under it.
    m_styles.swap(copy);
}

bool DecorationTypeRegistry::operator==(const DecorationTypeRegistry &other) const
{
    // Needed for more than speed: locking the same std::mutex twice below would be undefined.
    if (&other == this) return true;
    // Both locks, the lower address first, so that two comparisons never wait on each other.
    const DecorationTypeRegistry &first = std::less<const DecorationTypeRegistry *>()(this, &other) ? *this : other;
    const DecorationTypeRegistry &second = &first == this ? other : *this;
    std::lock_guard<std::mutex> holdFirst(first.m_lock);
    std::lock_guard<std::mutex> holdSecond(second.m_lock);
    if (m_styles.size() != other.m_styles.size()) return false;
    // Maps iterate in key order, so with equal sizes one step in each suffices and b cannot run
    // past its end.
    for (auto a = m_styles.begin(), b = other.m_styles.begin(); a != m_styles.end(); ++a, ++b)
        if (a->first != b->first || a->second.word != b->second.word || a->second.style.get() != b->second.style.get())
            return false;
    return true;
}

uint32_t resolveCustomDecorationType(const DecorationTypeRegistry &table, uint32_t type)
{
    // The match is on the exact word: an entry under 0x1000000 does not serve type 0x1000005. A
    // registered 0x3000000 resolves to 0x1000000, the first bit tried.
    if (!table.contains(type)) return 0;
    for (uint32_t bit : {kDecorationCustom1, kDecorationCustom2, kDecorationCustom3, kDecorationCustom4})
        if (type & bit) return bit;
    return 0;
}

namespace {

// A colour property: an integer, or a number taken as an integer; no alpha means opaque.
void readColor(const quorsdk::__PropertyList *style, quorsdk::SymbolID id, uint32_t &out)
{
    if (!style) return;
    quorsdk::PropertyValue value = style->getProperty(id);
    uint32_t color;
    if (value.isIntegerKind()) {
        color = static_cast<uint32_t>(value.getInt());
    } else if (value.isFloatKind()) {
        double number = value.getFloat();
        // Out of the 32-bit range (or not a number) is not a colour.
        if (!std::isfinite(number) || number <= -2147483649.0 || number >= 4294967296.0) return;
        // The step through int64_t keeps negative numbers defined: -1.0 becomes 0xFFFFFFFF, where
        // a direct cast to an unsigned type would be undefined.
        color = static_cast<uint32_t>(static_cast<int64_t>(number));
    } else {
        return;
    }
    // An alpha byte of zero cannot survive this: 0 becomes opaque black 0xFF000000, while
    // 0x01000000 is left as it is.
    out = color <= 0xFFFFFF ? (color | 0xFF000000u) : color;
}

void readNumber(const quorsdk::__PropertyList *style, quorsdk::SymbolID id, float &out)
{
    if (!style) return;
    quorsdk::PropertyValue value = style->getProperty(id);
    if (value.isIntegerKind() || value.isFloatKind()) out = value.getFloat();
}

}  // namespace

UnderlineStyle readUnderlineStyle(const quorsdk::__PropertyList *style)
{
    return readUnderlineStyle(style, UnderlineStyle());
}

UnderlineStyle readUnderlineStyle(const quorsdk::__PropertyList *style, const UnderlineStyle &initial)
{
    UnderlineStyle out = initial;
    readColor(style, quorsdk::kSym_border_color_bottom, out.color);
    readNumber(style, quorsdk::kSym_border_weight_bottom, out.thickness);
    return out;
}

RoundedSquareStyle readRoundedSquareStyle(const quorsdk::__PropertyList *style) { return readUnderlineStyle(style); }

BoxStyle readBoxStyle(const quorsdk::__PropertyList *style)
{
    // The bottom edge speaks for the whole box, and the bottom left radius for its corners; other
    // sides are not consulted.
    BoxStyle out;
    readColor(style, quorsdk::kSym_border_color_bottom, out.color);
    readNumber(style, quorsdk::kSym_border_weight_bottom, out.lineWeight);
    readNumber(style, quorsdk::kSym_border_radius_bottom_left, out.cornerRadius);
    return out;
}

HighlightStyle readHighlightStyle(const quorsdk::__PropertyList *style)
{
    return readHighlightStyle(style, HighlightStyle());
}

HighlightStyle readHighlightStyle(const quorsdk::__PropertyList *style, const HighlightStyle &initial)
{
    HighlightStyle out = initial;
    readColor(style, quorsdk::kSym_text_color, out.textColor);
    readColor(style, quorsdk::kSym_text_background_color, out.backgroundColor);
    readColor(style, quorsdk::kSym_border_color_bottom, out.borderColor);
    readNumber(style, quorsdk::kSym_border_weight_bottom, out.borderWeight);
    readNumber(style, quorsdk::kSym_border_radius_bottom_left, out.cornerRadius);
    return out;
}

}  // namespace quor
