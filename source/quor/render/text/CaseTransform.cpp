// Case transforms through ICU's full, language-sensitive mappings, and small capitals.
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>

#include "PropertyValue.h"
#include "render/font/Font.h"
#include "render/text/LanguageOptions.h"
#include "render/text/LineBreakHelper.h"
#include "render/text/Shaping.h"
#include "render/text/TextSteps.h"

namespace quor {

using namespace quorsdk;

namespace {

// Both bits index a run's featureMask, and applySmallCaps compares them with what the face offers
// for the run's script and language.
const uint32_t kSmallCapsBit = 1u << 21;
const uint32_t kCapsFromCapitalsBit = 1u << 1;

// ICU reports U_STRING_NOT_TERMINATED_WARNING when the result fills the buffer exactly. mapCase
// sizes its buffer without room for a terminator, so this is the usual answer for text that keeps
// its length and must count as success.
bool caseMappingSucceeded(UErrorCode status)
{
    return status == U_ZERO_ERROR || status == U_USING_DEFAULT_WARNING || status == U_STRING_NOT_TERMINATED_WARNING;
}

// u_strToTitle takes a break iterator that the upper and lower mappings don't have; this adapter
// gives it the CaseMapping signature. The null iterator makes ICU open one for the locale to find
// the words.
int32_t titleMapping(UChar *dest, int32_t capacity, const UChar *src, int32_t length, const char *locale,
                     UErrorCode *status)
{
    return u_strToTitle(dest, capacity, src, length, nullptr, locale, status);
}

// A property that is unset or holds something other than a symbol gives defaultValue, so callers
// need no type check.
SymbolID symbolIn(const __RenderPropertyList &style, SymbolID id, SymbolID defaultValue)
{
    PropertyValue value = style.getProperty(id);
    return value.isSymbol() ? static_cast<SymbolID>(value.getPayload()) : defaultValue;
}

// Code points of records first..last as UTF-16; false (and empty) when one does not convert.
bool toUTF16(const CharRecord *records, int32_t first, int32_t last, std::vector<UChar> &out)
{
    // Two units per character is the most UTF-16 needs, so the appends below don't reallocate. The
    // caller must pass last >= first.
    out.clear();
    out.reserve(static_cast<size_t>(last - first + 1) * 2);
    for (int32_t i = first; i <= last; ++i) {
        UChar units[2];
        int32_t length = 0;
        UErrorCode status = U_ZERO_ERROR;
        UChar32 c = records[i].codePoint;
        // Surrogate code points have no UTF-16 form of their own.
        if (c >= 0 && c <= 0x10FFFF && !U_IS_SURROGATE(c)) u_strFromUTF32(units, 2, &length, &c, 1, &status);
        // A rejected code point never reaches ICU and leaves length 0 with a good status, so the
        // length has to be tested as well. A pair fills units exactly, which is a warning and not
        // a failure.
        if (U_FAILURE(status) || length < 1) {
            out.clear();
            return false;
        }
        out.insert(out.end(), units, units + length);
    }
    return true;
}

// Appends to the map's records and leaves its offsets alone; mapCase fills those.
void appendUTF16(TransformMap &map, const UChar *text, int32_t length)
{
    map.records.reserve(map.records.size() + static_cast<size_t>(length) + 1);
    for (int32_t i = 0; i < length; ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // For example D83D DE00 gives 0x3D * 0x400 + 0x200 + 0x10000 = 0x1F600. A surrogate
            // without its partner skips this and becomes a record of its own.
            c = (c - 0xD800) * 0x400 + (text[i + 1] - 0xDC00u) + 0x10000;
            ++i;
        }
        CharRecord record;
        record.codePoint = static_cast<int32_t>(c);
        record.glyphIndex = 0;
        map.records.push_back(record);
    }
}

// Maps records first..last; with perCharacter, how many characters each gives alone is
// asked only of characters it accepts (the others count 1).
template <class Accept>
int32_t mapCase(CaseMapping mapping, const char *locale, const CharRecord *records, int32_t first, int32_t last,
                TransformMap &out, Accept accepts)
{
    std::vector<UChar> text;
    // An empty range or an unconvertible character returns before out is touched, so the caller's
    // map keeps its former content.
    if (last < first || !toUTF16(records, first, last, text)) return U_INVALID_CHAR_FOUND;
    int32_t n = static_cast<int32_t>(text.size());
    std::vector<UChar> mapped(static_cast<size_t>(n));
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = mapping(mapped.data(), n, text.data(), n, locale, &status);
    // On overflow ICU returns the length it needs, so the second call normally fits. The status
    // must be reset first, because ICU functions do nothing when handed a failure.
    while (status == U_BUFFER_OVERFLOW_ERROR) {
        mapped.resize(static_cast<size_t>(std::max(length, 1)));
        status = U_ZERO_ERROR;
        length = mapping(mapped.data(), static_cast<int32_t>(mapped.size()), text.data(), n, locale, &status);
    }
    if (!caseMappingSucceeded(status)) return status;
    // From here out is rewritten, while the loop below still reads records, so records must not
    // point into out.
    out.clear();
    out.start = first;
    out.end = last;
    out.count = last - first + 1;
    out.offsets.resize(static_cast<size_t>(out.count) + 1);
    // An unchanged UTF-16 length is taken as one result per character. Otherwise each accepted
    // character is mapped alone to count its results: upper-casing "Straße" turns 6 units into 7,
    // and the offsets become 0, 1, 2, 3, 4, 6, 7.
    if (length == n) {
        for (int32_t k = 0; k <= out.count; ++k) out.offsets[k] = static_cast<uint32_t>(k);
    } else {
        out.offsets[0] = 0;
        for (int32_t k = 0; k < out.count; ++k) {
            uint32_t produced = 1;
            if (accepts(first + k)) {
                std::vector<UChar> one;
                toUTF16(records, first + k, first + k, one);
                // A full case mapping gives at most three code points, so five units hold the
                // usual result with room for the terminator. Only then is the status free of the
                // not-terminated warning, which the test below treats as failure.
                UChar alone[5];
                UErrorCode each = U_ZERO_ERROR;
                int32_t units = mapping(alone, 5, one.data(), static_cast<int32_t>(one.size()), locale, &each);
                if (each != U_ZERO_ERROR && each != U_USING_DEFAULT_WARNING) {
                    out.clear();
                    return each;
                }
                produced = static_cast<uint32_t>(u_countChar32(alone, std::min(units, 5)));
            }
            // The offsets have one entry more than there are characters; the last one closes the
            // final character's span, so a span is always the difference of two neighbours.
            out.offsets[k + 1] = out.offsets[k] + produced;
        }
    }
    appendUTF16(out, mapped.data(), std::min(length, static_cast<int32_t>(mapped.size())));
    // This may be a warning, so callers judge it with caseMappingSucceeded and not by comparing
    // with zero.
    return status;
}

}  // namespace

// The run's own options win over its style's locale, and the default language serves when neither
// is set.
const LanguageOptions *languageOfRun(const TextRun &run)
{
    if (run.languageOptions) return run.languageOptions;
    const LanguageOptions *locale = run.style ? run.style->getLocale() : nullptr;
    return locale ? locale : LanguageOptions::getDefault();
}

// Copies the records, so later changes to the map don't reach the source. It needs last >= first,
// which it doesn't check.
bool TransformMap::assignIdentity(const CharRecord *source, int32_t first, int32_t last)
{
    clear();
    start = first;
    end = last;
    count = last - first + 1;
    offsets.resize(static_cast<size_t>(count) + 1);
    for (int32_t k = 0; k <= count; ++k) offsets[k] = static_cast<uint32_t>(k);
    records.assign(source + first, source + last + 1);
    return true;
}

// Every character is accepted, because upper and lower casing can lengthen any of them, not just
// those at a word's start.
int32_t applyCaseMapping(CaseMapping mapping, const char *locale, const CharRecord *records, int32_t first,
                         int32_t last, TransformMap &out)
{
    return mapCase(mapping, locale, records, first, last, out, [](int32_t) { return true; });
}

// Only word starts are measured alone. ICU would treat a character from inside a word as the start
// of one: "ß" alone becomes "Ss" and would count 2, though within its word it stays one character.
// The word-start flags must therefore be set before this runs.
int32_t toTitleCase(const char *locale, const CharRecord *records, int32_t first, int32_t last, TransformMap &out)
{
    return mapCase(titleMapping, locale, records, first, last, out,
                   [records](int32_t i) { return (records[i].flags & kCharWordStart) != 0; });
}

int32_t transformRunCase(TextLayout &layout, size_t r, SymbolID mode)
{
    if (r >= layout.runs().size()) return U_ILLEGAL_ARGUMENT_ERROR;
    const TextRun &run = layout.runs()[r];
    const LanguageOptions *language = languageOfRun(run);
    const char *locale = language && language->code ? language->code : "";
    TransformMap &map = layout.transformMap();
    const CharRecord *records = layout.chars().data();
    const int32_t first = run.firstChar, last = run.lastChar;
    // A negative last turns into a huge size_t and is refused here too. A last below first passes,
    // and mapCase refuses it.
    if (first < 0 || static_cast<size_t>(last) >= layout.chars().size()) return U_ILLEGAL_ARGUMENT_ERROR;
    if (mode == kSym_uppercase) return applyCaseMapping(u_strToUpper, locale, records, first, last, map);
    if (mode == kSym_lowercase) return applyCaseMapping(u_strToLower, locale, records, first, last, map);
    if (mode == kSym_titlecase) return toTitleCase(locale, records, first, last, map);
    return U_ILLEGAL_ARGUMENT_ERROR;
}

// Prefers the font's own features, which need just the mask and leave r and the text alone. Only a
// face that offers neither bit, or a run without a face, gets the synthetic form, which may split
// the run.
void applySmallCaps(TextLayout &layout, size_t &r, SymbolID glyphTransform)
{
    if (r >= layout.runs().size()) return;
    TextRun &run = layout.runs()[r];
    FontInstance *instance = run.getFontInstance();
    Font *face = instance ? instance->getFont() : nullptr;
    uint32_t offered = 0;
    if (face) {
        const ScriptOptions *script = ScriptOptions::find(run.scriptItem ? run.scriptItem->script : 0);
        offered = face->getFeatureSupport().featuresFor(script, languageOfRun(run));
    }
    // Bits are added only where offered has them, so the mask never asks for a small-capitals
    // feature the face lacks; bits set earlier stay.
    uint32_t mask = run.featureMask;
    if (glyphTransform == kSym_small_caps) {
        mask |= offered & kSmallCapsBit;
        if (run.style && symbolIn(*run.style, kSym_text_transform, kSym_none) == kSym_lowercase)
            mask |= offered & kCapsFromCapitalsBit;
    }
    if (offered & (kSmallCapsBit | kCapsFromCapitalsBit)) {
        run.featureMask = mask;
        return;
    }
    synthesizeSmallCaps(layout, r);
}

// Splits the run wherever lower case begins or ends and finishes only the first piece, whose index
// r holds on return. "Hello World" gives "H", "ello ", "W" and "orld", with r at "H". A lower-case
// first piece is upper-cased and scaled to 0.7; another keeps its size and text.
void synthesizeSmallCaps(TextLayout &layout, size_t &r)
{
    std::vector<TextRun> &runs = layout.runs();
    TransformMap &map = layout.transformMap();
    const int32_t f = runs[r].firstChar, l = runs[r].lastChar;
    if (f < 0 || l < f || static_cast<size_t>(l) >= layout.chars().size()) return;
    if (!map.isActive()) map.assignIdentity(layout.chars().data(), f, l);
    if (map.records.empty() || map.start > f || map.end < l) return;
    // Looks a character up through the map, so case is judged on the text after any transform. A
    // character with several results is judged by the first.
    auto shown = [&map](int32_t i) -> const CharRecord * {
        int32_t k = map.transformedIndex(i);
        return k >= 0 && static_cast<size_t>(k) < map.records.size() ? &map.records[k] : nullptr;
    };
    const CharRecord *head = shown(f);
    if (!head) return;
    bool lower = u_islower(head->codePoint);
    bool firstLower = lower;
    size_t position = r;
    size_t splits = 0;
    for (int32_t i = f + 1; i <= l; ++i) {
        const CharRecord *c = shown(i);
        // White space stays with the piece before it. Digits and punctuation aren't lower case, so
        // they end a lower-case piece as capitals do.
        if (!c || static_cast<bool>(u_islower(c->codePoint)) == lower || u_isUWhiteSpace(c->codePoint)) continue;
        lower = !lower;
        splitRunTo(layout, position, i, runs[position].lastChar);
        ++splits;
    }
    // Each split moved position one run on; taking the count back returns to the first piece.
    position -= splits;
    r = position;
    TextRun &piece = runs[r];
    const int32_t p = piece.lastChar;
    // One past the piece's last record, read before the map is cut, while its offsets still reach
    // beyond the piece.
    int32_t end = map.transformedIndex(p + 1);
    if (!firstLower) {
        map.records.resize(static_cast<size_t>(std::max(end, 0)));
        map.end = p;
        map.count = p - map.start + 1;
        map.offsets.resize(static_cast<size_t>(map.count) + 1);
        return;
    }
    if (piece.style) {
        // The pieces can share one style, so a shared one is replaced by a child before scaling;
        // otherwise the capitals would shrink too.
        if (piece.style.use_count() > 1) piece.style = piece.style->createChild();
        PropertyValue before = piece.style->getProperty(kSym_font_scale);
        PropertyValue scale = PropertyValue::setNumber(0.7f, kUnitNone);
        if (!(before == scale)) {
            piece.style->setProperty(kSym_font_scale, scale);
            piece.style->resetMetrics();
        }
    }
    const LanguageOptions *language = languageOfRun(piece);
    int32_t from = map.transformedIndex(f);
    TransformMap upper;
    if (from < 0 || end <= from ||
        !caseMappingSucceeded(static_cast<UErrorCode>(applyCaseMapping(
            u_strToUpper, language && language->code ? language->code : "", map.records.data(), from, end - 1, upper))))
        return;
    // The upper-cased records came from the map's records: the offsets of the paragraph's
    // characters go through both.
    TransformMap composed;
    composed.start = f;
    composed.end = p;
    composed.count = p - f + 1;
    composed.offsets.resize(static_cast<size_t>(composed.count) + 1);
    // upper's offsets count from record from, not from a paragraph character, hence the
    // subtraction. For "aß" under an identity map upper holds "ASS" with offsets 0, 1, 3, and
    // composed gets the same three for the two characters.
    for (int32_t k = 0; k <= composed.count; ++k)
        composed.offsets[k] = upper.offsets[static_cast<size_t>(map.transformedIndex(f + k) - from)];
    composed.records.swap(upper.records);
    map = std::move(composed);
}

}  // namespace quor
