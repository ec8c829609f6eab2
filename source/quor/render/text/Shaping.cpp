/*
 * Turns runs of characters into glyph records through HarfBuzz, with the renderer's fonts
 * answering the glyph queries. A face's layout tables are reduced to rows of script, language and
 * feature mask, and a run's own mask becomes the HarfBuzz feature list. The order is attach to
 * pick the characters, shapeRun to fill the shaper's buffer and tell the last glyph index, then
 * copyGlyphs to write that buffer out. The buffer holds one run, so a run must be copied before
 * the next is shaped. While HarfBuzz runs, a thread-local pointer lends the shaper's cache to the
 * font callbacks.
 */
#include "render/text/Shaping.h"

#include <hb-ot.h>
#include <hb.h>
#include <unicode/uchar.h>

#include <algorithm>

#include "render/font/Font.h"
#include "render/text/LanguageOptions.h"
#include "render/text/ClusterMap.h"
#include "render/text/OpenTypeFeatures.h"
#include "render/text/TextSteps.h"

namespace quor {
namespace {

// Lower case because it is compared with rows whose tags went through lowerCaseTag; HarfBuzz's
// default script and default language tags both end up as this value.
const uint32_t kDefaultTag = kTag('d', 'f', 'l', 't');

// Null tells HarfBuzz the table is absent. The blob neither copies nor frees the bytes, so the
// font must keep its tables in place as long as the face is in use.
hb_blob_t *referenceFontTable(hb_face_t *, hb_tag_t tag, void *data)
{
    uint32_t length = 0;
    const void *bytes = static_cast<Font *>(data)->getTable(tag, length);
    if (!bytes) return nullptr;
    if (length == 0) return hb_blob_get_empty();
    return hb_blob_create(static_cast<const char *>(bytes), length, HB_MEMORY_MODE_READONLY, nullptr, nullptr);
}

// Pixels to HarfBuzz's 26.6 units.
hb_position_t toFixed(float pixels)
{
    // Scales to 16.16, then drops ten bits: 12.5 becomes 819200, then 800, which is 12.5 * 64. The
    // shift rounds downwards, so -0.01 gives -1. The pixel value must stay within about 32767
    // either way or the 16.16 step overflows.
    return static_cast<hb_position_t>(static_cast<int32_t>(pixels * 65536.0f) >> 10);
}

// The glyph cache of the shaper shaping on this thread; null outside shaping.
thread_local Shaper::GlyphCache *t_glyphCache = nullptr;

// A glyph of 0 is cached like the others, so a character the font lacks is looked up once per
// instance.
int32_t glyphOf(FontInstance &instance, uint32_t codePoint)
{
    Shaper::GlyphCache *cache = t_glyphCache;
    if (!cache) return instance.getGlyphIndex(codePoint);
    Shaper::Key key{instance.getSerial(), codePoint};
    auto found = cache->glyphs.find(key);
    if (found != cache->glyphs.end()) return found->second;
    int32_t glyph = instance.getGlyphIndex(codePoint);
    cache->glyphs.emplace(key, glyph);
    return glyph;
}

// Keys hold glyph ids here and code points in glyphOf; the two maps keep those numbers from
// colliding under one instance serial.
GlyphMetrics metricsOf(FontInstance &instance, hb_codepoint_t glyph)
{
    GlyphMetrics metrics;
    Shaper::GlyphCache *cache = t_glyphCache;
    if (!cache) {
        instance.getGlyphMetrics(static_cast<int32_t>(glyph), metrics);
        return metrics;
    }
    Shaper::Key key{instance.getSerial(), glyph};
    auto found = cache->metrics.find(key);
    if (found != cache->metrics.end()) return found->second;
    instance.getGlyphMetrics(static_cast<int32_t>(glyph), metrics);
    cache->metrics.emplace(key, metrics);
    return metrics;
}

hb_bool_t nominalGlyph(hb_font_t *, void *data, hb_codepoint_t codePoint, hb_codepoint_t *glyph, void *)
{
    int32_t id = glyphOf(*static_cast<FontInstance *>(data), codePoint);
    *glyph = static_cast<hb_codepoint_t>(id);
    // Glyph 0 is the missing glyph; answering false lets HarfBuzz try its own fallbacks, such as
    // decomposing the character.
    return id != 0;
}

// Ignores the variation selector and answers for the base character. A true result makes HarfBuzz
// take the pair as one glyph, so the selector leaves no glyph of its own.
hb_bool_t variationGlyph(hb_font_t *font, void *data, hb_codepoint_t codePoint, hb_codepoint_t,
                         hb_codepoint_t *glyph, void *user)
{
    return nominalGlyph(font, data, codePoint, glyph, user);
}

hb_position_t glyphAdvance(hb_font_t *, void *data, hb_codepoint_t glyph, void *)
{
    return toFixed(metricsOf(*static_cast<FontInstance *>(data), glyph).advance);
}

// Reports success without writing the coordinates, so they stay as the caller set them.
hb_bool_t glyphOrigin(hb_font_t *, void *, hb_codepoint_t, hb_position_t *, hb_position_t *, void *) { return true; }

hb_bool_t glyphExtents(hb_font_t *, void *data, hb_codepoint_t glyph, hb_glyph_extents_t *extents, void *)
{
    GlyphMetrics metrics = metricsOf(*static_cast<FontInstance *>(data), glyph);
    extents->x_bearing = metrics.left;
    extents->y_bearing = metrics.top;
    extents->width = metrics.width;
    extents->height = metrics.height;
    return true;
}

// Used by GPOS anchors that are tied to an outline point. On failure the coordinates are left
// unwritten and HarfBuzz is told so.
hb_bool_t contourPoint(hb_font_t *, void *data, hb_codepoint_t glyph, unsigned int point, hb_position_t *x,
                       hb_position_t *y, void *)
{
    float px = 0, py = 0;
    if (!static_cast<FontInstance *>(data)->getGlyphContourPoint(static_cast<int32_t>(glyph),
                                                                 static_cast<int32_t>(point), px, py))
        return false;
    *x = toFixed(px);
    *y = toFixed(py);
    return true;
}

hb_bool_t noGlyphName(hb_font_t *, void *, hb_codepoint_t, char *, unsigned int, void *) { return false; }

// Clears the output before refusing, so a caller that ignores the result reads glyph 0.
hb_bool_t noGlyphFromName(hb_font_t *, void *, const char *, int, hb_codepoint_t *glyph, void *)
{
    *glyph = 0;
    return false;
}

hb_font_funcs_t *rendererFontFunctions()
{
    // Built once, on first use, under the language's guarantee for static locals, and shared by
    // the fonts of all threads. The callbacks get their instance as font data, so the table itself
    // holds no state.
    static hb_font_funcs_t *functions = [] {
        hb_font_funcs_t *f = hb_font_funcs_create();
        hb_font_funcs_set_nominal_glyph_func(f, nominalGlyph, nullptr, nullptr);
        hb_font_funcs_set_variation_glyph_func(f, variationGlyph, nullptr, nullptr);
        hb_font_funcs_set_glyph_h_advance_func(f, glyphAdvance, nullptr, nullptr);
        hb_font_funcs_set_glyph_v_advance_func(f, glyphAdvance, nullptr, nullptr);
        hb_font_funcs_set_glyph_h_origin_func(f, glyphOrigin, nullptr, nullptr);
        hb_font_funcs_set_glyph_v_origin_func(f, glyphOrigin, nullptr, nullptr);
        hb_font_funcs_set_glyph_extents_func(f, glyphExtents, nullptr, nullptr);
        hb_font_funcs_set_glyph_contour_point_func(f, contourPoint, nullptr, nullptr);
        hb_font_funcs_set_glyph_name_func(f, noGlyphName, nullptr, nullptr);
        hb_font_funcs_set_glyph_from_name_func(f, noGlyphFromName, nullptr, nullptr);
        // Locked before it is published, since threads share it without further locking.
        hb_font_funcs_make_immutable(f);
        return f;
    }();
    return functions;
}

}  // namespace

// Works from the high byte down: 'DFLT' becomes 'dflt'. Spaces and digits pass unchanged, so
// padded tags keep their padding.
uint32_t lowerCaseTag(uint32_t tag)
{
    uint32_t out = 0;
    for (int shift = 24; shift >= 0; shift -= 8)
        out |= (static_cast<uint32_t>(u_tolower(static_cast<UChar32>((tag >> shift) & 0xFF))) & 0xFF) << shift;
    return out;
}

int32_t featureTags(uint32_t mask, uint32_t *out)
{
    // Four letters per bit, so bit i starts at offset 4 * i: mask 0x5 gives 'aalt' and 'calt' and
    // a count of 2. There are 31 names, and bit 31 is ignored. The order must agree with
    // featureBit, which builds the masks.
    static const char kNames[] = "aaltc2sccaltccmpcligdligdnomfrachalthligkernligalnumloclmarkmkmk"
                                 "numronumpnumrligsaltsmcpsubssupsswshtnumvaltvertvknavkrnvrt2";
    int32_t count = 0;
    for (int32_t i = 0; i < 31; ++i)
        if (mask & (1u << i)) {
            const char *name = kNames + 4 * i;
            out[count++] = kTag(name[0], name[1], name[2], name[3]);
        }
    return count;
}

int32_t roundedAdvance(int32_t advance)
{
    // Widened to 64 bits because the product outgrows 32 bits from 32768 pixels on. 96 (1.5
    // pixels) becomes 98304: whole part 1, half bit set, result 2. 95 leaves the bit clear and
    // gives 1; -32 gives -1 + 1 = 0.
    int64_t fixed = static_cast<int64_t>(advance) * 1024;
    int64_t whole = fixed >> 16;
    if (fixed & 0x8000) ++whole;
    return static_cast<int32_t>(whole);
}

// Feature support.

FontFeatureSupport::FontFeatureSupport(Font &font)
    : m_face(hb_face_create_for_tables(referenceFontTable, &font, nullptr))
{
    if (!m_face) m_face = hb_face_get_empty();
    hb_face_set_index(m_face, 0);
    // A negative size would wrap to a huge unsigned number, hence the floor of 0.
    hb_face_set_upem(m_face, static_cast<unsigned int>(std::max(font.getUnitsPerEm(), 0)));
    collect(HB_OT_TAG_GPOS);
    collect(HB_OT_TAG_GSUB);
}

// Drops only this object's reference; HarfBuzz fonts made from the face hold their own.
FontFeatureSupport::~FontFeatureSupport() { hb_face_destroy(m_face); }

// Walks each script of one table and each language system in it. It runs once per table, so the
// rows gather the features of both GPOS and GSUB.
void FontFeatureSupport::collect(uint32_t table)
{
    std::vector<hb_tag_t> scripts(1, HB_OT_TAG_DEFAULT_SCRIPT);
    // With no output array HarfBuzz only answers the total. The second call fills in after the
    // default tag in slot 0, and the last resize trims to what was written. Languages and features
    // below are read the same way.
    unsigned int count = hb_ot_layout_table_get_script_tags(m_face, table, 0, nullptr, nullptr);
    scripts.resize(1 + count);
    hb_ot_layout_table_get_script_tags(m_face, table, 0, &count, scripts.data() + 1);
    scripts.resize(1 + count);
    for (hb_tag_t script : scripts) {
        unsigned int scriptIndex = HB_OT_LAYOUT_NO_SCRIPT_INDEX;
        hb_ot_layout_table_find_script(m_face, table, script, &scriptIndex);
        uint32_t scriptTag = lowerCaseTag(script);
        // The script-only row lets resolveScriptTag find the script. Its language of 0 keeps it
        // apart from the real pairs, and its mask stays 0.
        m_rows.push_back(Row{scriptTag, 0, 0});
        std::vector<hb_tag_t> languages(1, HB_OT_TAG_DEFAULT_LANGUAGE);
        unsigned int languageCount =
            hb_ot_layout_script_get_language_tags(m_face, table, scriptIndex, 0, nullptr, nullptr);
        languages.resize(1 + languageCount);
        hb_ot_layout_script_get_language_tags(m_face, table, scriptIndex, 0, &languageCount, languages.data() + 1);
        languages.resize(1 + languageCount);
        for (hb_tag_t language : languages) {
            unsigned int languageIndex = HB_OT_LAYOUT_DEFAULT_LANGUAGE_INDEX;
            // A tag without a language system of its own selects the script's default one, which
            // is how the leading default entry gets its features.
            hb_ot_layout_script_select_language(m_face, table, scriptIndex, 1, &language, &languageIndex);
            unsigned int featureCount =
                hb_ot_layout_language_get_feature_tags(m_face, table, scriptIndex, languageIndex, 0, nullptr, nullptr);
            std::vector<hb_tag_t> features(featureCount);
            hb_ot_layout_language_get_feature_tags(m_face, table, scriptIndex, languageIndex, 0, &featureCount,
                                                   features.data());
            uint32_t mask = 0;
            for (unsigned int f = 0; f < featureCount; ++f) mask |= featureBit(lowerCaseTag(features[f]));
            uint32_t languageTag = lowerCaseTag(language);
            // Pairs are merged, not repeated: if GPOS offers 'kern' and GSUB offers 'liga' for the
            // same script and language, one row ends up with both bits. A default tag that the
            // font also lists itself just merges twice.
            auto row = std::find_if(m_rows.begin(), m_rows.end(), [&](const Row &r) {
                return r.script == scriptTag && r.language == languageTag;
            });
            if (row != m_rows.end())
                row->mask |= mask;
            else
                m_rows.push_back(Row{scriptTag, languageTag, mask});
        }
    }
}

uint32_t FontFeatureSupport::getFeatureMask(uint32_t script, uint32_t language) const
{
    // The first match is enough because collect keeps one row per script and language pair; only
    // script-only rows can repeat, and their masks are 0.
    for (const Row &row : m_rows)
        if (row.script == script && row.language == language) return row.mask;
    return 0;
}

uint32_t FontFeatureSupport::resolveScriptTag(const ScriptOptions *script) const
{
    if (!script) return kDefaultTag;
    uint32_t tag = lowerCaseTag(script->tag);
    for (const Row &row : m_rows)
        if (row.script == tag) return tag;
    return kDefaultTag;
}

// The script must already be resolved, since it is compared with the rows as it stands.
uint32_t FontFeatureSupport::resolveLanguageTag(const LanguageOptions *language, uint32_t script) const
{
    if (!language) return kDefaultTag;
    uint32_t tag = lowerCaseTag(language->openTypeTag);
    for (const Row &row : m_rows)
        if (row.script == script && row.language == tag) return tag;
    return kDefaultTag;
}

uint32_t FontFeatureSupport::featuresFor(const ScriptOptions *script, const LanguageOptions *language) const
{
    // The script is settled first because languages are searched only under it. A script the face
    // lacks becomes 'dflt', and the language is then looked for among the rows of 'dflt'.
    uint32_t scriptTag = resolveScriptTag(script);
    return getFeatureMask(scriptTag, resolveLanguageTag(language, scriptTag));
}

// Shaping fonts.

hb_font_t *getShapingFont(FontInstance &instance)
{
    std::atomic<hb_font_t *> &slot = instance.shapingFont();
    // The acquire pairs with the exchange below, so a thread that sees the pointer also sees the
    // scale and callbacks already set.
    if (hb_font_t *font = slot.load(std::memory_order_acquire)) return font;
    Font *face = instance.getFont();
    hb_face_t *hbFace = face ? face->getFeatureSupport().getFace() : hb_face_get_empty();
    hb_font_t *font = hb_font_create(hbFace);
    // When creation fails HarfBuzz hands back its shared empty font, which is immutable and must
    // not be configured.
    if (!hb_font_is_immutable(font)) {
        hb_font_set_scale(font, toFixed(instance.getHorizontalSize()), toFixed(instance.getVerticalSize()));
        // The font keeps a bare pointer to the instance, so the instance must outlive it.
        hb_font_set_funcs(font, rendererFontFunctions(), &instance, nullptr);
    }
    hb_font_t *expected = nullptr;
    // Two threads may both build a font. The loser destroys its own and returns the winner's,
    // which the failed exchange has put into expected.
    if (!slot.compare_exchange_strong(expected, font, std::memory_order_acq_rel)) {
        hb_font_destroy(font);
        return expected;
    }
    return font;
}

// The shaper.

Shaper::~Shaper()
{
    if (m_buffer) hb_buffer_destroy(m_buffer);
}

Shaper &Shaper::forThread()
{
    // One shaper per thread, so its buffer, text and caches need no locks. It also keeps the last
    // attached layout, so attach must come before a new layout's runs.
    static thread_local Shaper shaper;
    return shaper;
}

// Only borrows the characters. Call it again when the layout's character storage moves or its
// transform map is switched on or off, or the pointer and count go stale.
void Shaper::attach(TextLayout &layout)
{
    m_layout = &layout;
    const TransformMap &map = layout.transformMap();
    if (map.count != 0) {
        m_chars = map.records.empty() ? nullptr : map.records.data();
        m_charCount = static_cast<int32_t>(map.records.size());
    } else {
        m_chars = layout.chars().data();
        m_charCount = static_cast<int32_t>(layout.chars().size());
    }
}

int32_t Shaper::shapeRun(int32_t first, int32_t last, int32_t firstGlyph, TextRun &run)
{
    // The font callbacks receive only the instance, so this is how they reach the cache; it is
    // cleared again once hb_shape is done.
    t_glyphCache = &m_cache;
    // The style must be resolved before the feature mask, language and font of the run are read.
    if (run.kind == TextRun::kUnresolved) run.resolveStyle(false);
    hb_feature_t features[31];
    uint32_t tags[31];
    // A run that refuses ligatures turns off the ones HarfBuzz applies by default.
    const uint32_t ligatures = featureBit(kTag('l', 'i', 'g', 'a')) | featureBit(kTag('c', 'l', 'i', 'g'));
    int32_t featureCount = featureTags(run.ligaturesRefused ? run.featureMask & ~ligatures : run.featureMask, tags);
    // Each feature is switched on for the whole buffer, from cluster 0 to the end.
    for (int32_t i = 0; i < featureCount; ++i) features[i] = hb_feature_t{tags[i], 1, 0, HB_FEATURE_GLOBAL_END};
    // Both bits were masked out above, so at most 29 entries come before these two and the array
    // of 31 is enough.
    if (run.ligaturesRefused) {
        features[featureCount++] = hb_feature_t{kTag('l', 'i', 'g', 'a'), 0, 0, HB_FEATURE_GLOBAL_END};
        features[featureCount++] = hb_feature_t{kTag('c', 'l', 'i', 'g'), 0, 0, HB_FEATURE_GLOBAL_END};
    }
    if (m_buffer)
        hb_buffer_reset(m_buffer);
    else
        m_buffer = hb_buffer_create();
    const ScriptOptions *script = ScriptOptions::find(run.scriptItem ? run.scriptItem->script : 0);
    hb_buffer_set_script(m_buffer, hb_script_from_iso15924_tag(script->tag));
    const LanguageOptions *language = languageOfRun(run);
    uint32_t languageTag = language ? language->openTypeTag : 0;
    // The language is converted only when the tag changes. The starting tag 0 matches the starting
    // null language, so runs without a language convert nothing.
    if (languageTag != m_languageTag) {
        m_languageTag = languageTag;
        char name[4] = {static_cast<char>(languageTag >> 24), static_cast<char>(languageTag >> 16),
                        static_cast<char>(languageTag >> 8), static_cast<char>(languageTag)};
        m_language = name[0] ? hb_language_from_string(name, 4) : HB_LANGUAGE_INVALID;
        ++m_languageConversions;
    }
    hb_buffer_set_language(m_buffer, m_language);
    bool transformed = m_layout && m_layout->transformMap().count != 0;
    // A transformed text is shaped as a whole, whatever first and last say, because its indices
    // differ from the layout's; copyGlyphs maps them back.
    int32_t from = transformed ? 0 : first;
    int32_t to = transformed ? m_charCount - 1 : last;
    // Missing characters or a range outside them give length 0; an empty buffer is then shaped and
    // the answer is firstGlyph - 1.
    int32_t length = m_chars && to >= from && from >= 0 && to < m_charCount ? to - from + 1 : 0;
    if (m_text.size() < static_cast<size_t>(length)) m_text.resize(static_cast<size_t>(length));
    // Whole code points: clusters then count characters, not UTF-16 units.
    for (int32_t i = 0; i < length; ++i) m_text[i] = static_cast<uint32_t>(m_chars[from + i].codePoint);
    hb_buffer_set_direction(m_buffer, script->isRightToLeft() ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    // The text is added from offset 0, so clusters count from the start of the run and copyGlyphs
    // adds firstChar.
    hb_buffer_add_utf32(m_buffer, m_text.data(), length, 0, length);
    FontInstance *instance = run.getFontInstance();
    if (instance) hb_shape(getShapingFont(*instance), m_buffer, features, static_cast<unsigned int>(featureCount));
    t_glyphCache = nullptr;
    // With firstGlyph 10 and four glyphs the answer is 13. Without a font the buffer still holds
    // raw characters, so its length is not used and the answer is firstGlyph - 1, an empty range.
    return firstGlyph + static_cast<int32_t>(instance ? hb_buffer_get_length(m_buffer) : 0) - 1;
}

void Shaper::copyGlyphs(CharRecord *chars, int32_t firstChar, int32_t lastChar, GlyphRecord *glyphs,
                        int32_t firstGlyph, int32_t lastGlyph, int32_t &firstMissing, int32_t &lastMissing)
{
    firstMissing = lastMissing = -1;
    if (!m_buffer) return;
    unsigned int count = 0;
    hb_glyph_info_t *infos = hb_buffer_get_glyph_infos(m_buffer, &count);
    hb_glyph_position_t *positions = hb_buffer_get_glyph_positions(m_buffer, nullptr);
    // Never writes past the caller's range. An empty range such as 10..9 gives 0, which keeps the
    // unshaped characters of a fontless run out of the glyph records.
    count = std::min(count, static_cast<unsigned int>(std::max(lastGlyph - firstGlyph + 1, 0)));
    const TransformMap *map = m_layout && m_layout->transformMap().count != 0 ? &m_layout->transformMap() : nullptr;
    int32_t openChar = -1, openGlyph = firstGlyph;
    // Transformed mode: the offsets walked so far and their sum.
    int32_t walked = 0;
    uint32_t sum = 0;
    for (unsigned int j = 0; j < count; ++j) {
        int32_t character = firstChar + static_cast<int32_t>(infos[j].cluster);
        if (map) {
            // Finds the source character behind a transformed one. With offsets 0, 1, 3, 4 the
            // second source character became two: clusters 0, 1, 2, 3 give walked 1, 2, 2, 3 and
            // so characters 0, 1, 1, 2 after firstChar. The walk carries on from glyph to glyph;
            // offsets needs count + 1 entries.
            while (sum <= infos[j].cluster && walked < map->count) {
                sum += map->offsets[walked + 1] - map->offsets[walked];
                ++walked;
            }
            character = walked + firstChar - 1;
        }
        int32_t g = firstGlyph + static_cast<int32_t>(j);
        if (j == 0) {
            openChar = character;
        } else if (character != openChar) {
            // A new character closes the open cluster, which takes the characters up to the one
            // before. If glyphs report characters 2 and then 5, the first glyph covers 2 to 4, as
            // a ligature does.
            assignCluster(character - 1, openGlyph, chars, glyphs, openChar, g - 1);
            chars[openChar].flags |= kCharClusterStart;
            chars[character - 1].flags |= kCharClusterEnd;
            openChar = character;
            openGlyph = g;
        }
        GlyphRecord &glyph = glyphs[g];
        glyph.x = glyph.y = 0;
        glyph.charIndex = character;
        glyph.glyphId = static_cast<int32_t>(infos[j].codepoint);
        // Each advance is rounded by itself: 480 units, or 7.5 pixels, are stored as 8.
        glyph.advance = static_cast<float>(roundedAdvance(positions ? positions[j].x_advance : 0));
        if (glyph.glyphId == 0) {
            // The two bounds only enclose the missing characters; some between them may have
            // glyphs.
            if (firstMissing < 0) firstMissing = character;
            lastMissing = character;
        }
    }
    // The last cluster has no successor to close it, so it is closed here and takes the remaining
    // characters up to lastChar.
    if (count > 0 && openChar >= 0 && lastChar >= openChar) {
        int32_t last = firstGlyph + static_cast<int32_t>(count) - 1;
        assignCluster(lastChar, openGlyph, chars, glyphs, openChar, last);
        chars[openChar].flags |= kCharClusterStart;
        chars[lastChar].flags |= kCharClusterEnd;
    }
}

}  // namespace quor
