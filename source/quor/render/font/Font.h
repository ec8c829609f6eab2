// A font face: a typeface in one style, weight and stretch, shared by every paragraph that
// uses it. It answers for the face as a whole (glyph of a character, units per em, its
// tables, kerning) and hands out instances, the face at one size and baseline style, kept in
// a cache keyed by size and synthesis so that runs of the same size and style share one.
//
// Faces are made by the font engine and held by the registry, which sets their engine,
// flags, style values and family name right after. Faces are counted: an instance a caller
// holds keeps its face alive. Faces are shared between threads:
// the instance cache has its own lock, table lists and table bytes load under one lock for
// all faces, and the OpenType layout answer and the kern table are made once.
#ifndef QUOR_RENDER_FONT_FONT_H
#define QUOR_RENDER_FONT_FONT_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "UlxSymbols.h"
#include "services/Services.h"

namespace quor {

class FontEngine;
class FontFeatureSupport;
class KernTable;
class __RenderPropertyList;

// A requested or registered style: style, weight and stretch symbols.
struct FontStyle {
    quorsdk::SymbolID style = quorsdk::kSym_normal;
    quorsdk::SymbolID weight = quorsdk::kSym_normal;
    quorsdk::SymbolID stretch = quorsdk::kSym_normal;
};

// What an instance fakes because the face lacks it: a weight delta (0 unless the requested
// weight is over 100 heavier), a stretch percentage and a slant.
struct FontSynthesis {
    int32_t weightDelta = 0;
    int32_t stretchPercent = 100;
    uint8_t syntheticSlant = 0;
    uint8_t secondSynthesis = 1;
};

class Font {
public:
    // Made with one reference, the maker's.
    Font();
    Font(const Font &) = delete;
    Font &operator=(const Font &) = delete;

    // Shared by counting: the registry's entry, the default-font cache and every instance
    // held outside the face's cache each hold one reference; the last release deletes it.
    void addRef() { m_references.fetch_add(1, std::memory_order_relaxed); }
    void release()
    {
        if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    int32_t getReferenceCount() const { return m_references.load(std::memory_order_relaxed); }

    // The face has a typeface.
    virtual bool isValid() const = 0;
    // Both are the same typeface.
    virtual bool equals(const Font &other) const = 0;
    // 0 when the face has no glyph for the character.
    virtual uint32_t getGlyphIndex(uint32_t codePoint) const = 0;
    virtual int32_t getUnitsPerEm() const = 0;
    virtual ~Font();
    // A new instance holding one reference; null when it cannot be allocated.
    virtual FontInstance *createInstance(float size, quorsdk::SymbolID baselineStyle,
                                         const FontSynthesis &synthesis) = 0;

    // The instance for a text run in the requested style: the node's resolved font size and
    // baseline style. One reference is added for the caller (drop it with release); null
    // when none can be made.
    FontInstance *getFontInstance(const FontStyle &requested, __RenderPropertyList &node);
    FontInstance *getFontInstance(const FontStyle &requested, float size, quorsdk::SymbolID baselineStyle);
    // What an instance in the requested style fakes on this face.
    FontSynthesis synthesize(const FontStyle &requested) const;

    // The table's bytes, owned by the face for its life; null and length 0 when it has none.
    const void *getTable(uint32_t tag, uint32_t &length);
    bool hasTable(uint32_t tag);
    // The face has a GSUB, GPOS or GDEF table.
    bool hasOpenTypeLayout();
    // Nonzero when the pair has a kerning value: the value at the instance's size and the
    // override flag of its subtable. A face without a kern table answers 0.
    int32_t getKerning(uint16_t left, uint16_t right, float &value, uint8_t &flag, const FontInstance &instance);
    // The OpenType features the face offers per script and language, with the shaping
    // library's face over the tables; made once, on first use.
    const FontFeatureSupport &getFeatureSupport();
    void createShapingFace() { getFeatureSupport(); }

    static constexpr uint32_t makeTag(char a, char b, char c, char d)
    {
        return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 | uint32_t(uint8_t(d));
    }

    // Set by the registry after the engine made the face.
    FontEngine *engine = nullptr;
    quorsdk::SymbolID weight = quorsdk::kSym_normal;
    quorsdk::SymbolID style = quorsdk::kSym_normal;
    quorsdk::SymbolID stretch = quorsdk::kSym_normal;
    std::string familyName;
    bool isSystemFont = false;

protected:
    struct TableEntry {
        uint32_t tag = 0;
        void *data = nullptr;
        uint32_t length = 0;
    };

    // Fills the table list once through setTableList (nothing when the face has no tables).
    virtual void loadFontTableList() = 0;
    // A new block of the table's bytes (released with free) and its length; null and 0 when
    // the face has no such table.
    virtual void *loadFontTable(uint32_t tag, uint32_t &length) = 0;
    // Publishes the list; called by loadFontTableList.
    void setTableList(std::unique_ptr<TableEntry[]> entries, uint32_t count);

private:
    struct CacheEntry {
        float size;
        quorsdk::SymbolID baselineStyle;
        FontSynthesis synthesis;
        FontInstance *instance;
    };

    // The list, loaded on first use; null when the face has none.
    const TableEntry *ensureTableList();

    std::unique_ptr<TableEntry[]> m_tableStorage;
    std::atomic<const TableEntry *> m_tables{nullptr};
    uint32_t m_tableCount = 0;
    std::atomic<int8_t> m_layoutState{-1};
    std::once_flag m_featureOnce;
    FontFeatureSupport *m_features = nullptr;
    std::once_flag m_kernOnce;
    KernTable *m_kernTable = nullptr;
    std::mutex m_cacheMutex;  // guards m_cache
    std::vector<CacheEntry> m_cache;
    std::atomic<int32_t> m_references{1};
};

// Holds one reference of a face.
struct FontRelease {
    void operator()(Font *font) const
    {
        if (font) font->release();
    }
};
typedef std::unique_ptr<Font, FontRelease> FontPtr;

// The font system's numeric weight of a weight symbol (400 for normal and anything unknown)
// and the percentage of a stretch symbol (100 for normal and anything unknown).
int32_t numericWeight(quorsdk::SymbolID weight);
int32_t stretchPercentOf(quorsdk::SymbolID stretch);

}  // namespace quor

#endif
