/*
 * Turns a style request into a cached, counted instance of the face and loads the face's tables
 * lazily. A request first works out what the face must fake, then searches the cache by size,
 * baseline style and that synthesis, and builds an instance when nothing matches. Table questions
 * go through one list: its tags are read without a lock once it is published, while table bytes
 * are fetched under the lock when first asked for. The OpenType layout answer is drawn from those
 * tags.
 */
#include "render/font/Font.h"

#include <cmath>
#include <cstdlib>

#include "render/font/KernTable.h"
#include "render/property/RenderPropertyList.h"
#include "render/text/Shaping.h"

using namespace quorsdk;

namespace quor {

namespace {

// Table lists and table bytes of every face load under this one lock.
std::mutex &tableMutex()
{
    // A local static is built on the first call, and only once even when several threads arrive
    // together.
    static std::mutex mutex;
    return mutex;
}

bool sameSynthesis(const FontSynthesis &a, const FontSynthesis &b)
{
    return a.weightDelta == b.weightDelta && a.stretchPercent == b.stretchPercent &&
           a.syntheticSlant == b.syntheticSlant && a.secondSynthesis == b.secondSynthesis;
}

}  // namespace

int32_t numericWeight(SymbolID weight)
{
    switch (weight) {
    case kSym_thin: return 100;
    case kSym_ultra_light: return 200;
    case kSym_light: return 300;
    case kSym_book: return 380;
    case kSym_medium: return 500;
    case kSym_semi_bold: return 600;
    case kSym_bold: return 700;
    case kSym_ultra_bold: return 800;
    case kSym_heavy: return 900;
    case kSym_ultra_heavy: return 1000;
    default: return 400;
    }
}

int32_t stretchPercentOf(SymbolID stretch)
{
    switch (stretch) {
    case kSym_condensed: return 80;
    case kSym_semi_condensed: return 90;
    case kSym_semi_expanded: return 110;
    case kSym_expanded: return 120;
    default: return 100;
    }
}

Font::Font() = default;

Font::~Font()
{
    // Drops the cache's own reference on each instance; callers hold and release theirs
    // separately.
    for (CacheEntry &entry : m_cache) entry.instance->release();
    // Its face reads the tables freed below.
    delete m_features;
    delete m_kernTable;
    // Tables that were never asked for still have null data, which free ignores.
    if (m_tableStorage)
        for (uint32_t i = 0; i < m_tableCount; ++i) std::free(m_tableStorage[i].data);
}

FontSynthesis Font::synthesize(const FontStyle &requested) const
{
    // The defaults mean nothing is faked; each step below changes one field only where request and
    // face differ.
    FontSynthesis synthesis;
    if ((requested.style == kSym_italic || requested.style == kSym_oblique) && style == kSym_normal)
        synthesis.syntheticSlant = 1;
    if (requested.weight != weight) {
        // Bold on a normal face gives 700 - 400 = 300, which is kept. Semi-bold on a medium face
        // gives 600 - 500 = 100, which is not over 100 and becomes 0, as does a negative delta for
        // a lighter request.
        int32_t delta = numericWeight(requested.weight) - numericWeight(weight);
        synthesis.weightDelta = delta > 100 ? delta : 0;
    }
    // The percentage is relative to the face's own stretch, in whole numbers: condensed asked of
    // an expanded face gives 80 * 100 / 120 = 66.
    if (requested.stretch != stretch)
        synthesis.stretchPercent = stretchPercentOf(requested.stretch) * 100 / stretchPercentOf(stretch);
    return synthesis;
}

FontInstance *Font::getFontInstance(const FontStyle &requested, __RenderPropertyList &node)
{
    float size = static_cast<float>(node.computeScaledFontSize());
    PropertyValue baseline = node.getProperty(kSym_baseline_style);
    SymbolID baselineStyle = kSym_normal;
    // A value that is not a symbol, or is another symbol, counts as normal, so it does not split
    // the cache.
    if (baseline.isSymbol() && (baseline.getPayload() == kSym_superscript || baseline.getPayload() == kSym_subscript))
        baselineStyle = static_cast<SymbolID>(baseline.getPayload());
    return getFontInstance(requested, size, baselineStyle);
}

FontInstance *Font::getFontInstance(const FontStyle &requested, float size, SymbolID baselineStyle)
{
    // Sizes that are not finite share one instance of size 0, which draws nothing.
    if (!std::isfinite(size)) size = 0;
    FontSynthesis synthesis = synthesize(requested);
    {
        std::lock_guard<std::mutex> lock(m_cacheMutex);
        // Sizes closer than 0.0001 count as equal, so 12.00005 finds the instance made for 12. A
        // NaN or infinite size would never match itself here and would add an entry on each call,
        // which is why such sizes were set to 0 above.
        for (const CacheEntry &entry : m_cache) {
            if (entry.baselineStyle == baselineStyle && std::fabs(entry.size - size) < 0.0001f &&
                sameSynthesis(entry.synthesis, synthesis)) {
                // The caller's reference is added while the lock is still held.
                entry.instance->addRef();
                return entry.instance;
            }
        }
    }
    // Made outside the lock: two threads asking at once may each make one; the first entry
    // serves later look-ups.
    FontInstance *instance = createInstance(size, baselineStyle, synthesis);
    // A failure is not cached, so the next request tries again.
    if (!instance) return nullptr;
    // These fields are filled before the instance enters the cache, because other threads can find
    // it from then on.
    instance->weightDelta = synthesis.weightDelta;
    instance->stretchPercent = synthesis.stretchPercent;
    instance->syntheticSlant = synthesis.syntheticSlant;
    instance->addRef();  // the cache's
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    m_cache.push_back(CacheEntry{size, baselineStyle, synthesis, instance});
    // The reference the instance was made with passes to the caller.
    return instance;
}

void Font::setTableList(std::unique_ptr<TableEntry[]> entries, uint32_t count)
{
    // Storage and count are written before the release store, so a thread that reads the pointer
    // with acquire also sees the matching count.
    m_tableStorage = std::move(entries);
    m_tableCount = count;
    m_tables.store(m_tableStorage.get(), std::memory_order_release);
}

const Font::TableEntry *Font::ensureTableList()
{
    const TableEntry *tables = m_tables.load(std::memory_order_acquire);
    if (tables) return tables;
    // Looks again under the lock, since another thread may have loaded the list meanwhile. The
    // mutex is not recursive, so loadFontTableList must not call getTable. When it publishes
    // nothing, the next call tries again.
    std::lock_guard<std::mutex> lock(tableMutex());
    if (!m_tables.load(std::memory_order_relaxed)) loadFontTableList();
    return m_tables.load(std::memory_order_relaxed);
}

const void *Font::getTable(uint32_t tag, uint32_t &length)
{
    length = 0;
    // Called before the lock is taken here, because it may take the same mutex itself.
    const TableEntry *tables = ensureTableList();
    if (!tables) return nullptr;
    std::lock_guard<std::mutex> lock(tableMutex());
    for (uint32_t i = 0; i < m_tableCount; ++i) {
        TableEntry &entry = m_tableStorage[i];
        if (entry.tag != tag) continue;
        // Bytes are loaded once and then reused. A failed load leaves data null, so a later
        // request tries again.
        if (!entry.data) entry.data = loadFontTable(tag, entry.length);
        if (!entry.data) entry.length = 0;
        length = entry.length;
        return entry.data;
    }
    return nullptr;
}

bool Font::hasTable(uint32_t tag)
{
    const TableEntry *tables = ensureTableList();
    if (!tables) return false;
    // Needs no lock: tags and count stay fixed after publication, and getTable changes only data
    // and length. A listed tag is enough; the bytes are not loaded.
    for (uint32_t i = 0; i < m_tableCount; ++i)
        if (tables[i].tag == tag) return true;
    return false;
}

const FontFeatureSupport &Font::getFeatureSupport()
{
    std::call_once(m_featureOnce, [this] { m_features = new FontFeatureSupport(*this); });
    return *m_features;
}

bool Font::hasOpenTypeLayout()
{
    // -1 means not worked out yet. Relaxed order is enough because threads that race compute the
    // same answer and no other data depends on the flag.
    int8_t state = m_layoutState.load(std::memory_order_relaxed);
    if (state < 0) {
        state = hasTable(makeTag('G', 'S', 'U', 'B')) || hasTable(makeTag('G', 'P', 'O', 'S')) ||
                        hasTable(makeTag('G', 'D', 'E', 'F'))
                    ? 1
                    : 0;
        m_layoutState.store(state, std::memory_order_relaxed);
    }
    return state == 1;
}

int32_t Font::getKerning(uint16_t left, uint16_t right, float &value, uint8_t &flag, const FontInstance &instance)
{
    // A null result is kept too: a face without a kern table is asked for one only once.
    std::call_once(m_kernOnce, [this] { m_kernTable = KernTable::create(*this); });
    return m_kernTable && m_kernTable->getKerning(left, right, value, flag, instance) ? 1 : 0;
}

}  // namespace quor
