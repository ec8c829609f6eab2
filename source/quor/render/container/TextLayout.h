// A paragraph prepared for line breaking: its characters and glyphs as flat records, its
// style runs, the case-transformed text of the run being formatted and the height records
// of its runs. Preparation runs in three steps: setParagraph cuts the text into style
// runs, transformText maps every run to glyphs (case, small capitals, ligatures, font
// fallback) and formatRun measures a run's glyphs. The font system does the steps that
// need fonts (services().fonts). A layout is used by one thread at a time.
#ifndef QUOR_RENDER_CONTAINER_TEXTLAYOUT_H
#define QUOR_RENDER_CONTAINER_TEXTLAYOUT_H

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "UlxSymbols.h"
#include "render/container/LayoutResult.h"
#include "render/property/RenderPropertyList.h"

namespace quor {

class Container;
class FontInstance;
class LineBoxProvider;
class LineHyphenator;
class __RenderParagraph;
struct FillResult;
struct SpacingAccumulator;
class LanguageOptions;
class LanguageSettings;
class LineBreakHelper;
class TextLayout;
class TextLine;
class __LayoutState;

// Character flags.
enum CharFlags : int32_t {
    kCharClusterStart = 0x0001,
    // Last character of a cluster: letter spacing applies after it.
    kCharClusterEnd = 0x0002,
    kCharEmbeddedObject = 0x2000,
    // U+0020 or U+00A0: takes word spacing and justification.
    kCharWordSpace = 0x4000,
};

// Glyph id of a character that shows nothing (line separators, soft hyphens).
const int32_t kInvisibleGlyph = 0xFFFE;
const char32_t kObjectReplacement = 0xFFFC;

struct CharRecord {
    int32_t codePoint = 0;
    // The first glyph of the character's cluster; -1 inside a cluster or before mapping.
    int32_t glyphIndex = -1;
    int32_t flags = 0;
    // ICU script code.
    int32_t script = 0;
};

struct GlyphRecord {
    float x = 0;
    float y = 0;
    // Letter and word spacing included.
    float advance = 0;
    // The character of the glyph's cluster; -1 inside a cluster.
    int32_t charIndex = -1;
    // 0 missing, kInvisibleGlyph invisible.
    int32_t glyphId = 0;
};

// The characters shown for a run whose case is transformed: records holds the transformed
// characters, offsets[k] the first of them that paragraph character start + k became
// (offsets[count] = records.size()). count 0: no transform active.
struct TransformMap {
    std::vector<CharRecord> records;
    std::vector<uint32_t> offsets;
    int32_t start = 0;
    int32_t end = 0;
    int32_t count = 0;

    void clear();
    bool isActive() const { return count != 0; }
    // The first transformed record of paragraph character i; -1 outside start..end + 1.
    int32_t transformedIndex(int32_t i) const;
    // The paragraph character transformed record k came from; -1 outside the map.
    int32_t sourceIndex(size_t k) const;
    // This map becomes the part of the source for first..last; false (left empty) unless
    // both lie inside the source.
    bool assignSubRange(const TransformMap &source, int32_t first, int32_t last);
    // The map shows records first..last as they are.
    bool assignIdentity(const CharRecord *source, int32_t first, int32_t last);
};

// A line box passed between the text content, the layout and its lines. The start state
// (no box yet) is the default.
struct LineRecord {
    float x = 0;
    float y = 100000.0f;
    // 0: no room.
    float width = 0;
    float height = 1.0f;
    int32_t bottomMargin = 0;
    int32_t topMargin = 0;
    // Space kept above the paragraph's first line.
    int32_t spaceBefore = 0;
    // Room floats and exclusions already take at the box's left and right.
    float leftReserved = 0;
    float rightReserved = 0;
    // -1: no box.
    int32_t column = -1;
    uint8_t narrowed = 0;
    uint8_t providerFlag = 0;
    // Bit i: the line i + 1 lines above ended with a hyphen or a dash.
    uint8_t hyphenHistory = 0;
};

// A run's script and direction, as the paragraph's itemisation gives it; runs point at a
// shared empty record until the layout sets one.
struct ScriptItem {
    // ICU script code.
    int32_t script = 0;
    uint32_t flags = 0;

    static const ScriptItem &empty();
};

// What lines, iterators and drawing ask of a run.
class IRun {
public:
    virtual ~IRun() {}
    virtual float getFontSize() const = 0;
    virtual float getAscent() const = 0;
    virtual float getDescent() const = 0;
    // The style's font style, weight and stretch (normal when unset).
    virtual quorsdk::SymbolID getFontStyle() const = 0;
    virtual quorsdk::SymbolID getFontWeight() const = 0;
    virtual quorsdk::SymbolID getFontStretch() const = 0;
    virtual std::string getFontFamily() const = 0;
    virtual RenderPropertyListPtr getRenderProperties() const = 0;
    // The family names a font of the book.
    virtual bool isDocumentFont() const = 0;

protected:
    IRun() = default;
    IRun(const IRun &) = default;
    IRun &operator=(const IRun &) = default;
};

// A stretch of the paragraph's characters of one style. Runs are values; copies share the
// style.
class TextRun : public IRun {
public:
    enum Kind : int32_t { kUnresolved = -1, kText = 0, kInlineBox = 1 };

    TextRun(const RenderPropertyListPtr &style, int32_t first, int32_t last);
    // With the language (may be null), which gives the run its entry and dictionary.
    TextRun(const RenderPropertyListPtr &style, const LanguageSettings *language, int32_t first, int32_t last);
    // A copy of the source for characters first..last: glyphs unknown, kind kept, the line
    // and the measures not taken.
    TextRun(const TextRun &source, int32_t first, int32_t last);
    // Characters and glyphs first..last (where they coincide one to one).
    void setRange(int32_t first, int32_t last);
    void setGlyphRange(int32_t first, int32_t last);
    // The glyphs of the run's characters through the layout's clusters.
    void updateGlyphRange(const TextLayout &layout);
    // startX, endX, ascent and descent from the layout's glyphs; hyphenEnd: the line ends
    // with a hyphen the layout inserted, which endX takes in.
    void measure(const TextLayout &layout, bool hyphenEnd);

    // A new style; the next use resolves it again.
    void setRenderProperties(const RenderPropertyListPtr &style);
    // Fills kind and baseline shift once (every time when forced): a run whose own list sets
    // `width` is an inline box.
    void resolveStyle(bool force);
    bool isText() const { return kind == kText; }
    // The style's font instance, refreshed when stale; not counted for the caller.
    FontInstance *getFontInstance() const;
    // The language code of the run's `language`, empty without one.
    std::string getLanguageCode() const;

    float getFontSize() const override;
    float getAscent() const override { return ascent; }
    float getDescent() const override { return descent; }
    quorsdk::SymbolID getFontStyle() const override;
    quorsdk::SymbolID getFontWeight() const override;
    quorsdk::SymbolID getFontStretch() const override;
    std::string getFontFamily() const override;
    RenderPropertyListPtr getRenderProperties() const override { return style; }
    bool isDocumentFont() const override;

    RenderPropertyListPtr style;
    uint32_t featureMask = 0;
    // The text's owner or the run's style refuses ligatures: shaping turns the font's off.
    bool ligaturesRefused = false;
    // The line that holds this copy; null until it joins one.
    TextLine *line = nullptr;
    // Null: the paragraph's language.
    const LanguageOptions *languageOptions = nullptr;
    const char *hyphenationDictionary = nullptr;
    // null until resolved, then auto, none or the style's value.
    quorsdk::SymbolID hyphens = quorsdk::kSym_null;
    float startX = 0;
    float ascent = 0;
    float endX = 0;
    float descent = 0;
    const ScriptItem *scriptItem = &ScriptItem::empty();
    float baselineShift = 0;
    int32_t firstChar;
    int32_t lastChar;
    int32_t firstGlyph = -1;
    int32_t lastGlyph = -1;
    int32_t kind = kUnresolved;
};

// A style for characters start..end of a paragraph's text.
struct StyleRange {
    int32_t start = 0;
    int32_t end = 0;
    RenderPropertyListPtr style;
};

// What a paragraph is prepared from: its text, the container it lays out in (may be null),
// the layout state of the pass (may be empty), its style ranges and the containers of its
// embedded objects by character index.
struct ParagraphSource {
    std::u32string text;
    Container *container = nullptr;
    std::shared_ptr<__LayoutState> state;
    std::vector<StyleRange> ranges;
    std::vector<std::pair<int32_t, Container *>> objects;

    // Null when the character has no container.
    Container *findObject(int32_t index) const;
};

// What the text's owner lets a paragraph do; held by the owner, seen weakly.
struct TextOwnerFlags {
    bool ligaturesAllowed = true;
    bool recordsRunHeights = true;
};

class TextLayout {
public:
    TextLayout() {}
    // Returns the line-break helper to its pool.
    ~TextLayout();
    TextLayout(const TextLayout &) = delete;
    TextLayout &operator=(const TextLayout &) = delete;

    // Set-up of a paragraph: its characters (no-break spaces stored as spaces when they are
    // many among the first 2000 characters' spaces), its language, its line properties, its
    // insets and alignment, and a line-break helper for its language. The content must
    // outlive the layout's use of it.
    void setParagraph(const ParagraphSource &content, const RenderPropertyListPtr &paragraphStyle, float leftInset,
                      float rightInset, quorsdk::SymbolID alignment);
    // The container that hands out line boxes and the box to start from.
    void setLineContext(const LineRecord &record, Container *container);
    // The box a built line stood in: its offsets (the top less its top margin), size,
    // margins, column and flags.
    static LineRecord lineRecordFromLine(const TextLine &line);
    // The runs, built, analysed and formatted first when there are none.
    std::vector<TextRun> &getRuns();
    // The runs styled again; full (or glyph advances that came from shaping): the breaks
    // and glyphs made again too, else every run measured again.
    void restyle(bool full);
    // Asks for restyle (full, when any ask was full) at the next getRuns; a line that wrote
    // records of its own into the glyphs (an ellipsis) asks so that no later line shows them.
    void markForRestyle(bool full);
    bool hasPendingRestyle() const { return m_pendingRestyle != kNoRestyle; }
    // Justifies a built line of this layout again over its glyphs as they now stand (after
    // it dropped a hyphenated fragment): the stretch still free goes to its spaces and
    // clusters. Nothing without the line's paragraph.
    void justifyLine(TextLine &line);
    // A new paragraph style from the character on: everything again when the font
    // attributes differ, else the runs from the character on take it as their parent.
    void updateParagraphStyle(const RenderPropertyListPtr &paragraphStyle, int32_t start);
    // Font family, size, style, weight or language differ.
    static bool fontAttributesDiffer(const __RenderPropertyList *a, const __RenderPropertyList *b);
    // Takes back the last line over glyphs first..last: the next line starts last - first
    // characters earlier and the glyphs are measured again.
    void rewindLine(int32_t first, int32_t last);
    void remeasureGlyphs(int32_t first, int32_t last);

    // Grows the glyph records to count + count / 4 + 3 when fewer than count + 3; false
    // (the records kept) when they cannot grow.
    bool reserveGlyphArraySize(int32_t count);
    // The advances of glyphs 0..last.
    float advanceSum(int32_t last) const;
    // The least width the line from the character on needs: up to the first break, or the
    // first cluster end once minCharsPerLine characters are walked (any with break-all);
    // the paragraph's font size when that is below 1.
    float firstSegmentWidth(int32_t start) const;
    // The glyph advances in text order until the limit; with narrowest, the widest word
    // between break opportunities (not inside nobreak runs unless ignoreNobreak).
    float measureIntrinsicWidths(float limit, float *narrowest, bool ignoreNobreak) const;
    // The height of inline boxes that object runs take their measures from.
    float getInlineBoxHeight() const;

    // Line filling (render/text/LineFill.h). The paragraph record that owns the layout; null
    // for a layout of its own.
    void setRecord(__RenderParagraph *record) { m_record = record; }
    __RenderParagraph *getRecord() const { return m_record; }
    // What hyphenates the words of the lines (not owned); null: the hyphenation system.
    void setHyphenator(LineHyphenator *hyphenator) { m_hyphenator = hyphenator; }
    // Where the line from the character ends in a box of the width, and what justification
    // may stretch on it; always true.
    bool fillLine(const __RenderParagraph &paragraph, float width, int32_t first, FillResult &out,
                  SpacingAccumulator &spacing);
    // Hyphenates the word from the break to the overflow character so that the line ends
    // before the glyph; the character the line now ends after, or 0.
    int32_t tryHyphenate(quorsdk::SymbolID mode, FillResult &breakState, int32_t overflowChar, int32_t lastGlyph,
                         SpacingAccumulator &spacing, bool hang);
    // Moves the break forward to end after the character and adds a hyphen; the character.
    int32_t extendBreakTo(int32_t character, FillResult &breakState, SpacingAccumulator &spacing, bool hang);
    // A hyphen after the break's character when that is a letter.
    void appendHyphen(FillResult &breakState, bool hang);

    // Line building (render/text/LineBuild.h). Where the lines go (not owned); without one
    // no box has room.
    void setLineBoxProvider(LineBoxProvider *provider) { m_lineBoxes = provider; }
    // The next line of the paragraph (owned by the caller), or null when the paragraph is
    // finished or, with outOfSpace set, when no box has room; a line may also come with
    // outOfSpace set when it went into an overflow box that ends the page.
    TextLine *layoutLine(__RenderParagraph &paragraph, bool &outOfSpace);
    // The first line of a paragraph with a drop capital: null with outOfSpace when the drop
    // capital's block finds no box.
    TextLine *layoutDropCapLine(__RenderParagraph &paragraph, bool &outOfSpace);
    // The line of the fill in the box (whose hyphen history then carries this line's end to
    // the next line); null when the paragraph is gone or there are no character records.
    TextLine *createTextLine(LineRecord &box, const FillResult &fill, const SpacingAccumulator &spacing,
                             float baselineOffset, bool firstLine, bool lastLine);
    // The pen step of the glyph of an object replacement character: a floating object moves
    // to the edge it floats to (line coordinates start at the box's left edge), the edges
    // move past it; entry walks the paragraph's objects.
    float placeFloatingObject(int32_t glyph, int32_t character, size_t &entry, int32_t firstGlyph, float boxX,
                              float &left, float &right);
    // The height of a drop capital's block of the given height over the first characters:
    // lines added for a capital that reaches below the paragraph font's descent.
    float dropCapBlockHeight(float blockHeight, int32_t characters);

    LineBreakHelper *getLineBreakHelper() const { return m_lineBreakHelper; }
    const LanguageSettings *getLanguageSettings() const { return m_languageSettings; }
    // The book of the paragraph style (its exception dictionary hyphenates); null without one.
    quorsdk::IDigitalBook *getDocument() const { return m_document; }
    const LineRecord &getLineRecord() const { return m_lineRecord; }
    Container *getLineContainer() const { return m_lineContainer; }
    const RenderPropertyListPtr &getParagraphStyle() const { return m_paragraphStyle; }
    int32_t getLineCount() const { return m_lineCount; }
    int32_t getNextChar() const { return m_nextChar; }
    void setNextChar(int32_t next) { m_nextChar = next; }
    void setLineCount(int32_t count) { m_lineCount = count; }
    bool isDone() const { return m_done; }
    // Done: the last character is laid out, and the line-break helper goes back to its pool.
    void setDone(bool done);
    float getLeftInset() const { return m_leftInset; }
    float getRightInset() const { return m_rightInset; }
    quorsdk::SymbolID getTextAlignment() const { return m_textAlignment; }
    quorsdk::SymbolID getOverflowMode() const { return m_overflowMode; }
    int32_t getMinHyphenWordLength() const { return m_minHyphenWordLength; }
    int32_t getMinCharsPerLine() const { return m_minCharsPerLine; }
    bool isBreakAll() const { return m_breakAll; }
    bool isFitText() const { return m_fitText; }

    // The paragraph's base list and optional second list; the owner's flags.
    void setBaseProperties(const RenderPropertyListPtr &base, const RenderPropertyListPtr &second);
    const RenderPropertyListPtr &getBaseProperties() const { return m_base; }
    const RenderPropertyListPtr &getSecondProperties() const { return m_second; }
    void setOwner(const std::weak_ptr<TextOwnerFlags> &owner) { m_owner = owner; }
    const std::weak_ptr<TextOwnerFlags> &getOwner() const { return m_owner; }

    // The runs of a paragraph: with reset, its characters and one run over them (scripts
    // resolved unless the container iterates words by the model), else the existing runs
    // restyled; then the content's style ranges and the height records.
    void buildRuns(const ParagraphSource &content, bool reset);
    // Case, small capitals, ligatures, glyphs, fallback and measures for every run, glyph
    // positions running on from 0.
    void transformText();
    // Measures the run's glyphs (font null: the run's own).
    void formatRun(size_t run, float wordSpacing, float letterSpacing, bool kerning, FontInstance *font);

    std::vector<CharRecord> &chars() { return m_chars; }
    const std::vector<CharRecord> &chars() const { return m_chars; }
    std::vector<GlyphRecord> &glyphs() { return m_glyphs; }
    const std::vector<GlyphRecord> &glyphs() const { return m_glyphs; }
    // The record at the index, the records grown to reach it.
    GlyphRecord &glyphAt(int32_t index);
    int32_t getGlyphCount() const { return m_glyphCount; }
    void setGlyphCount(int32_t count) { m_glyphCount = count; }
    std::vector<TextRun> &runs() { return m_runs; }
    const std::vector<TextRun> &runs() const { return m_runs; }
    TransformMap &transformMap() { return m_transformMap; }
    RunHeightList &heights() { return m_heights; }
    const RunHeightList &heights() const { return m_heights; }
    float getParagraphHeight() const { return m_paragraphHeight; }
    const RenderPropertyListPtr &getProperties() const { return m_properties; }
    const ParagraphSource *getContent() const { return m_content; }
    // A glyph came with an advance of its own (shaped or preset).
    bool hasPresetAdvances() const { return m_presetAdvances; }

private:
    // The content's text into the character records and fresh glyph records.
    void copyText(const std::u32string &text);
    // A run's word and letter spacing and kerning switch.
    void spacingOf(const TextRun &run, float &wordSpacing, float &letterSpacing, bool &kerning) const;
    void releaseLineBreakHelper();
    // Takes a line-break helper for the paragraph style's language when there is none.
    void acquireLineBreakHelper();
    void buildHeightMap(const ParagraphSource &content, __RenderPropertyList &properties);
    void caseTransform(size_t &run, TransformMap &passMap, quorsdk::SymbolID &passMode);
    bool usesLigatures(const TextRun &run) const;
    void fallBackForRun(size_t run, bool ligatures, int32_t firstMissing, int32_t lastMissing);
    void fallBackPerCharacter(size_t &run);
    void formatText(size_t run, FontInstance *font, float wordSpacing, float letterSpacing, bool kerning);
    void formatObject(size_t run);

    std::vector<CharRecord> m_chars;
    std::vector<GlyphRecord> m_glyphs;
    int32_t m_glyphCount = 0;
    std::vector<TextRun> m_runs;
    TransformMap m_transformMap;
    RunHeightList m_heights;
    float m_paragraphHeight = 0;
    RenderPropertyListPtr m_base;
    RenderPropertyListPtr m_second;
    RenderPropertyListPtr m_properties;
    const ParagraphSource *m_content = nullptr;
    std::weak_ptr<TextOwnerFlags> m_owner;
    bool m_presetAdvances = false;
    enum PendingRestyle : uint8_t { kNoRestyle, kRestyleRuns, kRestyleFull };
    uint8_t m_pendingRestyle = kNoRestyle;
    __RenderParagraph *m_record = nullptr;
    LineHyphenator *m_hyphenator = nullptr;
    LineBoxProvider *m_lineBoxes = nullptr;

    // Paragraph set-up and the line state.
    LineBreakHelper *m_lineBreakHelper = nullptr;
    LanguageSettings *m_languageSettings = nullptr;
    quorsdk::IDigitalBook *m_document = nullptr;
    RenderPropertyListPtr m_paragraphStyle;
    LineRecord m_lineRecord;
    Container *m_lineContainer = nullptr;
    float m_leftInset = 0;
    float m_rightInset = 0;
    quorsdk::SymbolID m_textAlignment = quorsdk::kSym_null;
    quorsdk::SymbolID m_overflowMode = quorsdk::kSym_normal;
    int32_t m_lineCount = 0;
    int32_t m_nextChar = 0;
    int32_t m_minHyphenWordLength = 0;
    int32_t m_minCharsPerLine = 0;
    bool m_done = false;
    bool m_breakAll = false;
    bool m_fitText = false;
};

// A style's height record: its font's ascent, descent and x-height, its line height in
// whole pixels, its baseline style and whether the line height follows the font.
RunHeightInfo heightsOfStyle(__RenderPropertyList &style);
// Stores the run's height record for its characters, unless the owner does not record
// run heights.
void recordRunHeights(const std::weak_ptr<TextOwnerFlags> &owner, const TextRun &run, RunHeightList &heights);

}  // namespace quor

#endif
