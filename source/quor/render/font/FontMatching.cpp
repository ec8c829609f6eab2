// Choosing a face for a family list and a style, the default family's nearest face, and a
// node's font.
#include <cstdlib>
#include <utility>

#include "PropertyList.h"
#include "interface/Log.h"
#include "render/font/FontRegistryState.h"
#include "render/property/RenderPropertyList.h"

using namespace quorsdk;

namespace quor {

using namespace font_registry;

namespace {

constexpr int32_t kUnusable = 100000;

// Weight symbols in ascending value.
const SymbolID kWeights[] = {kSym_thin,   kSym_ultra_light, kSym_light, kSym_book,       kSym_normal,     kSym_medium,
                             kSym_semi_bold, kSym_bold,     kSym_ultra_bold, kSym_heavy, kSym_ultra_heavy};

bool isSlanted(SymbolID style) { return style == kSym_italic || style == kSym_oblique; }

// The face nearest the style among the bindings of one family id: the first of the lowest
// score; the end of the range when there are none.
std::multimap<int32_t, __FontEntry *>::iterator choose(int32_t id, const FontStyle &style, const void *owner,
                                                     int32_t &score)
{
    // Equal keys keep the order in which they were bound, so the strict comparison below leaves a
    // tie with the face bound first. For a family without bindings, the end of the empty range may
    // be another family's binding, so callers must check the score before they use the iterator.
    auto range = g_registry->index.equal_range(id);
    auto best = range.first;
    score = kUnusable;
    if (best == range.second) return best;
    score = FontSystem::matchScore(*best->second, style, owner);
    for (auto it = std::next(best); score > 0 && it != range.second; ++it) {
        int32_t next = FontSystem::matchScore(*it->second, style, owner);
        if (next < score) {
            score = next;
            best = it;
        }
    }
    return best;
}

// The entry's font, made when it has none or an invalid one; false when it still has none.
bool ensureFont(__FontEntry &entry, int32_t familyId)
{
    if (!entry.font || !entry.font->isValid()) {
        const char *name = g_registry->families->getText(familyId, nullptr);
        FontSystem::loadFont(entry, name ? name : "");
    }
    return entry.font != nullptr;
}

// The word is matched as a plain, case-sensitive run of characters, also inside a longer name.
// With "serif" as the substitution, "arial,default" becomes "arial,serif". The search continues
// behind the word in the original text, so a substitution that itself contains the word is not
// replaced again.
std::string replaceDefault(const std::string &list, const std::string &substitution)
{
    static const std::string word = "default";
    std::string out;
    size_t from = 0;
    for (size_t at; (at = list.find(word, from)) != std::string::npos; from = at + word.size())
        out.append(list, from, at - from).append(substitution);
    return out.append(list, from, std::string::npos);
}

const char *stringOf(const __RenderPropertyList &node, SymbolID id)
{
    PropertyValue value = node.getProperty(id);
    return value.isString() ? value.getCString(node.getStringTable()) : nullptr;
}

// A symbol as it is; a number in range through the conversion, else normal. Unset: false.
bool readStyleWord(const __RenderPropertyList &node, SymbolID id, int32_t low, int32_t high,
                   SymbolID (*convert)(int32_t), SymbolID &out)
{
    PropertyValue value = node.getProperty(id);
    // The caller's word stays as it was, so a style filled in beforehand keeps its value where the
    // node sets nothing.
    if (value.isUnset()) return false;
    if (value.isSymbol()) {
        out = SymbolID(value.getPayload());
        return true;
    }
    int32_t number = value.getInt();
    out = number >= low && number <= high ? convert(number) : kSym_normal;
    return true;
}

// A stretch number travels inside the SymbolID unconverted: 75 becomes SymbolID(75).
SymbolID keepNumber(int32_t number) { return SymbolID(number); }

}  // namespace

bool readFontStyle(const __RenderPropertyList *node, FontStyle *style)
{
    if (!node || !style) return false;
    readStyleWord(*node, kSym_font_weight, 100, 1000, &FontSystem::weightFromNumber, style->weight);
    PropertyValue slant = node->getProperty(kSym_font_style);
    if (!slant.isUnset()) style->style = SymbolID(slant.getPayload());
    readStyleWord(*node, kSym_font_stretch, 10, 200, &keepNumber, style->stretch);
    return true;
}

// The family comes from the parent because the node's own list is the one with the word to be
// replaced. Without a parent, or when the parent has no family string, the answer is serif.
std::string substitutionFamilyOf(const __RenderPropertyList *node)
{
    const char *inherited = node && node->getParent() ? stringOf(*node->getParent(), kSym_font_family) : nullptr;
    return inherited ? inherited : "serif";
}

// The pointer serves as an identity for the owner caches and for matchScore. It is never null,
// which matters because findFontFace finds nothing for a null owner.
const void *fontOwnerOf(const __RenderPropertyList *node)
{
    // Nodes without a book share one owner.
    static const char shared = 0;
    const __PropertyList *list = node ? node->getPropertyList().get() : nullptr;
    if (list && list->owner) return list->owner;
    return &shared;
}

Font *getContainerFont(const __RenderPropertyList &node, const FontStyle &style)
{
    std::string list = "serif", substitution;
    bool substitutes = false;
    if (const char *family = stringOf(node, kSym_font_family)) {
        list = family;
        if (list.find("default") != std::string::npos) {
            substitutes = true;
            substitution = substitutionFamilyOf(&node);
        }
    }
    return FontSystem::getFont(style, list.c_str(), fontOwnerOf(&node), substitutes ? substitution.c_str() : nullptr);
}

FontInstance *getNodeFontInstance(__RenderPropertyList &node)
{
    // Held until the instance holds its face: another thread may remove the face meanwhile.
    std::lock_guard<FontLock> hold(FontSystem::lock());
    FontStyle style;
    readFontStyle(&node, &style);
    Font *font = getContainerFont(node, style);
    return font ? font->getFontInstance(style, node) : nullptr;
}

// Walks the ascending table and keeps the nearest weight. The strict comparison gives a tie to the
// lighter one: with neighbours valued 600 and 700, the number 650 is 50 from both and the one
// valued 600 is kept.
SymbolID FontSystem::weightFromNumber(int32_t number)
{
    if (number >= 1000) return kSym_ultra_heavy;
    SymbolID kept = kWeights[0];
    int32_t distance = -1;
    for (SymbolID weight : kWeights) {
        int32_t value = weightValue(weight);
        int32_t d = std::abs(value - number);
        if (distance < 0 || d < distance) {
            distance = d;
            kept = weight;
        }
        // Values only rise from here, so later weights are farther away; this holds just as long
        // as the table stays sorted by weightValue.
        if (value >= number) break;
    }
    return kept;
}

int32_t FontSystem::weightValue(SymbolID weight) { return numericWeight(weight); }

// Adds up penalties, and the lowest sum wins. For a request with weight value 400, a face of 500
// adds 100 and one of 300 adds 300. Stretch costs ten per percentage point, so 75 against 100 adds
// 250.
int32_t FontSystem::matchScore(const FontEntry &entry, const FontStyle &style, const void *owner)
{
    // Owned faces are for their owner alone. A null owner therefore leaves just the global faces,
    // which findGlobalFace relies on.
    if (entry.owner && entry.owner != owner) return kUnusable;
    int32_t score = 0;
    if (entry.style.stretch != style.stretch)
        score += 10 * std::abs(stretchPercentOf(entry.style.stretch) - stretchPercentOf(style.stretch));
    if (entry.style.weight != style.weight) {
        int32_t e = weightValue(entry.style.weight), r = weightValue(style.weight);
        // A lighter face costs more than an equally distant heavier one.
        score += r < e ? e - r : r - e + 200;
    }
    // An upright face for a slanted request costs 400, a slanted face for a normal request 800,
    // and italic against oblique 50.
    if (entry.style.style != style.style) {
        if (isSlanted(entry.style.style))
            score += style.style == kSym_normal ? 800 : 50;
        else if (isSlanted(style.style))
            score += 400;
    }
    return score;
}

// Takes the families in order and returns the first usable face, remembering it in the owner's
// cache. A search that finds nothing is not remembered, so the next call repeats it. The entry
// stays the registry's.
FontSystem::FontEntry *FontSystem::findFontFace(const void *owner, const char *families, const char *substitution,
                                                const FontStyle &style)
{
    std::lock_guard<FontLock> hold(lock());
    if (!g_registry || !owner || !families) return nullptr;
    Registry &r = *g_registry;
    LookupCache *cache = nullptr;
    for (auto &pair : r.ownerCaches) {
        if (pair.first == owner) {
            cache = pair.second.get();
            break;
        }
    }
    std::string list = families;
    int32_t key = 0;
    // Runs at most twice: for the list as written, then, given a substitution, for the list with
    // the word replaced. The face is stored under the second list's id, because one written list
    // can lead to different families under different parents.
    for (;;) {
        int32_t id = findId(list);
        if (id && cache) {
            auto hit = cache->find(StyleKey{style.style, style.weight, style.stretch, id});
            if (hit != cache->end()) return hit->second;
        }
        if (!cache) {
            // The vector may move its pairs when it grows, but the map sits behind a unique_ptr,
            // so the cache pointer stays good.
            r.ownerCaches.emplace_back(owner, std::unique_ptr<LookupCache>(new LookupCache));
            cache = r.ownerCaches.back().second.get();
        }
        key = internId(list);
        if (!substitution) break;
        list = replaceDefault(list, substitution);
        substitution = nullptr;
    }
    for (const std::string &piece : splitFamilies(list)) {
        if (piece.empty()) continue;
        std::string lower = normalise(piece.c_str(), std::string::npos);
        int32_t id = findId(lower);
        auto first = id ? r.index.find(id) : r.index.end();
        const __FontEntry *head = first != r.index.end() ? first->second : nullptr;
        // Entries made below carry the exact style asked for, so one made for another style or
        // owner does not serve here and the platform is asked again. When the head is a global
        // face or came from a document's stream, the family is matched among its bindings instead.
        bool ownPlatformFace = head && head->systemFlag && head->owner == owner && sameStyle(head->style, style);
        if ((!head || (head->systemFlag && head->owner && !ownPlatformFace)) &&
            r.engine->isSystemFamilyAvailable(piece.c_str())) {
            __FontEntry *entry = new __FontEntry;
            entry->owner = owner;
            entry->path = piece;
            entry->name = piece;
            entry->style = style;
            entry->systemFlag = 1;
            entry->aliasCount = 1;
            id = internId(lower);
            r.index.emplace(id, entry);
        }
        int32_t score;
        auto chosen = choose(id, style, owner, score);
        if (!id || chosen == r.index.end() || score >= kUnusable) continue;
        __FontEntry *entry = chosen->second;
        if (!ensureFont(*entry, id)) continue;
        (*cache)[StyleKey{style.style, style.weight, style.stretch, key}] = entry;
        return entry;
    }
    return nullptr;
}

Font *FontSystem::findGlobalFace(const FontStyle &style, int32_t family)
{
    std::lock_guard<FontLock> hold(lock());
    if (!g_registry || family <= 0) return nullptr;
    Registry &r = *g_registry;
    StyleKey key{style.style, style.weight, style.stretch, family};
    auto hit = r.globalLookup.find(key);
    if (hit != r.globalLookup.end()) return hit->second->font.get();
    int32_t score;
    auto chosen = choose(family, style, nullptr, score);
    if (chosen == r.index.end() || score >= kUnusable) return nullptr;
    __FontEntry *entry = chosen->second;
    // A face that cannot be made is remembered as such.
    ensureFont(*entry, family);
    r.globalLookup[key] = entry;
    return entry->font.get();
}

Font *FontSystem::getDefaultFont(const FontStyle &style)
{
    std::lock_guard<FontLock> hold(lock());
    if (!g_registry) return nullptr;
    Registry &r = *g_registry;
    if (r.defaultFont && sameStyle(r.defaultKey, style)) return r.defaultFont;
    releaseDefaultFont();
    FontStyle key = style;
    Font *font = findGlobalFace(key, r.defaultFamily);
    // Normal replaces stretch first, then style, then weight, and earlier replacements stay. A
    // condensed bold italic is tried next as bold italic, then as bold, then as all normal.
    SymbolID FontStyle::*const fields[] = {&FontStyle::stretch, &FontStyle::style, &FontStyle::weight};
    for (SymbolID FontStyle::*field : fields) {
        if (font) break;
        if (key.*field == kSym_normal) continue;
        key.*field = kSym_normal;
        font = findGlobalFace(key, r.defaultFamily);
    }
    if (!font) return nullptr;
    font->addRef();
    r.defaultFont = font;
    // The relaxed style is kept, not the requested one, so getDefaultFontKey tells which words led
    // to the font.
    r.defaultKey = key;
    return font;
}

FontStyle FontSystem::getDefaultFontKey()
{
    std::lock_guard<FontLock> hold(lock());
    return g_registry ? g_registry->defaultKey : FontStyle{kSym_null, kSym_null, kSym_null};
}

// A missing list is logged but does not end the call: the default font answers, as it does when no
// family in the list works. The result carries no new reference and is null when there is no
// default font either.
Font *FontSystem::getFont(const FontStyle &style, const char *families, const void *owner, const char *substitution)
{
    std::lock_guard<FontLock> hold(lock());
    if (!families || !*families) logError("No font name\n");
    FontEntry *entry = findFontFace(owner, families, substitution, style);
    if (entry && entry->font) return entry->font.get();
    return getDefaultFont(style);
}

// Families without bindings are skipped. With "mine" bound by a document and "arial" global,
// "mine,unknown" gives true and "mine,arial" gives false.
bool FontSystem::isDocumentFontFamily(const char *families)
{
    std::lock_guard<FontLock> hold(lock());
    if (!g_registry || !families) return false;
    bool document = false;
    for (const std::string &piece : splitFamilies(normalise(families, std::string::npos))) {
        int32_t id = findId(piece);
        auto first = id ? g_registry->index.find(id) : g_registry->index.end();
        if (first == g_registry->index.end()) continue;
        const __FontEntry &head = *first->second;
        if (!head.owner || head.systemFlag) return false;
        document = true;
    }
    return document;
}

}  // namespace quor
