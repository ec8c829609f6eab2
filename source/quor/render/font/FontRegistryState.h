// The font system's state and the helpers its parts share. Private to the font system;
// everything here runs under the font lock.
#ifndef QUOR_RENDER_FONT_FONTREGISTRYSTATE_H
#define QUOR_RENDER_FONT_FONTREGISTRYSTATE_H

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "StringTable.h"
#include "render/font/FontSystem.h"

namespace quor {
namespace font_registry {

inline bool sameStyle(const FontStyle &a, const FontStyle &b)
{
    return a.style == b.style && a.weight == b.weight && a.stretch == b.stretch;
}

inline size_t mix(size_t seed, uint32_t value) { return seed ^ (value + 0x9e3779b9u + (seed << 6) + (seed >> 2)); }

// A request: the style words with a family or family-list id.
struct StyleKey {
    int32_t style, weight, stretch, id;
    bool operator==(const StyleKey &o) const
    {
        return style == o.style && weight == o.weight && stretch == o.stretch && id == o.id;
    }
};
struct StyleKeyHash {
    size_t operator()(const StyleKey &k) const
    {
        return mix(mix(mix(mix(0, uint32_t(k.id)), uint32_t(k.style)), uint32_t(k.weight)), uint32_t(k.stretch));
    }
};

// A global face: its style words, path id and system flag.
struct GlobalKey {
    int32_t style, weight, stretch, pathId;
    uint8_t system;
    bool operator==(const GlobalKey &o) const
    {
        return style == o.style && weight == o.weight && stretch == o.stretch && pathId == o.pathId &&
               system == o.system;
    }
};
struct GlobalKeyHash {
    size_t operator()(const GlobalKey &k) const
    {
        return mix(StyleKeyHash()(StyleKey{k.style, k.weight, k.stretch, k.pathId}), k.system);
    }
};

struct FallbackEntry {
    int32_t script;
    int32_t language;
    std::vector<int32_t> families;
};

struct GlyphKey {
    uint32_t codePoint;
    int32_t language, script, style, weight, stretch;
    bool operator==(const GlyphKey &o) const
    {
        return codePoint == o.codePoint && language == o.language && script == o.script && style == o.style &&
               weight == o.weight && stretch == o.stretch;
    }
};
struct GlyphKeyHash {
    size_t operator()(const GlyphKey &k) const
    {
        return mix(mix(StyleKeyHash()(StyleKey{k.style, k.weight, k.stretch, int32_t(k.codePoint)}),
                       uint32_t(k.language)),
                   uint32_t(k.script));
    }
};
// The fallback family, the family of the font that asked, the glyph.
struct GlyphAnswer {
    int32_t family, asking, glyph;
};

typedef std::unordered_map<StyleKey, __FontEntry *, StyleKeyHash> LookupCache;

struct Registry {
    // Shared with a fallback query that runs outside the font lock.
    std::shared_ptr<FontEngine> engine;
    // One reference each.
    quorsdk::StringTable *families = nullptr;
    quorsdk::StringTable *paths = nullptr;
    // Family id to its faces, in the order they were bound.
    std::multimap<int32_t, __FontEntry *> index;
    std::unordered_map<GlobalKey, __FontEntry *, GlobalKeyHash> globalFonts;
    std::vector<std::pair<const void *, std::unique_ptr<LookupCache>>> ownerCaches;
    LookupCache globalLookup;
    int32_t defaultFamily = 0;
    // One reference of its own.
    Font *defaultFont = nullptr;
    FontStyle defaultKey{quorsdk::kSym_null, quorsdk::kSym_null, quorsdk::kSym_null};

    std::unordered_map<uint32_t, std::shared_ptr<FallbackEntry>> fallbacks;
    std::shared_ptr<FallbackEntry> defaultFallback;
    std::unordered_map<GlyphKey, GlyphAnswer, GlyphKeyHash> glyphCache;
    // Characters nothing had, with the family of the font that asked; kept until the
    // registered fonts or the lists change.
    std::unordered_map<GlyphKey, int32_t, GlyphKeyHash> uncovered;
    // Counts the changes of the registered fonts and of the lists.
    uint64_t fallbackGeneration = 0;
};

extern Registry *g_registry;

// Lowercased (ASCII letters), at most limit bytes.
std::string normalise(const char *name, size_t limit);
// The family table's id of the text as it is, without adding it (0: none), and with.
int32_t findId(const std::string &text);
int32_t internId(const std::string &text);
// A family list split at commas, empty pieces dropped, the others trimmed.
std::vector<std::string> splitFamilies(const std::string &list);
// No cache, binding or default-font cache refers to the entries afterwards.
void forgetEntries(const std::set<const __FontEntry *> &gone);
void destroyEntry(__FontEntry *entry);
// Faces were registered or removed: characters found in none are searched again, and the
// engine makes its fallback lists again.
void fontSetChanged();
void releaseDefaultFont();

}  // namespace font_registry
}  // namespace quor

#endif
