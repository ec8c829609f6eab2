/*
 * Wraps Skia typefaces as fonts and answers the engine's platform questions through fontconfig. An
 * entry becomes a font from a platform name, a file or a stream, and that font then serves glyphs,
 * tables and scaled instances from its shared typeface. For a character the current family lacks,
 * fontconfig's sorted fonts suggest a family, and the font services turn it into a face and a
 * glyph. The sorted lists are cached under one process-wide mutex until the font set changes; the
 * font lock must never be requested while that mutex is held.
 */
#include "render/font/SkiaFont.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "SimpleIStream.h"
#include "render/font/FontSystem.h"
#include "render/font/SkiaFontInstance.h"
#include "render/property/RenderPropertyList.h"
#include "render/text/LanguageOptions.h"

using namespace quorsdk;

namespace quor {

namespace {

// Every fontconfig query of the engine runs under it; the font lock, when held, is taken
// first.
std::recursive_mutex &fontconfigMutex()
{
    // Created on first use, which C++ makes thread-safe, and recursive so that a thread already
    // holding it may enter again.
    static std::recursive_mutex mutex;
    return mutex;
}

// Folds ASCII letters only; other bytes, such as those of UTF-8 names, must be identical.
bool equalsIgnoringCase(const char *a, const char *b)
{
    for (; *a && *b; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    // Both texts must end together, so "sans" does not equal "sans-serif".
    return *a == *b;
}

// The stream's bytes from its start, at most kMaxStreamBytes, in memory that is allocated
// without throwing; empty when the stream cannot be read or delivers nothing.
std::shared_ptr<gfx::Typeface> typefaceFromStream(__ISimpleIStream &stream)
{
    if (!stream.isValid()) return nullptr;
    int64_t size = stream.getSize();
    // The size is checked before it is allocated, and the limit also has to fit an int for the
    // cast in the read below.
    if (size <= 0 || size > SkiaFontEngine::kMaxStreamBytes || !stream.seek(0)) return nullptr;
    std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[size_t(size)]);
    if (!bytes) return nullptr;
    int64_t total = 0;
    // A read may deliver less than asked, so it repeats until the size is reached or the stream
    // stops. If 100 bytes are announced and 80 arrive, the typeface is made from those 80.
    while (total < size) {
        int got = stream.read(bytes.get() + total, int(size - total));
        if (got <= 0) break;
        total += got;
    }
    if (total <= 0) return nullptr;
    return gfx::Typeface::makeFromData(std::move(bytes), size_t(total));
}

}  // namespace

// The glyph count reads the member, because the parameter has been moved from by then; m_typeface
// must therefore be declared before m_glyphCount. The shaping face is created in the body, once
// both are set.
SkiaFont::SkiaFont(std::shared_ptr<gfx::Typeface> typeface, bool createdByName)
    : m_typeface(std::move(typeface)), m_glyphCount(m_typeface ? m_typeface->glyphCount() : 0),
      m_createdByName(createdByName)
{
    createShapingFace();
}

SkiaFont::~SkiaFont() = default;

// Fonts are equal when they share one typeface object, whatever family or style they were
// registered under. A font of another class gives a null cast and so false.
bool SkiaFont::equals(const Font &other) const
{
    const SkiaFont *skia = dynamic_cast<const SkiaFont *>(&other);
    return skia && skia->m_typeface == m_typeface;
}

uint32_t SkiaFont::getGlyphIndex(uint32_t codePoint) const
{
    return m_typeface ? m_typeface->charToGlyph(codePoint) : 0;
}

int32_t SkiaFont::getUnitsPerEm() const { return m_typeface ? m_typeface->unitsPerEm() : 0; }

// Slant and embolden are synthesized only for faces from a file or stream, as createFont already
// passes bold and italic when it asks by name. A weight delta of exactly 100 does not embolden.
// Stretch applies to both kinds: 75 percent gives an xScale of 0.75. Null when memory runs out.
FontInstance *SkiaFont::createInstance(float size, SymbolID baselineStyle, const FontSynthesis &synthesis)
{
    gfx::ScalerRec rec;
    rec.size = size;
    if (synthesis.syntheticSlant && !m_createdByName) rec.xSkew = -0.15f;
    if (synthesis.weightDelta > 100 && !m_createdByName) rec.embolden = true;
    if (synthesis.stretchPercent != 100) rec.xScale = float(synthesis.stretchPercent / 100.0);
    return new (std::nothrow) SkiaFontInstance(this, rec, m_typeface, baselineStyle);
}

void SkiaFont::loadFontTableList()
{
    int count = m_typeface ? m_typeface->countTables() : 0;
    if (count <= 0) return;
    std::unique_ptr<uint32_t[]> tags(new (std::nothrow) uint32_t[size_t(count)]);
    if (!tags) return;
    // The number of tags actually delivered replaces the announced one, so that no entry is built
    // from an unfilled tag.
    count = m_typeface->getTableTags(tags.get());
    if (count <= 0) return;
    std::unique_ptr<TableEntry[]> entries(new (std::nothrow) TableEntry[size_t(count)]);
    if (!entries) return;
    for (int i = 0; i < count; ++i) entries[i].tag = tags[i];
    setTableList(std::move(entries), uint32_t(count));
}

void *SkiaFont::loadFontTable(uint32_t tag, uint32_t &length)
{
    size_t size = m_typeface ? m_typeface->getTableSize(tag) : 0;
    length = uint32_t(size);
    // The length is 32 bits wide: a table of 4 GB would be cut to 0, so larger sizes count as no
    // table.
    if (size == 0 || size > 0xFFFFFFFFu) {
        length = 0;
        return nullptr;
    }
    void *block = std::malloc(size);
    if (!block) return nullptr;
    // A partial read is a failure, so a caller never gets a block with an unfilled tail. The block
    // comes from malloc and has to be released with free.
    if (m_typeface->getTableData(tag, 0, size, block) != size) {
        std::free(block);
        length = 0;
        return nullptr;
    }
    return block;
}

// Only italic asks for an italic face; oblique does not. The bold test compares symbol ids, so it
// relies on the weights from semi-bold to ultra-heavy being numbered in one run.
TypefaceStyle typefaceStyleOf(const FontStyle &style)
{
    TypefaceStyle out;
    out.italic = style.style == kSym_italic;
    out.bold = style.weight >= kSym_semi_bold && style.weight <= kSym_ultra_heavy;
    return out;
}

FontEngine *createSkiaFontEngine() { return new (std::nothrow) SkiaFontEngine; }

// Tries one source only: the platform name, which system entries keep in path, else the file, else
// the stream. When that source yields no typeface, entry.font stays as it was, and no other source
// is tried.
void SkiaFontEngine::createFont(__FontEntry &entry, std::string familyName)
{
    (void)familyName;
    std::shared_ptr<gfx::Typeface> typeface;
    bool byName = false;
    if (entry.systemFlag) {
        TypefaceStyle style = typefaceStyleOf(entry.style);
        typeface = gfx::Typeface::makeFromName(entry.path.c_str(), style.bold, style.italic);
        byName = true;
    } else if (!entry.path.empty()) {
        typeface = gfx::Typeface::makeFromFile(entry.path.c_str());
    } else if (entry.stream) {
        typeface = typefaceFromStream(*entry.stream);
    }
    if (!typeface) return;
    FontPtr font(new (std::nothrow) SkiaFont(std::move(typeface), byName));
    if (font) entry.font = std::move(font);
}

// Fontconfig answers nearly every request with its nearest font, so a match alone proves nothing.
// The family counts as available only when the matched font bears the wanted name or the request
// is a generic name.
bool SkiaFontEngine::isSystemFamilyAvailable(const char *family)
{
    if (!family) return false;
    std::lock_guard<std::recursive_mutex> lock(fontconfigMutex());
    FcPattern *pattern = FcPatternCreate();
    if (!pattern) return false;
    bool available = false;
    if (FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family)) &&
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern)) {
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern *match = FcFontMatch(nullptr, pattern, &result);
        if (match) {
            FcChar8 *requested = nullptr, *matched = nullptr;
            const char *wanted = family;
            // The configuration's rules may have put another family in front of the requested one.
            // The name now first in the pattern is compared, so a family that is aliased to an
            // installed one is available.
            if (FcPatternGetString(pattern, FC_FAMILY, 0, &requested) == FcResultMatch && requested)
                wanted = reinterpret_cast<const char *>(requested);
            if (FcPatternGetString(match, FC_FAMILY, 0, &matched) == FcResultMatch && matched &&
                equalsIgnoringCase(reinterpret_cast<const char *>(matched), wanted))
                available = true;
            // Generic names resolve to a concrete family whose name differs, so the comparison
            // above would reject them; with them, any match will do.
            for (const char *generic : {"serif", "sans", "sans-serif", "monospace"})
                if (equalsIgnoringCase(family, generic)) available = true;
            // The compared names point into the two patterns, which are therefore destroyed only
            // after the comparisons.
            FcPatternDestroy(match);
        }
    }
    FcPatternDestroy(pattern);
    return available;
}

// Symbols without a case, including an unset style, become roman.
int32_t fontconfigSlant(SymbolID style)
{
    switch (style) {
    case kSym_oblique: return FC_SLANT_OBLIQUE;
    case kSym_italic: return FC_SLANT_ITALIC;
    default: return FC_SLANT_ROMAN;
    }
}

// Weights without a case become regular.
int32_t fontconfigWeight(SymbolID weight)
{
    switch (weight) {
    case kSym_thin: return FC_WEIGHT_THIN;
    case kSym_ultra_light: return FC_WEIGHT_EXTRALIGHT;
    case kSym_light: return FC_WEIGHT_LIGHT;
    case kSym_medium: return FC_WEIGHT_MEDIUM;
    case kSym_semi_bold: return FC_WEIGHT_DEMIBOLD;
    case kSym_bold: return FC_WEIGHT_BOLD;
    case kSym_ultra_bold: return FC_WEIGHT_EXTRABOLD;
    case kSym_heavy: return FC_WEIGHT_BLACK;
    case kSym_ultra_heavy: return FC_WEIGHT_EXTRABLACK;
    default: return FC_WEIGHT_REGULAR;
    }
}

// Only these four widths are told apart; any other value becomes normal.
int32_t fontconfigWidth(SymbolID stretch)
{
    switch (stretch) {
    case kSym_condensed: return FC_WIDTH_CONDENSED;
    case kSym_semi_condensed: return FC_WIDTH_SEMICONDENSED;
    case kSym_semi_expanded: return FC_WIDTH_SEMIEXPANDED;
    case kSym_expanded: return FC_WIDTH_EXPANDED;
    default: return FC_WIDTH_NORMAL;
    }
}

// A fallback list: fontconfig's fonts for a family, style and language, best first, with
// their character sets.
struct SkiaFontEngine::FallbackList {
    // Takes over the set, which may be null when fontconfig gave none.
    explicit FallbackList(FcFontSet *sorted) : fonts(sorted) {}
    ~FallbackList()
    {
        if (fonts) FcFontSetDestroy(fonts);
    }
    // A copy would destroy the same set twice.
    FallbackList(const FallbackList &) = delete;
    FallbackList &operator=(const FallbackList &) = delete;

    // The family of the first font that has the character, else that of the first font
    // (fontconfig's best match); empty without fonts.
    std::string familyFor(char32_t codePoint) const
    {
        const char *best = nullptr;
        for (int i = 0; fonts && i < fonts->nfont; ++i) {
            FcChar8 *name = nullptr;
            // The answer is a family name, so a font without one is of no use and is skipped.
            if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &name) != FcResultMatch || !name) continue;
            if (!best) best = reinterpret_cast<const char *>(name);
            FcCharSet *characters = nullptr;
            if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &characters) == FcResultMatch && characters &&
                FcCharSetHasChar(characters, FcChar32(codePoint)))
                return reinterpret_cast<const char *>(name);
        }
        // This family may lack the character too; the caller finds out when it asks the face for
        // the glyph.
        return best ? best : std::string();
    }

    FcFontSet *fonts;
};

namespace {

// Lists of this many families, styles and languages at most are kept.
constexpr size_t kMaxFallbackLists = 64;

}  // namespace

SkiaFontEngine::SkiaFontEngine() {}

SkiaFontEngine::~SkiaFontEngine()
{
    // Cleared here rather than by the member's own destruction, which would run after the lock is
    // released.
    std::lock_guard<std::recursive_mutex> lock(fontconfigMutex());
    m_fallbackLists.clear();
}

// Kept lists were sorted from the earlier fonts, so they are dropped and the next query sorts
// anew.
void SkiaFontEngine::fontSetChanged()
{
    std::lock_guard<std::recursive_mutex> lock(fontconfigMutex());
    m_fallbackLists.clear();
}

// The caller must hold the fontconfig mutex and be done with the returned list before releasing
// it, since another query or fontSetChanged may destroy the list.
const SkiaFontEngine::FallbackList &SkiaFontEngine::fallbackList(const std::string &family, const FontStyle &style,
                                                                 const char *language)
{
    const int32_t slant = fontconfigSlant(style.style), weight = fontconfigWeight(style.weight),
                  width = fontconfigWidth(style.stretch);
    // The key uses the mapped values, so styles that fontconfig would treat alike share one list.
    // Line breaks keep family, numbers and language apart.
    std::string key = family + '\n' + std::to_string(slant) + ' ' + std::to_string(weight) + ' ' +
                      std::to_string(width) + '\n' + language;
    auto found = m_fallbackLists.find(key);
    if (found != m_fallbackLists.end()) return *found->second;
    // A full cache is emptied whole, and before the new list goes in, so the returned reference
    // stays valid.
    if (m_fallbackLists.size() >= kMaxFallbackLists) m_fallbackLists.clear();

    // If no pattern can be made, the set stays null and an empty list is cached, which gives no
    // family until the cache is cleared.
    FcFontSet *sorted = nullptr;
    if (FcPattern *pattern = FcPatternCreate()) {
        if (!family.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.c_str()));
        FcPatternAddInteger(pattern, FC_SLANT, slant);
        FcPatternAddInteger(pattern, FC_WEIGHT, weight);
        FcPatternAddInteger(pattern, FC_WIDTH, width);
        if (FcLangSet *languages = FcLangSetCreate()) {
            if (*language) FcLangSetAdd(languages, reinterpret_cast<const FcChar8 *>(language));
            // The pattern keeps its own copy of the language set, so ours is destroyed right
            // after.
            FcPatternAddLangSet(pattern, FC_LANG, languages);
            FcLangSetDestroy(languages);
        }
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        // Fontconfig expects the configuration's rules first and its defaults second, both before
        // the sort.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        // Trimmed: a font that adds no character to those before it is never the first
        // to have one.
        FcResult result = FcResultNoMatch;
        sorted = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
        // Counts the sorts really made; answers from the cache do not reach this line.
        m_fallbackSorts.fetch_add(1);
        FcPatternDestroy(pattern);
    }
    std::unique_ptr<FallbackList> &list = m_fallbackLists[key];
    list.reset(new FallbackList(sorted));
    return *list;
}

// The result is always true, so success shows in the outputs: outGlyph is 0 when nothing draws the
// character, and outFamily keeps its old value when no face was found.
bool SkiaFontEngine::findSystemFallbackFamily(char32_t codePoint, const LanguageOptions *language,
                                              const ScriptOptions *, int32_t family, __RenderPropertyList *node,
                                              int32_t &outFamily, int32_t &outGlyph)
{
    outGlyph = 0;
    FontStyle style;
    readFontStyle(node, &style);
    // The font system is asked outside the fontconfig lock: its own lock comes first.
    std::string current;
    // -1 stands for no current family; the list is then sorted by style and language alone.
    if (family != -1) {
        const char *name = services().fonts->getFamilyName(family);
        if (name) current = name;
    }
    std::string found;
    {
        std::lock_guard<std::recursive_mutex> lock(fontconfigMutex());
        // The family is copied out as a string, so nothing refers to the cached list once the lock
        // is released.
        found = fallbackList(current, style, language && language->code ? language->code : "").familyFor(codePoint);
    }
    if (found.empty()) return true;
    if (Font *font = services().fonts->getFont(style, found.c_str(), node, false)) {
        // The id is looked up after the face, because matching may first have to add the platform
        // family. The glyph comes from the face itself, not from fontconfig's character set.
        outFamily = services().fonts->findFamilyId(found.c_str());
        outGlyph = int32_t(font->getGlyphIndex(codePoint));
    }
    return true;
}

}  // namespace quor
