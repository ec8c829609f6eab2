/*
 * Turns a list item's number and a marker template into the UTF-8 text of the item's marker, or
 * into an image container. createListStyle picks a class for the style symbol; the base
 * constructor splits the template into prefix and suffix, then the derived constructor builds the
 * counter bytes and has assemble join the three in a fixed buffer. The text is therefore complete
 * once the object exists. An image style leaves the counter empty and does its work later, when
 * createMarkerContainer is given a container and a layout state. Cuts go through utf8PrefixLength
 * so that a full buffer does not end in half a character.
 */
#include "render/list/ListStyles.h"

#include <cstring>
#include <memory>
#include <string>

#include <unicode/locid.h>
#include <unicode/rbnf.h>
#include <unicode/unistr.h>

#include "render/container/Container.h"
#include "render/container/ContentFactoryTable.h"
#include "render/container/LayoutState.h"

using quorsdk::ImmutableString;
using quorsdk::PropertyValue;
using quorsdk::SymbolID;

namespace quor {

namespace {

// Both bytes are ASCII, so a bytewise search cannot match inside a multi-byte UTF-8 character.
const char kPlaceholder[] = "&#";

// Copies at most limit bytes of the text, ending on a code point boundary, with a terminator.
void copyCut(char *out, const char *text, int32_t length, int32_t limit)
{
    // A null or empty text gives a count of 0, which skips the memcpy but still writes the
    // terminator. The buffer must hold limit + 1 bytes.
    const int32_t count = text && length > 0 ? utf8PrefixLength(text, length, limit) : 0;
    if (count > 0) std::memcpy(out, text, static_cast<size_t>(count));
    out[count] = '\0';
}

// The roman formatter of this thread for the case; null when ICU cannot make it.
icu::RuleBasedNumberFormat *romanFormat(bool upper)
{
    struct Formats {
        std::unique_ptr<icu::RuleBasedNumberFormat> format[2];
        bool tried[2] = {false, false};
    };
    // Each thread has its own pair of formatters, so no lock is needed. The pointer handed out
    // stays owned by the thread and must not outlive it.
    thread_local Formats formats;
    const int index = upper ? 1 : 0;
    if (!formats.tried[index]) {
        // Set before the attempt, so a failure is remembered and later items do not construct the
        // formatter again.
        formats.tried[index] = true;
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RuleBasedNumberFormat> format(
            new icu::RuleBasedNumberFormat(icu::URBNF_NUMBERING_SYSTEM, icu::Locale("en"), status));
        if (U_SUCCESS(status)) {
            format->setDefaultRuleSet(icu::UnicodeString(upper ? "%roman-upper" : "%roman-lower", -1, US_INV), status);
            // Only a formatter that accepted its rule set is kept; otherwise the local owner frees
            // it and the slot stays null.
            if (U_SUCCESS(status)) formats.format[index] = std::move(format);
        }
    }
    return formats.format[index].get();
}

}  // namespace

int32_t encodeUtf8(uint32_t codePoint, char *out)
{
    unsigned char *bytes = reinterpret_cast<unsigned char *>(out);
    if (codePoint < 0x80) {
        bytes[0] = static_cast<unsigned char>(codePoint);
        return 1;
    }
    int32_t count;
    unsigned char lead;
    if (codePoint < 0x800) {
        count = 2;
        lead = 0xC0;
    } else if (codePoint < 0x10000) {
        count = 3;
        lead = 0xE0;
    } else if (codePoint < 0x200000) {
        count = 4;
        lead = 0xF0;
    } else if (codePoint < 0x4000000) {
        count = 5;
        lead = 0xF8;
    } else if (codePoint <= 0x7FFFFFFF) {
        count = 6;
        lead = 0xFC;
    } else {
        return 0;
    }
    // Fills the trailing bytes from the last one back, six bits each; what is left fits beside the
    // lead's marker bits. For 0x2022: 0x22 gives 0xA2, the next six bits are 0 and give 0x80, and
    // the remaining 2 gives 0xE2.
    for (int32_t i = count - 1; i > 0; --i) {
        bytes[i] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
        codePoint >>= 6;
    }
    bytes[0] = static_cast<unsigned char>(lead | codePoint);
    return count;
}

int32_t utf8PrefixLength(const char *text, int32_t length, int32_t limit)
{
    if (limit <= 0 || length <= 0) return 0;
    // Text that fits is returned whole, without a look at how it ends. Past this line text[limit]
    // is inside the text, which the search below relies on.
    if (length <= limit) return length;
    // The byte at the cut continues a sequence: leave that sequence out whole. A longer run
    // of continuation bytes than any sequence holds is no UTF-8; it is cut at the limit.
    int32_t cut = limit;
    while (cut > 0 && limit - cut < 6 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return limit - cut < 6 ? cut : limit;
}

__ListStyleAbstract::__ListStyleAbstract(const ImmutableString &markerTemplate)
{
    // The buffers start as empty strings because a template without a placeholder leaves them
    // untouched; its text is then not used at all.
    m_markerText[0] = '\0';
    m_prefix[0] = '\0';
    m_suffix[0] = '\0';
    const char *text = markerTemplate.c_str();
    const int32_t length = text ? markerTemplate.length() : 0;
    if (length < 2) return;
    const char *end = text + length;
    for (const char *at = text; at + 1 < end; ++at) {
        if (at[0] != kPlaceholder[0] || at[1] != kPlaceholder[1]) continue;
        // The prefix and suffix are cut separately, to 47 bytes each, so a long prefix takes
        // nothing from the suffix at this stage.
        copyCut(m_prefix, text, static_cast<int32_t>(at - text), kAffixCapacity - 1);
        copyCut(m_suffix, at + 2, static_cast<int32_t>(end - (at + 2)), kAffixCapacity - 1);
        return;
    }
}

__ListStyleAbstract::~__ListStyleAbstract() {}

Container *__ListStyleAbstract::createMarkerContainer(Container *, const std::shared_ptr<__LayoutState> &)
{
    return nullptr;
}

void __ListStyleAbstract::append(const char *text, int32_t length)
{
    // The room left excludes the terminator. Once the buffer is full the limit is 0 and nothing
    // more is added.
    const int32_t count = utf8PrefixLength(text, length, kMarkerCapacity - 1 - m_markerLength);
    if (count <= 0) return;
    std::memcpy(m_markerText + m_markerLength, text, static_cast<size_t>(count));
    m_markerLength += count;
    m_markerText[m_markerLength] = '\0';
}

// The order decides what is lost when space runs out. The prefix takes at most 47 of the 63 bytes,
// so the counter has at least 16, and the suffix gets what remains.
void __ListStyleAbstract::assemble(const char *counter, int32_t length)
{
    m_markerLength = 0;
    m_markerText[0] = '\0';
    append(m_prefix, static_cast<int32_t>(std::strlen(m_prefix)));
    append(counter, length);
    append(m_suffix, static_cast<int32_t>(std::strlen(m_suffix)));
}

ListStyleNone::ListStyleNone(const ImmutableString &markerTemplate) : __ListStyleAbstract(markerTemplate)
{
    assemble("", 0);
}

ListStyleImage::ListStyleImage(const ImmutableString &markerTemplate) : __ListStyleAbstract(markerTemplate)
{
    assemble("", 0);
}

Container *ListStyleImage::createMarkerContainer(Container *container, const std::shared_ptr<__LayoutState> &state)
{
    if (!container || !state) return nullptr;
    const RenderPropertyListPtr &own = container->getRenderProperties();
    PropertyValue value = own ? own->getProperty(quorsdk::kSym_list_style_image) : PropertyValue();
    // The parent is asked only when the container's own value is unset; an own value of another
    // kind ends in no image.
    if (value.isUnset() && container->getParent() && container->getParent()->getRenderProperties())
        value = container->getParent()->getRenderProperties()->getProperty(quorsdk::kSym_list_style_image);
    if (!value.isPropertyList()) return nullptr;
    quorsdk::SharedPtr<quorsdk::__PropertyList> list = value.getPropertyList();
    if (!list) return nullptr;
    // A node of its own over a copy of the entries: the book's list keeps its parent.
    RenderPropertyListPtr node = __RenderPropertyList::create(state->getBook().get());
    if (!node) return nullptr;
    node->mergeProperties(list.get());
    node->setContext(state.get());
    node->setParent(own);
    Container *image = createRegisteredContainer(quorsdk::kSym_image, node);
    if (!image) return nullptr;
    image->setParent(container);
    // The size offered to the image is read from the container's margin box, so that box must be
    // set before this method is called.
    image->layout(container->getMarginBoxWidth(), container->getMarginBoxHeight(), nullptr, nullptr);
    return image;
}

ListStyleUnicode::ListStyleUnicode(const ImmutableString &markerTemplate, uint32_t codePoint)
    : __ListStyleAbstract(markerTemplate)
{
    char bytes[6];
    // The encoder runs while the arguments are evaluated, so the bytes are filled before assemble
    // reads them. They carry no terminator; the length bounds them.
    assemble(bytes, encodeUtf8(codePoint, bytes));
}

ListStyleRoman::ListStyleRoman(const ImmutableString &markerTemplate, int32_t value, bool upper)
    : __ListStyleAbstract(markerTemplate)
{
    std::string counter;
    // Zero, negative numbers and a missing formatter all leave the counter empty, so the marker is
    // just prefix and suffix.
    icu::RuleBasedNumberFormat *format = value > 0 ? romanFormat(upper) : nullptr;
    if (format) {
        icu::UnicodeString text;
        format->format(value, text);
        text.toUTF8String(counter);
    }
    assemble(counter.data(), static_cast<int32_t>(counter.size()));
}

ListStyleOrderedAbstract::ListStyleOrderedAbstract(const ImmutableString &markerTemplate, int32_t base, int32_t value,
                                                   bool skipZero, int32_t digitOffset)
    : __ListStyleAbstract(markerTemplate), m_base(base), m_value(value), m_skipZero(skipZero), m_digitOffset(digitOffset)
{
    // Digits least significant first; 32 hold any positive 32-bit value in base 2 or more.
    int32_t digits[32];
    int32_t count = 0;
    // Without a zero digit, one digit value fewer is available: base 27 counts with 26 letters.
    const int32_t radix = skipZero ? base - 1 : base;
    // A radix of 0 would divide by zero, and with a radix of 1 the plain form would never shrink
    // the rest.
    if (radix >= 2) {
        for (int64_t rest = value; rest > 0 && count < 32;) {
            // Skipping zero shifts the remainder into 1 to radix. For 52 with radix 26 the first
            // digit is 51 % 26 + 1 = 26, the rest becomes (52 - 26) / 26 = 1, and the digits 1, 26
            // read "az".
            const int64_t digit = skipZero ? (rest - 1) % radix + 1 : rest % radix;
            digits[count++] = static_cast<int32_t>(digit);
            rest = (rest - digit) / radix;
        }
    }
    char counter[32 * 6];
    int32_t length = 0;
    for (int32_t i = count - 1; i >= 0; --i) {
        // Added in 64 bits so that a large offset cannot overflow; a digit that lands outside the
        // encodable range is left out.
        const int64_t codePoint = static_cast<int64_t>(digits[i]) + digitOffset;
        if (codePoint >= 0 && codePoint <= 0x7FFFFFFF)
            length += encodeUtf8(static_cast<uint32_t>(codePoint), counter + length);
    }
    assemble(counter, length);
}

ListStyleNumeric::ListStyleNumeric(const ImmutableString &markerTemplate, int32_t value)
    : ListStyleOrderedAbstract(markerTemplate, 10, value, false, '0')
{
}

ListStyleAlpha::ListStyleAlpha(const ImmutableString &markerTemplate, int32_t value, bool upper)
    : ListStyleOrderedAbstract(markerTemplate, 27, value, true, upper ? 'A' - 1 : 'a' - 1)
{
}

std::shared_ptr<__ListStyleAbstract> createListStyle(const ImmutableString &markerTemplate, SymbolID style,
                                                     int32_t number)
{
    switch (style) {
    case quorsdk::kSym_image: return std::make_shared<ListStyleImage>(markerTemplate);
    case quorsdk::kSym_disc: return std::make_shared<ListStyleUnicode>(markerTemplate, 0x2022);
    case quorsdk::kSym_square: return std::make_shared<ListStyleUnicode>(markerTemplate, 0x25A0);
    case quorsdk::kSym_circle: return std::make_shared<ListStyleUnicode>(markerTemplate, 0x25E6);
    case quorsdk::kSym_numeric: return std::make_shared<ListStyleNumeric>(markerTemplate, number);
    case quorsdk::kSym_roman_lower: return std::make_shared<ListStyleRoman>(markerTemplate, number, false);
    case quorsdk::kSym_roman_upper: return std::make_shared<ListStyleRoman>(markerTemplate, number, true);
    case quorsdk::kSym_alpha_lower: return std::make_shared<ListStyleAlpha>(markerTemplate, number, false);
    case quorsdk::kSym_alpha_upper: return std::make_shared<ListStyleAlpha>(markerTemplate, number, true);
    case quorsdk::kSym_none: return std::make_shared<ListStyleNone>(markerTemplate);
    default: return std::shared_ptr<__ListStyleAbstract>();
    }
}

}  // namespace quor
