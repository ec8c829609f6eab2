// OpenType shaping over HarfBuzz: which features a face offers per script and language,
// the HarfBuzz face over the renderer's font tables, the HarfBuzz font whose glyph queries
// the font instance answers, and the shaper that turns one run into the layout's glyph
// records.
#ifndef QUOR_RENDER_TEXT_SHAPING_H
#define QUOR_RENDER_TEXT_SHAPING_H

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "render/container/TextLayout.h"
#include "services/Services.h"

typedef struct hb_face_t hb_face_t;
typedef struct hb_font_t hb_font_t;
typedef struct hb_buffer_t hb_buffer_t;
typedef const struct hb_language_impl_t *hb_language_t;

namespace quor {

class Font;
class FontInstance;
class LanguageOptions;
class ScriptOptions;

// The feature masks a face offers, per script and language system of its GSUB and GPOS.
class FontFeatureSupport {
public:
    struct Row {
        uint32_t script;
        // 0 in a script-only row.
        uint32_t language;
        uint32_t mask;
    };

    // The face over the font's tables and its rows; HarfBuzz's empty face when it cannot be
    // made.
    explicit FontFeatureSupport(Font &font);
    ~FontFeatureSupport();
    FontFeatureSupport(const FontFeatureSupport &) = delete;
    FontFeatureSupport &operator=(const FontFeatureSupport &) = delete;

    // The mask of the first row of exactly that pair; 0 when none.
    uint32_t getFeatureMask(uint32_t script, uint32_t language) const;
    uint32_t filterFeatures(uint32_t script, uint32_t language, uint32_t requested) const
    {
        return requested & getFeatureMask(script, language);
    }
    // The entry's tag lower-cased when a row has it, else 'dflt'.
    uint32_t resolveScriptTag(const ScriptOptions *script) const;
    uint32_t resolveLanguageTag(const LanguageOptions *language, uint32_t script) const;
    // What the face offers for the pair the two entries resolve to.
    uint32_t featuresFor(const ScriptOptions *script, const LanguageOptions *language) const;

    hb_face_t *getFace() const { return m_face; }
    const std::vector<Row> &getRows() const { return m_rows; }

private:
    void collect(uint32_t table);

    std::vector<Row> m_rows;
    hb_face_t *m_face;
};

// Each byte of the tag through u_tolower.
uint32_t lowerCaseTag(uint32_t tag);
// The tags of the mask's bits in bit order; the output holds at least 31. Answers the count.
int32_t featureTags(uint32_t mask, uint32_t *out);
// A HarfBuzz advance (26.6) as whole pixels, halves up.
int32_t roundedAdvance(int32_t advance);

// The instance's HarfBuzz font, made on first call and destroyed with the instance.
hb_font_t *getShapingFont(FontInstance &instance);

// Shapes runs of one layout at a time. Its caches key glyphs by the font instance's serial,
// never by an address that a later font may reuse.
class Shaper {
public:
    struct Key {
        uint64_t instance;
        uint32_t value;
        bool operator==(const Key &other) const { return instance == other.instance && value == other.value; }
    };
    struct KeyHash {
        size_t operator()(const Key &key) const
        {
            return static_cast<size_t>(key.instance * 0x9E3779B97F4A7C15ull) ^ key.value;
        }
    };
    struct GlyphCache {
        std::unordered_map<Key, int32_t, KeyHash> glyphs;
        std::unordered_map<Key, GlyphMetrics, KeyHash> metrics;
    };

    Shaper() = default;
    ~Shaper();
    Shaper(const Shaper &) = delete;
    Shaper &operator=(const Shaper &) = delete;

    // The shaper of the calling thread.
    static Shaper &forThread();

    // Points the shaper at the layout's characters (the transformed ones while its
    // transform map is active).
    void attach(TextLayout &layout);
    // Shapes characters first..last of the run (all transformed characters in transformed
    // mode) into the buffer; the index of the last glyph the run will get.
    int32_t shapeRun(int32_t first, int32_t last, int32_t firstGlyph, TextRun &run);
    // Writes the buffer's glyphs from firstGlyph on, with their clusters and the missing
    // range (-1 when none).
    void copyGlyphs(CharRecord *chars, int32_t firstChar, int32_t lastChar, GlyphRecord *glyphs, int32_t firstGlyph,
                    int32_t lastGlyph, int32_t &firstMissing, int32_t &lastMissing);

    // How many HarfBuzz languages were made (one per change of language).
    int32_t getLanguageConversions() const { return m_languageConversions; }
    const GlyphCache &getCache() const { return m_cache; }

private:
    TextLayout *m_layout = nullptr;
    const CharRecord *m_chars = nullptr;
    int32_t m_charCount = 0;
    std::vector<uint32_t> m_text;
    hb_buffer_t *m_buffer = nullptr;
    uint32_t m_languageTag = 0;
    hb_language_t m_language = nullptr;
    int32_t m_languageConversions = 0;
    GlyphCache m_cache;
};

}  // namespace quor

#endif
