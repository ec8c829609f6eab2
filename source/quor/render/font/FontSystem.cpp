/*
 * Keeps the one registry of faces and the lock that guards it. Faces are first recorded as entries
 * without a font; the engine makes the font later, through loadFont, when matching or a lookup
 * asks for it. The family index, the global table and the lookup caches can refer to the same
 * entry, so these references are dropped before it is deleted. Families and paths are compared as
 * ids from two string tables. initialize has to come first, since the registry that the methods
 * work on is null until then.
 */
#include "render/font/FontSystem.h"

#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "SimpleIStream.h"
#include "StringTable.h"
#include "interface/Quor.h"
#include "render/font/FontRegistryState.h"
#include "render/font/SkiaFont.h"

using namespace quorsdk;

namespace quor {

namespace font_registry {

// Null before initialize and after shutdown. forgetEntries, destroyEntry and releaseDefaultFont
// use it without a check, so their callers make sure it is set and hold the lock.
Registry *g_registry = nullptr;

// A null name gives an empty string, which findId and internId answer with 0. The limit counts
// bytes, so it may cut a multi-byte character.
std::string normalise(const char *name, size_t limit)
{
    std::string out;
    if (!name) return out;
    for (const char *c = name; *c && out.size() < limit; ++c) {
        char byte = *c;
        if (byte >= 'A' && byte <= 'Z') byte = char(byte - 'A' + 'a');
        out.push_back(byte);
    }
    return out;
}

int32_t findId(const std::string &text)
{
    int32_t id = 0;
    if (!g_registry || text.empty()) return 0;
    g_registry->families->getId(id, text.data(), int32_t(text.size()), false);
    return id;
}

int32_t internId(const std::string &text)
{
    int32_t id = 0;
    if (!g_registry || text.empty()) return 0;
    g_registry->families->getId(id, text.data(), int32_t(text.size()), true);
    return id;
}

std::vector<std::string> splitFamilies(const std::string &list)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    // The bound includes the size so that a trailing comma ends cleanly. For "a," the second round
    // starts at 2, drops an empty piece and moves start to 3, which ends the loop.
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        size_t first = start, last = comma;
        while (first < last && std::isspace(static_cast<unsigned char>(list[first]))) ++first;
        while (last > first && std::isspace(static_cast<unsigned char>(list[last - 1]))) --last;
        // Pieces empty before trimming are dropped; pieces empty after it match nothing.
        if (comma > start) pieces.push_back(list.substr(first, last - first));
        start = comma + 1;
    }
    return pieces;
}

// The entries must still be alive, since their fonts are compared with the default font. An entry
// does not know which ids it is bound under, so the whole index is swept. The table of global
// faces is left to the caller.
void forgetEntries(const std::set<const __FontEntry *> &gone)
{
    Registry &r = *g_registry;
    auto sweep = [&](LookupCache &cache) {
        for (auto it = cache.begin(); it != cache.end();)
            it = gone.count(it->second) ? cache.erase(it) : std::next(it);
    };
    for (auto &pair : r.ownerCaches) sweep(*pair.second);
    sweep(r.globalLookup);
    for (const __FontEntry *entry : gone) {
        if (r.defaultFont && entry->font.get() == r.defaultFont) releaseDefaultFont();
    }
    for (auto it = r.index.begin(); it != r.index.end();)
        it = gone.count(it->second) ? r.index.erase(it) : std::next(it);
}

void destroyEntry(__FontEntry *entry)
{
    forgetEntries({entry});
    Registry &r = *g_registry;
    for (auto it = r.globalFonts.begin(); it != r.globalFonts.end(); ++it) {
        if (it->second == entry) {
            r.globalFonts.erase(it);
            break;
        }
    }
    delete entry;
}

void releaseDefaultFont()
{
    Registry &r = *g_registry;
    if (r.defaultFont) r.defaultFont->release();
    r.defaultFont = nullptr;
    r.defaultKey = FontStyle{kSym_null, kSym_null, kSym_null};
}

}  // namespace font_registry

using namespace font_registry;

namespace {

constexpr size_t kMaxFamilyName = 256;

// Adding and removing both build the key here, so a removal finds a face just when path, style
// words and system flag agree with its registration. The attributes come as weight, style,
// stretch, an order the key does not share.
GlobalKey globalKeyOf(const FontFamilyRecord &record, int32_t pathId)
{
    GlobalKey key;
    key.style = record.attributes[1];
    key.weight = record.attributes[0];
    key.stretch = record.attributes[2];
    key.pathId = pathId;
    // Flags other than 1 name files.
    key.system = record.flag == 1 ? 1 : 0;
    return key;
}

int32_t findPathId(const std::string &path, bool add)
{
    int32_t id = 0;
    if (path.empty()) return 0;
    g_registry->paths->getId(id, path.data(), int32_t(path.size()), add);
    return id;
}

}  // namespace

// Methods call one another with the lock held, as getFont does with findFontFace, so FontLock has
// to let the same thread enter again.
FontLock &FontSystem::lock()
{
    static FontLock fontLock;
    return fontLock;
}

bool FontSystem::isInitialized()
{
    std::lock_guard<FontLock> hold(lock());
    return g_registry != nullptr;
}

FontEngine *FontSystem::getEngine()
{
    std::lock_guard<FontLock> hold(lock());
    return g_registry ? g_registry->engine.get() : nullptr;
}

int32_t FontSystem::initialize() { return initialize(std::unique_ptr<FontEngine>(createSkiaFontEngine())); }

int32_t FontSystem::initialize(std::unique_ptr<FontEngine> engine)
{
    std::lock_guard<FontLock> hold(lock());
    // A repeated call answers the same as the first; the registry keeps its engine, and the one
    // passed in is destroyed.
    if (g_registry) return 1001;
    std::unique_ptr<Registry> registry(new Registry);
    registry->engine = std::move(engine);
    registry->families = StringTable::create();
    registry->paths = StringTable::create();
    if (!registry->engine || !registry->families || !registry->paths) throw std::bad_alloc();
    g_registry = registry.release();
    initFallbacks();
    return 1001;
}

void FontSystem::shutdown()
{
    std::lock_guard<FontLock> hold(lock());
    if (!g_registry) return;
    Registry &r = *g_registry;
    releaseDefaultFont();
    r.defaultFamily = -1;
    // Each entry goes once, whatever number of bindings it has.
    std::set<__FontEntry *> entries;
    // A global face may have no binding left, and a document face is not in the table of global
    // faces, so both containers are read.
    for (auto &binding : r.index) entries.insert(binding.second);
    for (auto &global : r.globalFonts) entries.insert(global.second);
    r.index.clear();
    r.ownerCaches.clear();
    r.globalLookup.clear();
    r.globalFonts.clear();
    for (__FontEntry *entry : entries) delete entry;
    shutdownFallbacks();
    r.paths->release();
    r.families->release();
    // Fonts carry a raw pointer to the engine, so the entries are deleted before the registry lets
    // go of it.
    r.engine.reset();
    delete g_registry;
    g_registry = nullptr;
}

int32_t FontSystem::addGlobalFonts(const FontFamilyRecord *records, int32_t count)
{
    std::lock_guard<FontLock> hold(lock());
    if (!g_registry || !records) return 1013;
    Registry &r = *g_registry;
    int32_t result = 1001;
    for (int32_t i = 0; i < count; ++i) {
        const FontFamilyRecord &record = records[i];
        std::string path = readTextField(record.name);
        GlobalKey key = globalKeyOf(record, findPathId(path, true));
        __FontEntry *entry;
        bool created = false;
        auto found = r.globalFonts.find(key);
        if (found != r.globalFonts.end()) {
            entry = found->second;
        } else {
            entry = new __FontEntry;
            entry->path = path;
            entry->name = path;
            entry->style = FontStyle{key.style, key.weight, key.stretch};
            entry->systemFlag = key.system;
            // Stands for the record itself while the aliases are bound and is taken off after the
            // loop. A new face with two new aliases goes from 1 to 3 and ends at 2, the number of
            // its bindings.
            entry->aliasCount = 1;
            r.globalFonts.emplace(key, entry);
            created = true;
        }
        for (int a = 0; a < 3 && record.aliases[a] && record.aliases[a][0]; ++a) {
            int32_t id = internId(normalise(record.aliases[a], kMaxFamilyName));
            if (!id) continue;
            // If global face A is bound to "sans" in bold and a record registers bold face B under
            // "sans", the binding goes to B and A's count drops by one. A stays in the table of
            // global faces even at 0.
            auto range = r.index.equal_range(id);
            auto same = range.first;
            // Only global faces take part: a book's faces keep their bindings.
            while (same != range.second && (same->second->owner || !sameStyle(same->second->style, entry->style)))
                ++same;
            if (same != range.second && same->second == entry) {
                result = 1014;
                continue;
            }
            if (same != range.second) {
                // The alias moves to this face; the other keeps its other aliases.
                --same->second->aliasCount;
                r.index.erase(same);
            }
            r.index.emplace(id, entry);
            ++entry->aliasCount;
        }
        if (created) --entry->aliasCount;
    }
    fontSetChanged();
    return result;
}

// Goes on through the records after a problem, and the result is the code of the last one. A face
// with two bindings survives a record that names one of them and is destroyed when its count
// reaches 0. A record without aliases removes nothing.
int32_t FontSystem::removeGlobalFonts(const FontFamilyRecord *records, int32_t count)
{
    std::lock_guard<FontLock> hold(lock());
    if (!g_registry || !records) return 1013;
    Registry &r = *g_registry;
    int32_t result = 1001;
    for (int32_t i = 0; i < count; ++i) {
        const FontFamilyRecord &record = records[i];
        int32_t pathId = findPathId(readTextField(record.name), false);
        if (!pathId) {
            result = 1013;
            continue;
        }
        auto found = r.globalFonts.find(globalKeyOf(record, pathId));
        if (found == r.globalFonts.end()) {
            result = 1013;
            continue;
        }
        __FontEntry *entry = found->second;
        for (int a = 0; a < 3 && record.aliases[a] && record.aliases[a][0]; ++a) {
            if (!entry) {
                // Destroyed by an earlier alias of the record.
                result = 1016;
                continue;
            }
            int32_t id = findId(normalise(record.aliases[a], kMaxFamilyName));
            auto range = r.index.equal_range(id);
            if (id && range.first != range.second) {
                auto binding = range.first;
                while (binding != range.second && binding->second != entry) ++binding;
                if (binding != range.second) {
                    r.index.erase(binding);
                    --entry->aliasCount;
                } else {
                    result = 1016;
                }
            }
            if (entry->aliasCount <= 0) {
                destroyEntry(entry);
                // The loop may have aliases left, and the test at its top must not meet a pointer
                // to the deleted entry.
                entry = nullptr;
            }
        }
    }
    // Cached glyph answers name a fallback family, which may just have lost the face that had the
    // glyph.
    clearGlyphFallbackCache();
    fontSetChanged();
    return result;
}

// Tells whether a registered global face can be used, and tries to make its font on the way. An
// unregistered face gives 1013; a registered one with neither a font nor a platform family of that
// name gives 1015. code may be null.
bool FontSystem::lookupFont(const char *path, SymbolID weight, SymbolID style, SymbolID stretch, uint8_t systemFlag,
                            int32_t *code)
{
    std::lock_guard<FontLock> hold(lock());
    int32_t answer = 1013;
    bool available = false;
    if (g_registry && path) {
        // The flag is reduced to 1 or 0 as in globalKeyOf; another value would miss the stored
        // key.
        GlobalKey key{style, weight, stretch, findPathId(path, false), uint8_t(systemFlag == 1 ? 1 : 0)};
        auto found = key.pathId ? g_registry->globalFonts.find(key) : g_registry->globalFonts.end();
        if (found != g_registry->globalFonts.end()) {
            __FontEntry &entry = *found->second;
            if (!entry.font) loadFont(entry, entry.path);
            available = entry.font || g_registry->engine->isSystemFamilyAvailable(path);
            answer = available ? 1001 : 1015;
        }
    }
    if (code) *code = answer;
    return available;
}

// A call adds a new entry even for a family and style the owner already has; on equal scores
// choose then prefers the one bound first. The entry goes into the index and not into the table of
// global faces, and removeDocumentFonts finds it there by its owner.
void FontSystem::addDocumentFont(const SharedPtr<__ISimpleIStream> &stream, const void *owner, const char *family,
                                 SymbolID weight, SymbolID style, SymbolID stretch)
{
    std::lock_guard<FontLock> hold(lock());
    if (!g_registry || !owner || !stream) return;
    std::string name = normalise(family, kMaxFamilyName);
    int32_t id = internId(name);
    stream->seek(0);
    __FontEntry *entry = new __FontEntry;
    entry->owner = owner;
    entry->stream = stream;
    entry->name = name;
    entry->style = FontStyle{style, weight, stretch};
    entry->aliasCount = 1;
    g_registry->index.emplace(id, entry);
    fontSetChanged();
}

void FontSystem::removeDocumentFonts(const void *owner)
{
    std::lock_guard<FontLock> hold(lock());
    // Global faces have no owner: they are not removed here.
    if (!g_registry || !owner) return;
    Registry &r = *g_registry;
    for (auto it = r.ownerCaches.begin(); it != r.ownerCaches.end(); ++it) {
        if (it->first == owner) {
            r.ownerCaches.erase(it);
            break;
        }
    }
    // Platform faces that findFontFace made for this owner carry it too, so they go along with the
    // document's own.
    std::set<const __FontEntry *> gone;
    for (auto &binding : r.index)
        if (binding.second->owner == owner) gone.insert(binding.second);
    if (!gone.empty()) forgetEntries(gone);
    for (const __FontEntry *entry : gone) delete entry;
    clearGlyphFallbackCache();
    fontSetChanged();
}

int32_t FontSystem::setDefaultFont(const char *family)
{
    // The lock comes first: the family index may change under an unlocked read.
    std::lock_guard<FontLock> hold(lock());
    if (!g_registry) return 1013;
    int32_t id = findGlobalFamilyId(family);
    if (id == g_registry->defaultFamily) return 1011;
    if (id == 0) return 1013;
    g_registry->defaultFamily = id;
    // The cached font came from the old family; without this getDefaultFont would go on returning
    // it for a matching style.
    releaseDefaultFont();
    return 1001;
}

// A family known just through a document's faces gives 0, so setDefaultFont cannot make it the
// default.
int32_t FontSystem::findGlobalFamilyId(const char *family)
{
    std::lock_guard<FontLock> hold(lock());
    if (!g_registry) return 0;
    int32_t id = findId(normalise(family, kMaxFamilyName));
    if (!id) return 0;
    auto range = g_registry->index.equal_range(id);
    for (auto it = range.first; it != range.second; ++it)
        if (!it->second->owner) return id;
    return 0;
}

// Finds a text that was interned, and findFontFace interns whole lists as well, so an id does not
// prove that a face is bound to it.
int32_t FontSystem::findFamilyId(const char *family)
{
    std::lock_guard<FontLock> hold(lock());
    return findId(normalise(family, kMaxFamilyName));
}

const char *FontSystem::getFamilyName(int32_t id)
{
    std::lock_guard<FontLock> hold(lock());
    if (!g_registry || id <= 0) return nullptr;
    return g_registry->families->getText(id, nullptr);
}

const char *FontSystem::getDefaultFamilyName()
{
    std::lock_guard<FontLock> hold(lock());
    return g_registry ? getFamilyName(g_registry->defaultFamily) : nullptr;
}

// The font takes its style words from the entry, so it reports what was registered rather than
// what its data may say. familyName is the family's text when matching asks and the path when
// lookupFont does.
void FontSystem::loadFont(__FontEntry &entry, const std::string &familyName)
{
    std::lock_guard<FontLock> hold(lock());
    if (!g_registry) return;
    g_registry->engine->createFont(entry, familyName);
    if (!entry.font) return;
    Font &font = *entry.font;
    font.engine = g_registry->engine.get();
    font.weight = entry.style.weight;
    font.style = entry.style.style;
    font.stretch = entry.style.stretch;
    font.isSystemFont = entry.systemFlag != 0;
    font.familyName = familyName;
}

}  // namespace quor
