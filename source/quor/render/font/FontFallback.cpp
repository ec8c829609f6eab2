// Fallback families by language and script, and per character through the engine.
#include <unicode/uscript.h>

#include "render/font/FontRegistryState.h"
#include "render/property/RenderPropertyList.h"
#include "render/text/LanguageOptions.h"

using namespace quorsdk;

namespace quor {

using namespace font_registry;

namespace {

// Together these two name the default list, and each stands in when a caller gives no language or
// no script.
constexpr int32_t kEnglish = 5;
constexpr int32_t kLatin = 34;

// Packs the script into the high 16 bits and the language into the low 16, so language 5 with
// script 34 gives 34 * 65536 + 5 = 2228229. The mask keeps a negative language id from overwriting
// the script bits.
uint32_t fallbackKey(int32_t language, int32_t script)
{
    return uint32_t(script) << 16 | (uint32_t(language) & 0xFFFF);
}

// The list for the language and script: its own, the English one of the script, the Latin
// one of the language, else the default list. Null when there is none at all.
const FallbackEntry *chooseFallback(int32_t language, int32_t script)
{
    // The result points into the registry, so it may be used only while the font lock is held.
    Registry &r = *g_registry;
    // English with Latin goes straight to the default list, which setFallbackFonts keeps as that
    // pair's entry and which outlives clearFallbackFonts.
    if (language != kEnglish || script != kLatin) {
        const uint32_t keys[] = {fallbackKey(language, script), fallbackKey(kEnglish, script),
                                 fallbackKey(language, kLatin)};
        // For language 7 and script 12 the order is (7, 12), (5, 12), (7, 34). The first entry
        // found wins even when its family list is empty.
        for (uint32_t key : keys) {
            auto found = r.fallbacks.find(key);
            if (found != r.fallbacks.end()) return found->second.get();
        }
    }
    return r.defaultFallback.get();
}

int32_t languageIdOf(const LanguageOptions *language) { return language ? language->languageId : kEnglish; }
int32_t scriptIndexOf(const ScriptOptions *script) { return script ? script->scriptIndex : kLatin; }

// The family id of the node's current font; -1 without one.
int32_t currentFamily(__RenderPropertyList &node)
{
    FontInstance *instance = node.getFontInstance();
    const Font *font = instance ? instance->getFont() : nullptr;
    return font ? findId(font->familyName) : -1;
}

// Remembered misses beyond this many are forgotten at once.
constexpr size_t kMaxUncovered = 1 << 16;

}  // namespace

namespace font_registry {

void fontSetChanged()
{
    Registry &r = *g_registry;
    // Makes a getFallbackGlyph call that is now waiting on the engine see that its answer is out
    // of date and not store it.
    ++r.fallbackGeneration;
    // A new font may draw a character that had no glyph before, so remembered misses no longer
    // hold.
    r.uncovered.clear();
    if (r.engine) r.engine->fontSetChanged();
}

}  // namespace font_registry

void FontSystem::initFallbacks()
{
    g_registry->fallbacks.clear();
    g_registry->glyphCache.clear();
    g_registry->uncovered.clear();
}

void FontSystem::shutdownFallbacks()
{
    // This leaves the default list in place, so it has to be reset separately below.
    clearFallbackFonts();
    g_registry->defaultFallback.reset();
    g_registry->glyphCache.clear();
    g_registry->uncovered.clear();
}

int32_t FontSystem::setLanguageFallbackFonts(const char *locale, const char *script, const char *const *families,
                                             int32_t count)
{
    // setFallbackFonts takes the same lock again on this thread, so the lock must allow nested
    // holds.
    std::lock_guard<FontLock> hold(lock());
    int32_t language = locale ? LanguageOptions::find(locale)->languageId : kEnglish;
    // Stays Latin when no script is given, or when ICU finds no code or reports an error.
    int32_t scriptIndex = kLatin;
    if (script) {
        UScriptCode code = USCRIPT_INVALID_CODE;
        UErrorCode status = U_ZERO_ERROR;
        if (uscript_getCode(script, &code, 1, &status) >= 1 && U_SUCCESS(status))
            scriptIndex = ScriptOptions::find(code)->scriptIndex;
    }
    return setFallbackFonts(language, scriptIndex, families, count);
}

int32_t FontSystem::setFallbackFonts(int32_t language, int32_t script, const char *const *families, int32_t count)
{
    std::lock_guard<FontLock> hold(lock());
    if (!g_registry || !families || count <= 0) return 1017;
    Registry &r = *g_registry;
    std::shared_ptr<FallbackEntry> &entry = r.fallbacks[fallbackKey(language, script)];
    // An existing entry is emptied and refilled in place. For English and Latin the default list
    // is the same shared object, so it changes along with the map's entry.
    if (entry)
        entry->families.clear();
    else
        entry = std::make_shared<FallbackEntry>(FallbackEntry{script, language, {}});
    // Families whose id comes back as 0 are skipped; the others keep the caller's order, which is
    // the order of preference in the look-ups.
    for (int32_t i = 0; i < count; ++i)
        if (int32_t id = findGlobalFamilyId(families[i])) entry->families.push_back(id);
    // The default shares ownership of the entry, which is how it survives when clearFallbackFonts
    // empties the map.
    if (language == kEnglish && script == kLatin) r.defaultFallback = entry;
    // Cached glyphs and misses were worked out from the old lists.
    clearGlyphFallbackCache();
    // When no family was recognised the call reports 1017, yet the entry remains with an empty
    // list.
    return entry->families.empty() ? 1017 : 1001;
}

void FontSystem::clearFallbackFonts()
{
    std::lock_guard<FontLock> hold(lock());
    if (!g_registry) return;
    clearGlyphFallbackCache();
    // The default list stays.
    g_registry->fallbacks.clear();
}

void FontSystem::clearGlyphFallbackCache()
{
    std::lock_guard<FontLock> hold(lock());
    if (!g_registry) return;
    // Clearing the maps alone would not be enough: a look-up running outside the lock could put an
    // answer from the old lists back.
    ++g_registry->fallbackGeneration;
    g_registry->glyphCache.clear();
    g_registry->uncovered.clear();
}

const char *FontSystem::getFallbackFamily(__RenderPropertyList &node, const LanguageOptions *language,
                                          const ScriptOptions *script)
{
    std::lock_guard<FontLock> hold(lock());
    if (!g_registry) return nullptr;
    FontStyle style;
    readFontStyle(&node, &style);
    int32_t family = currentFamily(node);
    int32_t id = 0;
    // The engine is asked first and its choice is taken as it stands. Only when it makes none are
    // the lists searched, for the first family with a face for the node's style.
    if (!g_registry->engine->findFallbackFamily(language, script, family, &node, id)) {
        // Discards anything the engine may have written before it declined; 0 then stands for no
        // family found.
        id = 0;
        if (const FallbackEntry *entry = chooseFallback(languageIdOf(language), scriptIndexOf(script))) {
            for (int32_t candidate : entry->families) {
                if (findGlobalFace(style, candidate)) {
                    id = candidate;
                    break;
                }
            }
        }
    }
    return getFamilyName(id);
}

int32_t FontSystem::getFallbackGlyph(char32_t codePoint, const LanguageOptions *language,
                                     const ScriptOptions *script, __RenderPropertyList &node, const char **family)
{
    if (family) *family = nullptr;
    // A shared reference keeps the engine alive through the unlocked call, even if the registry
    // lets go of it meanwhile.
    std::shared_ptr<FontEngine> engine;
    FontStyle style;
    GlyphKey key{};
    int32_t asking = -1;
    uint64_t generation = 0;
    {
        std::lock_guard<FontLock> hold(lock());
        if (!g_registry) return 0;
        Registry &r = *g_registry;
        readFontStyle(&node, &style);
        asking = currentFamily(node);
        // The current family is not part of the key but is stored with the answer. Two nodes that
        // differ only in current family therefore share one slot, and the later answer replaces
        // the earlier one.
        key = GlyphKey{uint32_t(codePoint), languageIdOf(language), scriptIndexOf(script),
                       style.style,         style.weight,           style.stretch};
        auto hit = r.glyphCache.find(key);
        // The engine's answer can depend on the current family, so an entry made for another
        // family does not count as a hit.
        if (hit != r.glyphCache.end() && hit->second.asking == asking) {
            if (family) *family = getFamilyName(hit->second.family);
            return hit->second.glyph;
        }
        auto miss = r.uncovered.find(key);
        if (miss != r.uncovered.end() && miss->second == asking) return 0;
        engine = r.engine;
        // Read under the same hold as the caches, so that any later change to fonts or lists shows
        // up as a different number.
        generation = r.fallbackGeneration;
    }
    // The engine's platform queries run without the font lock: layout on other threads
    // goes on meanwhile.
    int32_t id = 0, glyph = 0;
    const bool answered =
        engine && engine->findSystemFallbackFamily(codePoint, language, script, asking, &node, id, glyph);
    std::lock_guard<FontLock> hold(lock());
    // The registry may have been shut down while the lock was free, so it is checked and fetched
    // again.
    if (!g_registry) return 0;
    Registry &r = *g_registry;
    // An engine that answered with glyph 0 has said that nothing draws the character, so the lists
    // are searched only when it gave no answer.
    if (!answered) {
        glyph = 0;
        if (const FallbackEntry *entry = chooseFallback(key.language, key.script)) {
            for (int32_t candidate : entry->families) {
                // A family must have a face for the style and a glyph for the character; otherwise
                // the next one in the list is tried.
                Font *font = findGlobalFace(style, candidate);
                uint32_t found = font ? font->getGlyphIndex(codePoint) : 0;
                if (found) {
                    id = candidate;
                    glyph = int32_t(found);
                    break;
                }
            }
        }
    }
    // An answer from before a change of the fonts or lists is given, not kept.
    const bool current = r.fallbackGeneration == generation;
    if (glyph == 0) {
        // If the generation was 4 before the engine call and is 5 now, the miss is returned but
        // not remembered.
        if (current) {
            // At 65536 entries the whole set is dropped and filling starts again with this one,
            // which bounds the memory without tracking age.
            if (r.uncovered.size() >= kMaxUncovered) r.uncovered.clear();
            r.uncovered[key] = asking;
        }
        return 0;
    }
    if (family) *family = getFamilyName(id);
    // The family and the glyph are stored together, because a glyph index has meaning only within
    // its own font.
    if (current) r.glyphCache[key] = GlyphAnswer{id, asking, glyph};
    return glyph;
}

}  // namespace quor
