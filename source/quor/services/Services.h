// The services the renderer's entry and structure use of their neighbours: the document
// SDK, layout containers, content elements, fonts, graphics, resources and interaction.
// Each neighbour is one abstract class; quor::services() answers the installed set.
// Until a neighbour is built, its default answers success and does nothing (the SDK's
// default makes the real calls). Tests swap fakes in with ScopedServices; swap only while
// no other thread uses the renderer.
#ifndef QUOR_SERVICES_SERVICES_H
#define QUOR_SERVICES_SERVICES_H

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "IDigitalBook.h"
#include "Position.h"
#include "PropertyValue.h"
#include "SharedPtr.h"
#include "UlxSymbols.h"
#include "render/container/HitResult.h"
#include "render/container/QuorTransform.h"
#include "services/ColorTheme.h"

// The shaping library's font.
typedef struct hb_font_t hb_font_t;

namespace quorsdk {
class __ISimpleIStream;
}

namespace gfx {
class Bitmap;
}

namespace quor {

class __AdaptiveLayoutState;
class __AbstractCanvas;
class __AbstractImage;
class __LayoutState;
class __RenderDocSection;
class __RenderPropertyList;
class AbstractGC;
class AbstractPath;
class AnnotationUI;
class DocRenderImpl;
class DrawContext;
class RenderDocPage;
class SelectionGestureHandler;
class SelectionHandler;
class Settings;
class TextContent;
class TextLayout;
class TextRun;
class __RenderParagraph;
class __TextWrapper;
class Container;
class DecorationInfoMap;
class DecorationRender;
class ContainerRegistry;
class CSourceResource;
class DecorationTypeTable;
class Document;
class IDocument;
class DrawContext;
class PageEventServices;
class PageObjectBase;
class PageSetOwner;
class PageStateSet;
class PageRenderProxy;
class PageResource;
class PdfDocument;
class OffscreenBuffer;
class QshObject;
class AbstractImageProxy;
class ImageCache;
struct ImageRequest;
class PanZoomHandler;
class Proxy;
class RenderDocPage;
class VariableQualityImage;
struct FontFamilyRecord;
struct FontStyle;
struct FrameInformation;
struct PanZoomSnap;
struct ResampledCopy;

namespace Preloader {
class AsyncLoader;
enum class ResultStatusType : int32_t;
}

typedef quorsdk::SharedPtr<__RenderPropertyList> RenderPropertyListPtr;

// What a view's loader finished: a laid-out section with the first set of its chain, or a
// page (its set alone), made for a view at a revision.
struct LoaderResult {
    std::shared_ptr<__RenderDocSection> section;
    int32_t sectionId = 0;
    std::shared_ptr<PageObjectBase> set;
    DocRenderImpl *owner = nullptr;
    int32_t revision = 0;
};

// A zoomed variant of a page the loader laid out, for the set it belongs to.
struct LoaderZoomState {
    std::shared_ptr<PageStateSet> set;
    int32_t key[2] = {0, 0};
    std::shared_ptr<RenderDocPage> page;
};

// A page layout the view posts to its loader: the render section to lay out from, the set
// of the page, the kind, its flags (kind 2: no neighbour forward, none backward, OpenGL)
// and the view and revision the result belongs to.
struct PageLayoutRequest {
    std::shared_ptr<__RenderDocSection> section;
    std::shared_ptr<PageStateSet> set;
    int32_t kind = 0;
    bool flags[3] = {false, false, false};
    DocRenderImpl *owner = nullptr;
    int32_t revision = 0;
    // Kind 0 is the pages after the set; kind 3 a zoom state of the set laid out and rendered
    // on the canvas with the settings.
    int32_t key[2] = {0, 0};
    std::shared_ptr<Settings> settings;
    std::shared_ptr<__AbstractCanvas> canvas;
};

// Document SDK start and stop.
class SdkServices {
public:
    virtual ~SdkServices() {}
    virtual void startSdk() = 0;
    virtual void stopSdk() = 0;
};

// Layout containers.
class ContainerServices {
public:
    virtual ~ContainerServices() {}
    // A new container (caller owns) of the kind the node's `layout` names, else `layout`.
    virtual Container *createLayoutContainer(const RenderPropertyListPtr &node, quorsdk::SymbolID layout) = 0;
    // Sets the knockout flag in the container's state flags.
    virtual void markKnockout(Container *container) = 0;

    // What render conditions read of a section layout state.
    virtual int32_t getLocalPageNumber(const __LayoutState *state) = 0;
    virtual int32_t getLastParagraphMark(const __LayoutState *state) = 0;
    // The state holds content registered under the symbol; atEnd: that content is used up.
    virtual bool hasRegisteredContent(const __LayoutState *state, quorsdk::SymbolID symbol, bool *atEnd) = 0;
    // The settings and the string table of the view whose render state owns the layout
    // state; null when there are none.
    virtual const Settings *getLayoutSettings(const __LayoutState *state) = 0;
    virtual quorsdk::IStringTable *getLayoutStringTable(const __LayoutState *state) = 0;
    // A length property of the node in device units (the container length resolver);
    // percentages refer to the reference length.
    virtual float resolveLength(const __RenderPropertyList &node, const quorsdk::PropertyValue &value,
                                float reference) = 0;

    // What page handles ask of a page container. The page is drawn from its render image
    // (a content view draws itself).
    virtual bool usesRenderImage(Container &page) = 0;
    virtual bool isVirtualPanelView(Container &page) = 0;
    virtual bool needsUpdate(Container &page, bool gl) = 0;
    virtual bool needsRedraw(Container &page, bool *dirty) = 0;
    // Brings the position into view; false when the page does not hold it.
    virtual bool revealPosition(Container &page, const quorsdk::Position &position) = 0;
    // The page's pan and zoom: any handler of its tree is active; the handler of its pan/zoom
    // container marked as being drawn (taking its target state first when asked), unmarked.
    virtual bool isPageZoomed(RenderDocPage &page) = 0;
    virtual void beginPanZoomDraw(RenderDocPage &page, bool takeTargetState) = 0;
    virtual void endPanZoomDraw(RenderDocPage &page) = 0;
    // The page's resource handed to component viewers; empty when it has none.
    virtual std::shared_ptr<PageResource> getPageResource(RenderDocPage &page) = 0;
    // The page's pan and zoom as a transform; the identity when nothing applies.
    virtual QuorTransform getPanZoomTransform(Container &page) = 0;
    // Drops the resources that became available; the number the page still waits for.
    virtual int32_t recheckPendingResources(RenderDocPage &page) = 0;
    // The draw of a page that waits for resources.
    virtual void drawDeferred(RenderDocPage &page, __AbstractCanvas *canvas) = 0;
    virtual void installDecorationRenderer(DocRenderImpl *view, __AbstractCanvas *canvas) = 0;
    virtual void drawDecorations(RenderDocPage &page, DrawContext &context) = 0;
    // An image content whose format is pdf.
    virtual bool isPdfImage(Container &content) = 0;
    // The page's render image, worked through the view's loader: one quality step (true:
    // changed), preparation (true: ready), a background update at a quality, and the draw at
    // (0, 0) (false: no image; moreSteps: further quality steps are pending).
    virtual bool stepImageQuality(RenderDocPage &page, DocRenderImpl *view, bool gl) = 0;
    virtual bool prepareImage(RenderDocPage &page, DocRenderImpl *view, bool paused, bool gl) = 0;
    virtual void updateImage(RenderDocPage &page, DocRenderImpl *view, int32_t quality, bool gl) = 0;
    virtual bool drawImage(RenderDocPage &page, DocRenderImpl *view, __AbstractCanvas &canvas, int32_t drawParameters,
                           bool gl, bool *moreSteps) = 0;
    // The orientations in which the section scrolls smoothly, from its metadata (words
    // among "portrait", "landscape" and "always"); false when the book gives no such list
    // for the section.
    virtual bool getSmoothScrolling(IDocument *document, uint32_t sectionKey, std::string &out) = 0;
};

// The content containers built through the content factory table.
enum class ContentClass {
    Text,
    Component,
    List,
    ListItem,
    Table,
    TableRow,
    Caption,
    HorizontalRule,
    SVG,
    Image,
    Plugin,
};

// Content elements.
class ContentServices {
public:
    virtual ~ContentServices() {}
    // A new content container (caller owns) over the node.
    virtual Container *createContent(ContentClass kind, const RenderPropertyListPtr &node) = 0;
    // Opens the file as a book and merges its resources into the shared resource list;
    // false for a null path or a file or content that cannot be read.
    virtual bool openResourceBundle(const char *path) = 0;
    // Icon cache, shared resource list, PDF layer and PDF document cache: each made when
    // absent / freed when present.
    virtual void createLibraryState() = 0;
    virtual void destroyLibraryState() = 0;
    // The document's registry of containers waiting for resources; may be empty.
    virtual std::shared_ptr<ContainerRegistry> createContainerRegistry(Document &document) = 0;
    // Attaches the registry's containers whose resources became available and lists them.
    virtual void attachAvailableContainers(const std::shared_ptr<ContainerRegistry> &registry,
                                           std::vector<Container *> &out) = 0;
    // The registry's entries for a new canvas over the same graphics context; its graphics
    // dropped.
    virtual void refreshContainerRegistry(const std::shared_ptr<ContainerRegistry> &registry) = 0;
    virtual void dropRegistryGraphics(const std::shared_ptr<ContainerRegistry> &registry) = 0;
    // The view's plug-in manager: the plug-ins of the page for a canvas size; attached again
    // after a re-layout.
    virtual void updatePlugins(DocRenderImpl *view, RenderDocPage &page, int32_t width, int32_t height) = 0;
    virtual void reattachPlugins(DocRenderImpl *view, RenderDocPage &page) = 0;
};

// A glyph's box relative to the pen position (top negative above the baseline) and its
// advance.
struct GlyphMetrics {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    float advance = 0;
};

// One glyph to draw: its index (the low 16 bits count), words the fonts do not read, and the
// pen position on the baseline.
struct GlyphDrawRecord {
    int32_t glyph = 0;
    int32_t reserved[6] = {};
    float x = 0;
    float y = 0;
};

// Outlined text: the outline and fill colours, the line width and the canvas's path draw mode.
struct TextStrokeStyle {
    uint32_t strokeColor = 0;
    uint32_t fillColor = 0;
    float lineWidth = 0;
    int32_t reserved = 0;
    int32_t drawMode = 0;
};

// What reservedRecord answers.
struct FontReservedRecord {
    int32_t words[8] = {};
};

class Font;
struct Outline;

// A font at a size, one baseline style and one set of synthesised style changes, shared
// by counting: made with one reference; the last release deletes it. Safe to share across
// threads. Lengths are pixels at the instance's size; vertical metrics are measured upwards
// from the baseline, baseline shifts are added to a downward y. Colours are 0xAARRGGBB; an
// alpha byte of 0 draws opaque. The canvas handle is a pointer to the caller's canvas pointer.
class FontInstance {
public:
    FontInstance() : FontInstance(nullptr) {}
    explicit FontInstance(Font *face) : m_face(face), m_references(1), m_serial(nextSerial())
    {
        m_metrics.reserve(8);
    }
    FontInstance(const FontInstance &) = delete;
    FontInstance &operator=(const FontInstance &) = delete;

    // The instance can render.
    virtual bool isValid() const { return true; }
    // The same font (render property lists compare their fonts with it).
    virtual bool equals(const FontInstance &other) const { return this == &other; }
    // The glyph for a character, 0 when the font has none.
    virtual int32_t getGlyphIndex(char32_t codePoint) const { return (void)codePoint, 0; }
    virtual Font *getFont() const { return m_face; }
    // The face's box in design units: left, top, right, bottom.
    virtual void getBoundingBox(int32_t box[4]) const { box[0] = box[1] = box[2] = box[3] = 0; }
    virtual float getAscent() const = 0;
    // Below the baseline: negative or 0.
    virtual float getDescent() const { return 0; }
    // The shift of the instance's own baseline style (getBaselineShift (style) of it).
    virtual float getBaselineShift() const = 0;
    virtual float getUnderlineThickness() const { return 0; }
    virtual float getUnderlinePosition() const { return 0; }
    virtual float getStrikethroughThickness() const { return 0; }
    // Callers negate it for the upward offset of the line.
    virtual float getStrikethroughPosition() const { return 0; }
    virtual float getOverlineThickness() const { return getUnderlineThickness(); }
    virtual float getOverlinePosition() const { return float((getAscent() + getCapHeight()) * 0.5); }
    // The height of capital letters; the ascent when the font does not say.
    virtual float getCapHeight() const { return getAscent(); }
    virtual float getXHeight() const = 0;
    // The size the instance was made for, and the scale sizes of the shaping font.
    virtual float getFontSize() const = 0;
    virtual float getHorizontalSize() const { return getFontSize(); }
    virtual float getVerticalSize() const { return getHorizontalSize(); }
    virtual void reservedGlyphOperation(int32_t a, int32_t b, int32_t c, int32_t d)
    {
        (void)a, (void)b, (void)c, (void)d;
    }
    // A point of the glyph's outline, for the shaping library.
    virtual bool getGlyphContourPoint(int32_t glyph, int32_t point, float &x, float &y)
    {
        (void)glyph, (void)point, (void)x, (void)y;
        return false;
    }
    virtual FontReservedRecord reservedRecord() const { return FontReservedRecord(); }
    // The glyph's metrics, computed once and kept; 1001 when known, else what the
    // computation answered (nothing is kept then).
    virtual int32_t getGlyphMetrics(int32_t glyph, GlyphMetrics &metrics);
    // One glyph with its pen at (x, y); 1001.
    virtual int32_t drawGlyph(std::shared_ptr<__AbstractCanvas> *canvas, const int32_t *glyph, float x, float y,
                              uint32_t color)
    {
        (void)canvas, (void)glyph, (void)x, (void)y, (void)color;
        return 1001;
    }
    // The records in one colour; 1001.
    virtual int32_t drawGlyphs(std::shared_ptr<__AbstractCanvas> *canvas, uint32_t color,
                               const GlyphDrawRecord *records, int32_t count, int32_t flag)
    {
        (void)canvas, (void)color, (void)records, (void)count, (void)flag;
        return 1001;
    }
    // Layout rounds the positions it computes to whole pixels (halves away from zero).
    virtual bool usesIntegralPositions() const { return false; }
    // Appends the glyph's outline in pixels, y downwards, pen at (0, 0); false when it has none.
    virtual bool getGlyphOutline(int32_t glyph, Outline &outline)
    {
        (void)glyph, (void)outline;
        return false;
    }
    // Uncached metrics; the base knows only the advance.
    virtual int32_t computeGlyphMetrics(int32_t glyph, GlyphMetrics &metrics)
    {
        metrics = GlyphMetrics();
        metrics.advance = getGlyphAdvanceX(glyph);
        return 1001;
    }
    // The advance vector; either output may be null.
    virtual void getGlyphAdvance(int32_t glyph, float *x, float *y) const
    {
        if (x) *x = getGlyphAdvanceX(glyph);
        if (y) *y = 0.0f;
    }
    virtual float getGlyphAdvanceX(int32_t glyph) const { return (void)glyph, 0.0f; }
    // 0 for the baseline style normal, -0.33 x ascent for superscript, +0.33 x ascent else.
    virtual float getBaselineShift(int32_t style) const;

    // The glyph of U+0020 (looked up once).
    virtual int32_t getSpaceGlyph();
    // The glyph of U+2026 (looked up once), 0 when the font has none.
    int32_t getEllipsisGlyph();
    static char32_t ellipsisCodePoint() { return 0x2026; }
    // Advances of U+0020, of U+002D (the space when the font has none), of the digit zero (the
    // space when there is none) and of U+2026 (glyph 0 when there is none); kept once greater
    // than 0.
    float getSpaceWidth();
    virtual float getHyphenWidth();
    virtual float getZeroWidth();
    float getEllipsisWidth();
    void getAdvanceOf(int32_t glyph, float &x) const { getGlyphAdvance(glyph, &x, nullptr); }
    // The advance from getGlyphMetrics (0 when that fails).
    float getGlyphWidth(int32_t glyph);
    // Without a stroke style the records as drawGlyphs draws them; with one their outlines,
    // filled and stroked in its colours and drawn in its mode (the colour is not used then).
    // 1007 without records.
    int32_t drawText(std::shared_ptr<__AbstractCanvas> *canvas, uint32_t color, const GlyphDrawRecord *records,
                     int32_t count, const TextStrokeStyle *stroke);

    // An instance that only its face's cache holds does not keep the face alive; while any
    // other holder has it, it holds one reference of its face.
    void addRef()
    {
        if (m_references.fetch_add(1, std::memory_order_acq_rel) == 1) holdFace(true);
    }
    void release()
    {
        int32_t before = m_references.fetch_sub(1, std::memory_order_acq_rel);
        // Either may delete this; nothing of it is touched afterwards.
        if (before == 1)
            delete this;
        else if (before == 2)
            holdFace(false);
    }
    int32_t getReferenceCount() const { return m_references.load(std::memory_order_relaxed); }
    // Unique among all instances of the process, so that caches never take a later instance
    // at the same address for this one.
    uint64_t getSerial() const { return m_serial; }
    // The shaping library's font of the instance: made on first use by the text system,
    // destroyed with the instance.
    std::atomic<hb_font_t *> &shapingFont() { return m_shapingFont; }

    // What the face synthesises for this instance (the face stores them after making it).
    int32_t weightDelta = 0;
    int32_t stretchPercent = 100;
    uint8_t syntheticSlant = 0;
    uint8_t secondSynthesis = 1;

protected:
    virtual ~FontInstance();

private:
    static uint64_t nextSerial();
    float cachedWidth(std::atomic<float> &cache, int32_t glyph);
    // Adds (true) or drops a reference of the face, when there is one.
    void holdFace(bool hold);

    Font *m_face;
    std::atomic<float> m_spaceAdvance{0};
    std::atomic<float> m_hyphenAdvance{0};
    std::atomic<float> m_ellipsisAdvance{0};
    std::atomic<float> m_zeroAdvance{0};
    std::atomic<int32_t> m_hyphenGlyph{0};
    std::atomic<int32_t> m_ellipsisGlyph{-1};
    std::atomic<int32_t> m_spaceGlyph{0};
    std::atomic<int32_t> m_references;
    const uint64_t m_serial;
    std::atomic<hb_font_t *> m_shapingFont{nullptr};
    std::mutex m_metricsMutex;  // guards m_metrics
    std::unordered_map<int32_t, GlyphMetrics> m_metrics;
};

// The font system's options for a language (hyphenation, locale data).
class LanguageOptions;

// A hyphenation dictionary built from a book's own bytes.
class Hyphenator {
public:
    virtual ~Hyphenator() {}
};

// Text, fonts and hyphenation.
class FontServices {
public:
    virtual ~FontServices() {}
    virtual int32_t initialize() = 0;
    virtual void shutdown() = 0;
    // 1001 changed, 1011 already the default, 1013 unknown family.
    virtual int32_t setDefaultFont(const char *family) = 0;
    // 1001 or 1014.
    virtual int32_t addGlobalFonts(const FontFamilyRecord *records, int32_t count) = 0;
    // 1001, 1013 or 1016.
    virtual int32_t removeGlobalFonts(int32_t count, const FontFamilyRecord *records) = 0;
    // The font system's language and script indices; negative when unknown.
    virtual int32_t languageIndex(const char *language) = 0;
    virtual int32_t scriptIndex(const char *script) = 0;
    // 1001 when the list holds a known family afterwards, else 1017.
    virtual int32_t setFallbackFonts(int32_t language, int32_t script, const char *const *families,
                                     int32_t count) = 0;
    virtual void resetFallbackFonts() = 0;
    // Out code 1001, 1013 or 1015 (never null here).
    virtual bool isFontAvailable(const char *family, int32_t a, int32_t b, int32_t c, uint8_t flag,
                                 int32_t *code) = 0;
    virtual void initLigatureStateMachine() = 0;
    virtual void destroyLigatureStateMachine() = 0;
    virtual void initializeHyphenation() = 0;
    virtual void destroyHyphenation() = 0;
    virtual void buildScreenSizeCurves() = 0;
    virtual void destroyScreenSizeCurves() = 0;
    // Registers a font the book embeds, for that book only.
    virtual void addDocumentFont(const quorsdk::SharedPtr<quorsdk::__ISimpleIStream> &stream,
                                 quorsdk::IDigitalBook *book, const char *family, int32_t style, int32_t weight,
                                 int32_t stretch) = 0;
    // Removes the document fonts registered for the book.
    virtual void removeDocumentFonts(quorsdk::IDigitalBook *book) = 0;
    // Removes the faces registered for the node's owner, as removeDocumentFonts does for a
    // book: its book, else the one owner every list without a book shares (the platform
    // faces those lists asked for go, and their next request starts afresh).
    virtual void removeNodeFonts(const __RenderPropertyList &node) { (void)node; }
    // A dictionary (caller owns) from the bytes, its words in the string table; null when
    // the bytes hold none.
    virtual Hyphenator *createHyphenator(const unsigned char *bytes, int32_t length,
                                         quorsdk::IStringTable *strings) = 0;
    // The node's font instance with a reference for the caller; null when none matches.
    virtual FontInstance *getFontInstance(const __RenderPropertyList &node) = 0;
    // The options of a language name; null when unknown.
    virtual const LanguageOptions *findLanguage(const char *name) = 0;

    // The paragraph engine: lays the paragraph out into lines of the content; true when the
    // content must stop (its page is full).
    virtual bool layoutParagraph(__RenderParagraph &paragraph, TextContent &content) = 0;
    // The paragraph's intrinsic width within the limit; second, when given, gets its second
    // measure.
    virtual float measureParagraph(__RenderParagraph &paragraph, float limit, float *second) = 0;
    // Text layout steps of paragraph preparation. Runs are addressed by their index in the
    // layout's run list.
    // Gives characters start..end the style, splitting runs at the range ends.
    virtual void applyStyleRange(TextLayout &layout, int32_t start, int32_t end, const RenderPropertyListPtr &style) = 0;
    // Settles the run list once the style ranges are applied.
    virtual void finishRuns(TextLayout &layout) = 0;
    // Splits the run at the character: the run keeps at..last, a new run first..at - 1 is
    // inserted before it. False when nothing was split.
    virtual bool splitRun(TextLayout &layout, size_t run, int32_t at) = 0;
    // Gives every character record its ICU script.
    virtual void resolveScripts(TextLayout &layout) = 0;
    // Fills the layout's transform map with the run's characters in the case mode
    // (uppercase, lowercase, titlecase) under the run's locale; answers the ICU status.
    virtual int32_t transformCase(TextLayout &layout, size_t run, quorsdk::SymbolID mode) = 0;
    // Small capitals for the run: feature flags, or synthesized pieces (the run may split;
    // the index then names the first piece).
    virtual void applySmallCaps(TextLayout &layout, size_t &run, quorsdk::SymbolID glyphTransform) = 0;
    // Resolves the run's OpenType features for its script and language; true when the run
    // shows ligatures.
    virtual bool resolveRunFeatures(TextLayout &layout, size_t run) = 0;
    // Writes the run's glyph records from its first glyph on and sets its last glyph (the
    // transformed characters while the transform map is active); the first and the last
    // character left without a glyph, -1 when none.
    virtual void mapGlyphs(TextLayout &layout, size_t run, bool ligatures, int32_t &firstMissing,
                           int32_t &lastMissing) = 0;
    // A fallback family for the whole run; false when none.
    virtual bool findFallbackFamily(TextLayout &layout, size_t run, std::string &family) = 0;
    // A fallback family and its glyph for one character; false when none.
    virtual bool findFallbackFamily(TextLayout &layout, size_t run, char32_t codePoint, std::string &family,
                                    int32_t &glyph) = 0;
    // The kerning between two glyphs; false when there is none. With override the value
    // already includes the left glyph's advance.
    virtual bool getKerning(FontInstance &instance, int32_t left, int32_t right, float &value, bool &override) = 0;
    // The advance of an identifier-ignorable character; the glyph may change.
    virtual float getCharAdvance(FontInstance &instance, int32_t &glyph, char32_t codePoint) = 0;
    // A new text block for labels; empty when there is none (labels are then skipped).
    virtual std::shared_ptr<__TextWrapper> createTextWrapper() = 0;
    // The hyphenation dictionary for a language id and a country (null: none); null when
    // there is none.
    virtual const char *chooseHyphenationDictionary(int32_t language, const char *country)
    {
        return (void)language, (void)country, nullptr;
    }
    // Starts loading the hyphenation dictionary of the language (a code or locale) ahead of
    // its first use; nothing for a language without one.
    virtual void preloadHyphenation(const char *language) { (void)language; }
    // The family list names a font of the book (not a global or platform face).
    virtual bool isDocumentFontFamily(const char *family) { return (void)family, false; }
    // The registry's face of the family in the style for the node's owner, registering a
    // platform family on demand (with substitution: the family's substitute first); the
    // default font when nothing matches, none without a registry. Borrowed: the registry
    // keeps it alive.
    virtual Font *getFont(const FontStyle &style, const char *family, const __RenderPropertyList *node,
                          bool substitute)
    {
        return (void)style, (void)family, (void)node, (void)substitute, nullptr;
    }
    // The id of a family name in the family table, -1 when it has none; the name of an id,
    // null when there is none.
    virtual int32_t findFamilyId(const char *family) { return (void)family, -1; }
    virtual const char *getFamilyName(int32_t id) { return (void)id, nullptr; }
};


// Graphics back-ends.
class GraphicsServices {
public:
    virtual ~GraphicsServices() {}
    virtual void createOwnerObjectRegistry() = 0;
    virtual void releaseAllOwnerObjects() = 0;
    virtual void releaseOwnerObjects(const void *owner) = 0;
    // The calling thread is a registered GL thread.
    virtual bool isGLThread() = 0;
    virtual void clearGLThreadRegistry() = 0;
    // Deletes the GL objects other threads queued; on a registered GL thread only.
    virtual void flushGLResources() = 0;
    virtual void freePixelScratchBuffer() = 0;
    virtual void freeTileScratchBuffer() = 0;
    virtual void freeBufferPool() = 0;
    // Draws an icon of the standard table at (0, 0) in the size (a size of 0 keeps the icon's
    // own). The icon cache's textures released (a view dropped its graphics; the icons stay
    // cached), or its icons dropped (the bundles changed: the next draw loads them again).
    virtual void drawStandardIcon(__AbstractCanvas &canvas, int32_t index, float width, float height) = 0;
    virtual void emptyIconCache() = 0;
    virtual void clearIconCache() {}
    // The size of an icon of the standard table at scale 1 (its artwork's); false for an
    // index above 18 or an icon that cannot be made.
    virtual bool getStandardIconSize(int32_t index, float &width, float &height)
    {
        return (void)index, (void)width, (void)height, false;
    }
    // The theme of a preset: 0 the default theme, 1-4 the preset with contrast adjustment,
    // 6 none (empty); 5 and every other index the default theme.
    virtual std::shared_ptr<IColorTheme> createColorTheme(int32_t index) = 0;
    // A canvas of the size over the context; empty when none can be made.
    virtual std::shared_ptr<__AbstractCanvas> createCanvas(const std::shared_ptr<AbstractGC> &gc, int32_t width,
                                                           int32_t height) = 0;
    // The PDF in the resource's data; empty when none can be opened.
    virtual std::shared_ptr<PdfDocument> openPdfDocument(
        const quorsdk::SharedPtr<quorsdk::__ISimpleIStream> &stream) = 0;
    // A native image over the bitmap's pixels (shared) with the logical size, keeping the
    // source resource alive; empty when none can be made.
    virtual std::shared_ptr<__AbstractImage> createImageFromBitmap(const gfx::Bitmap &bitmap, float width,
                                                                   float height,
                                                                   const std::shared_ptr<CSourceResource> &source) = 0;
    // Empties the record, then fills it with a texture of the pixels (BGRA, or one byte per
    // pixel with greyPixels) resampled to fit the canvas when the picture is not landscape
    // and the fitting scale is not 1; else it stays empty.
    virtual void createResampledCopy(ResampledCopy &copy, const uint8_t *pixels, int32_t width, int32_t height,
                                     int32_t canvasWidth, int32_t canvasHeight, int32_t strideBytes,
                                     bool greyPixels) = 0;
    // A straight rule from start to end in the border style solid, dashed or dotted (none
    // draws nothing, any other style is solid), weight x scale wide, centred on the points;
    // false when nothing was drawn.
    virtual bool drawBorderLine(__AbstractCanvas &canvas, const PointF &start, const PointF &end,
                                quorsdk::SymbolID style, float weight, uint32_t color, float scale) = 0;
    // A new empty path the software canvas draws and clips with; empty when there is none.
    virtual std::shared_ptr<AbstractPath> createPath() = 0;
    // The floor, or the ceiling for a value within 0.0001 below the next integer.
    virtual float floorWithTolerance(float value) = 0;
    // Off-screen buffers of faded elements (OpenGL canvases only): a buffer of the size
    // (empty when none can be made); drawing on the canvas goes into it until the canvas's
    // frame is restored (false on another canvas); its picture drawn at (x, y) with the
    // opacity (false when nothing was drawn).
    virtual std::shared_ptr<OffscreenBuffer> createOffscreenBuffer(int32_t width, int32_t height, bool blend) = 0;
    virtual bool bindOffscreenBuffer(const std::shared_ptr<OffscreenBuffer> &buffer, __AbstractCanvas &canvas) = 0;
    virtual bool drawOffscreenBuffer(const std::shared_ptr<OffscreenBuffer> &buffer, __AbstractCanvas &canvas,
                                     float x, float y, float opacity) = 0;
    // Draws the vector drawing's elements on the canvas; a drawing result code (1001 drawn).
    virtual int32_t drawQsh(__AbstractCanvas &canvas, QshObject &drawing) = 0;
};

// What a tiled image is made with: the device scale, the natural size, the scale the
// content wants and the page rectangle it is shown in.
struct TiledImageSizes {
    double deviceScale = 1.0;
    float width = 0;
    float height = 0;
    double wantedScale = 1.0;
    Rectangle pageRect;
};

// Resources and preloading.
class ResourceServices {
public:
    virtual ~ResourceServices() {}
    virtual void createCacheManager() = 0;
    virtual void setCacheLimits(int64_t first, int64_t second) = 0;
    virtual void releaseAllCaches() = 0;
    virtual void destroyCacheManager() = 0;
    // Enters a proxy that was just made into the cache manager (which keeps it weakly).
    virtual void addProxy(const std::weak_ptr<Proxy> &proxy) = 0;
    // An image of the resource the symbol names, kept at a variable quality for the scale;
    // empty when there is none.
    virtual std::shared_ptr<VariableQualityImage> createImage(quorsdk::SymbolID resource, double scale) = 0;
    // The render image of a page, made from the cache manager over a weak reference to the
    // page; empty when there is none.
    virtual std::shared_ptr<VariableQualityImage> createPageImage(const std::weak_ptr<RenderDocPage> &page) = 0;

    // A view's loader thread. Posting work to it and waiting is only done off that thread.
    virtual bool isLoaderThread(Preloader::AsyncLoader *loader) = 0;
    // Lays the section out on the loader and waits; the view takes the result in.
    virtual void layoutSection(Preloader::AsyncLoader *loader, int32_t sectionId, int32_t flags) = 0;
    // Lays out the pages after the set on the loader and waits.
    virtual void layoutPages(Preloader::AsyncLoader *loader, const std::shared_ptr<PageStateSet> &set,
                             int32_t flags) = 0;
    // Has a page image rendered (or upgraded) in the background.
    virtual void requestRender(VariableQualityImage &image, Preloader::AsyncLoader *loader, int32_t flag,
                               bool openGL) = 0;
    // A view's use of its loader: erases the queued work items; hands it the view's GL
    // context (or has it release its own); whether its thread runs; the finished layouts and
    // zoom states (those of the owner and revision) taken out of its lists; a zoom state laid
    // out and rendered, waited for; a request's work done on the calling thread (the loader's
    // own requests, which it cannot post to itself).
    virtual void cancelQueuedWork(Preloader::AsyncLoader *loader) = 0;
    // The queued work of one view on a loader it shares (its page renders, and the layouts
    // and state preparations made for it or its page state sets) is withdrawn; the rest
    // stays. Without wait only the background work goes. With wait every such item goes and
    // the call returns once an item that ran for the view has finished (off the loader
    // thread, while the thread runs).
    virtual void cancelViewWork(Preloader::AsyncLoader *loader, DocRenderImpl *view, bool wait) = 0;
    virtual void setPreloaderGLContext(Preloader::AsyncLoader *loader, bool release,
                                       const std::shared_ptr<AbstractGC> &gc) = 0;
    virtual bool isPreloaderRunning(Preloader::AsyncLoader *loader) = 0;
    virtual void takeResults(Preloader::AsyncLoader *loader, std::vector<LoaderResult> &out) = 0;
    virtual void takeZoomStates(Preloader::AsyncLoader *loader, DocRenderImpl *owner, int32_t revision,
                                std::vector<LoaderZoomState> &out) = 0;
    virtual void layoutAndRenderState(Preloader::AsyncLoader *loader, const PageLayoutRequest &request) = 0;
    virtual void performNow(const PageLayoutRequest &request) = 0;
    // The loader thread of a view over the book (caller owns; ends with destroyPreloader);
    // null while there is none. Start runs it unless it runs; stop ends it and clears its
    // pending flag.
    virtual Preloader::AsyncLoader *createPreloader(const quorsdk::SharedPtr<quorsdk::IDigitalBook> &book,
                                                    DocRenderImpl *view) = 0;
    virtual void startPreloader(Preloader::AsyncLoader *loader) = 0;
    virtual void stopPreloader(Preloader::AsyncLoader *loader) = 0;
    virtual void destroyPreloader(Preloader::AsyncLoader *loader) = 0;
    // Lays a page out again on the loader and waits (kind 1 from the book's structure, kind 2
    // the neighbours the page lacks).
    virtual void layoutPageFromStructure(Preloader::AsyncLoader *loader, const PageLayoutRequest &request) = 0;
    // Queues a render of the page on the loader; the image goes back to the proxy
    // (PageRenderProxy::storeRenderedImage) when it is done. The answer turns ready when the
    // render has ended (empty when nothing was queued).
    virtual std::shared_future<Preloader::ResultStatusType> renderPage(Preloader::AsyncLoader *loader, const std::shared_ptr<RenderDocPage> &page,
                            int32_t request, const std::shared_ptr<PageRenderProxy> &proxy) = 0;
    // Adds the deltas (bytes; negative when freed) to the cache manager's decoded-memory and
    // texture-memory usage.
    virtual void adjustUsage(int64_t memoryDelta, int64_t textureDelta) = 0;
    // An image proxy that decodes the resource (or thumbnail) with the id of the book at the
    // quality (1 full) and the request; empty when none can be made.
    virtual std::shared_ptr<AbstractImageProxy> createImageProxy(quorsdk::IDigitalBook *book, quorsdk::SymbolID id,
                                                                 int32_t quality, const ImageRequest &request) = 0;
    // A tiled image of the resource (PDF pages) with the sizes; empty when none can be made.
    virtual std::shared_ptr<VariableQualityImage> createTiledImage(quorsdk::SymbolID resource,
                                                                   const TiledImageSizes &sizes) = 0;
    // A variable-quality image over the proxy's image; empty when none can be made.
    virtual std::shared_ptr<VariableQualityImage> createVariableQualityImage(
        const std::shared_ptr<AbstractImageProxy> &image, bool lowQualityAllowed) = 0;
    // The cache manager's image maps; null while there is no cache manager.
    virtual ImageCache *getImageCache() = 0;
    // The drawing context changed: every cached texture proxy made to go stale on such a
    // change owes a new upload of its full-quality texture.
    virtual void markTexturesStale() = 0;
};

// Laid-out pages, render sections and section layout states, as page state sets and the
// section page cache use them.
class PageServices {
public:
    virtual ~PageServices() {}
    // A render section for the id over the structure the owner's book gives for it.
    virtual std::shared_ptr<__RenderDocSection> createRenderSection(PageSetOwner &owner, int32_t sectionId) = 0;
    // The id its section structure reports.
    virtual int32_t getSectionId(__RenderDocSection &section) = 0;
    // The id of the book section that holds the position: an SDK code, 0 when found.
    virtual int32_t findSectionId(PageSetOwner &owner, const quorsdk::Position &position, int32_t &out) = 0;

    // A layout state from the start of the section, the set of the page it lays out next
    // (linked after the set it produced before; empty when it is done), and whether it is
    // done.
    virtual std::shared_ptr<__LayoutState> createLayoutState(const std::shared_ptr<__RenderDocSection> &section) = 0;
    virtual std::shared_ptr<PageObjectBase> layoutNextPage(__LayoutState &state) = 0;
    virtual bool isLayoutComplete(__LayoutState &state) = 0;
    // A layout of one page of the section over a copy of a page's layout state, which stays
    // as it is; empty without a state or a section.
    virtual std::shared_ptr<__AdaptiveLayoutState> createStructureLayout(
        const std::shared_ptr<__LayoutState> &pageState, const std::shared_ptr<__RenderDocSection> &section) = 0;
    // Its page from the section's template; null when none was made or the layout was
    // stopped (its cancel request).
    virtual std::shared_ptr<RenderDocPage> layoutPageFromStructure(__AdaptiveLayoutState &layout) = 0;

    virtual bool containsPosition(RenderDocPage &page, const quorsdk::Position &position) = 0;
    virtual bool isBlank(RenderDocPage &page) = 0;
    // Hands the page's context object to every container of the page.
    virtual void setPageContext(RenderDocPage &page, const std::shared_ptr<uint8_t> &context) = 0;
    // Carries zoom and pan of the source page over; true when a state was carried.
    virtual bool transferZoom(RenderDocPage &target, RenderDocPage &source) = 0;
    // True when ready.
    virtual bool prepareContent(RenderDocPage &page, int32_t quality, bool openGL, int32_t a, int32_t b) = 0;
    virtual void preparePage(RenderDocPage &page, int32_t flag, int32_t a, bool b) = 0;
    virtual void setContentActive(RenderDocPage &page, bool on) = 0;
    // A result code: 1001 drawn.
    virtual int32_t draw(RenderDocPage &page, __AbstractCanvas *canvas, int32_t flags, DrawContext *context) = 0;
    // True when anything moved.
    virtual bool stepAnimations(RenderDocPage &page, const FrameInformation *frame) = 0;
    virtual bool hasDecorationMap(RenderDocPage &page) = 0;
    virtual void attachDecorations(RenderDocPage &page) = 0;
    virtual void updateRenderImage(RenderDocPage &page) = 0;
    // Made on first use; empty when the page has none.
    virtual std::shared_ptr<VariableQualityImage> getRenderImage(RenderDocPage &page) = 0;
    // The zoom container after or before the given one on the page; null at either end.
    virtual Container *getAdjacentZoomContainer(RenderDocPage &page, Container *container, bool forward) = 0;
    // Performs the content's action on the whole page: a zoom builds the zoomed page and adds
    // it to the set under the key it writes ({container id, ordinal}).
    virtual void performAction(RenderDocPage &page, const quorsdk::PropertyValue &action, int32_t ordinal,
                               int32_t key[2], PageStateSet &set) = 0;
    // Builds the page of the first (forward) or last panel, adds it to the set and writes
    // its key; nothing when the page has no panel.
    virtual void createPanelPage(RenderDocPage &page, int32_t key[2], bool forward, PageStateSet &set) = 0;
};

// Annotations, selection and interaction.
class InteractionServices {
public:
    virtual ~InteractionServices() {}
    virtual std::shared_ptr<DecorationTypeTable> createDecorationTypeTable() = 0;
    // The objects a document view makes.
    virtual std::shared_ptr<SelectionHandler> createSelectionHandler(DocRenderImpl *view, double value, bool flag) = 0;
    virtual std::shared_ptr<SelectionGestureHandler> createSelectionGestureHandler(
        double value, const std::shared_ptr<SelectionHandler> &handler, int32_t period) = 0;
    virtual std::shared_ptr<AnnotationUI> createAnnotationUI(Document &document) = 0;
    // The annotation interface becomes the document's decoration listener.
    virtual void registerDecorationListener(Document &document, const std::shared_ptr<AnnotationUI> &ui) = 0;
    // The view's frame statistics after a timed render.
    virtual void recordFrame(DocRenderImpl *view, int64_t frameStart, __AbstractCanvas *canvas) = 0;
    // The decorations the page's document gives for the range [first, last], as a new map;
    // an empty map when there are none.
    virtual std::shared_ptr<DecorationInfoMap> buildDecorationMap(RenderDocPage &page, const quorsdk::Position &first,
                                                                  const quorsdk::Position &last) = 0;
    // The highlight drawer of the section; empty when there is none.
    virtual std::shared_ptr<DecorationRender> createDecorationRender(
        const std::shared_ptr<__RenderDocSection> &section) = 0;

    // The animations and gestures of a container's pan and zoom; each takes the handler's
    // lock itself. Time comes only from the steps (microseconds).
    // A zoom to the zoom with the offset going to (x, y) over the duration; by default
    // applied at once.
    virtual void startPanZoom(PanZoomHandler &handler, double x, double y, double zoom, int32_t durationMs) = 0;
    // A slide to the snap point (scaled by the current zoom) at the velocity along the axis.
    virtual void slidePanZoom(PanZoomHandler &handler, double velocity, const PanZoomSnap &snap) = 0;
    // The target offset moved to the snap point.
    virtual void snapPanZoom(PanZoomHandler &handler, const PanZoomSnap &snap) = 0;
    // The running animations stepped to the time; true when the view changed.
    virtual bool stepPanZoom(PanZoomHandler &handler, int64_t time) = 0;
    // A reader event at the point (the owner's content coordinates less its content origin).
    virtual HitResult handlePanZoomEvent(PanZoomHandler &handler, const HitRequest &event, float x, float y) = 0;
};

struct Services {
    SdkServices *sdk = nullptr;
    ContainerServices *containers = nullptr;
    ContentServices *content = nullptr;
    FontServices *fonts = nullptr;
    GraphicsServices *graphics = nullptr;
    ResourceServices *resources = nullptr;
    InteractionServices *interaction = nullptr;
    PageServices *pages = nullptr;
    PageEventServices *pageEvents = nullptr;
};

// The installed set; every member is set.
const Services &services();
// The defaults.
const Services &defaultServices();

// Installs the non-null members of a set for its lifetime (the others stay), then puts
// the previous set back. The services must outlive the installer.
class ScopedServices {
public:
    explicit ScopedServices(const Services &replacement);
    ~ScopedServices();
    ScopedServices(const ScopedServices &) = delete;
    ScopedServices &operator=(const ScopedServices &) = delete;

private:
    Services m_previous;
};

// The font system until the real one is installed: succeeds and makes nothing.
class DefaultFontServices : public FontServices {
public:
    int32_t initialize() override { return 1001; }
    void shutdown() override {}
    int32_t setDefaultFont(const char *) override { return 1001; }
    int32_t addGlobalFonts(const FontFamilyRecord *, int32_t) override { return 1001; }
    int32_t removeGlobalFonts(int32_t, const FontFamilyRecord *) override { return 1001; }
    int32_t languageIndex(const char *) override { return -1; }
    int32_t scriptIndex(const char *) override { return -1; }
    int32_t setFallbackFonts(int32_t, int32_t, const char *const *, int32_t) override { return 1001; }
    void resetFallbackFonts() override {}
    bool isFontAvailable(const char *, int32_t, int32_t, int32_t, uint8_t, int32_t *code) override
    {
        *code = 1001;
        return true;
    }
    void initLigatureStateMachine() override {}
    void destroyLigatureStateMachine() override {}
    void initializeHyphenation() override {}
    void destroyHyphenation() override {}
    void buildScreenSizeCurves() override {}
    void destroyScreenSizeCurves() override {}
    void addDocumentFont(const quorsdk::SharedPtr<quorsdk::__ISimpleIStream> &, quorsdk::IDigitalBook *, const char *,
                         int32_t, int32_t, int32_t) override
    {
    }
    void removeDocumentFonts(quorsdk::IDigitalBook *) override {}
    Hyphenator *createHyphenator(const unsigned char *, int32_t, quorsdk::IStringTable *) override { return nullptr; }
    FontInstance *getFontInstance(const __RenderPropertyList &) override { return nullptr; }
    const LanguageOptions *findLanguage(const char *) override { return nullptr; }
    // Lays nothing out: no lines, no runs changed, no glyphs.
    bool layoutParagraph(__RenderParagraph &, TextContent &) override { return false; }
    float measureParagraph(__RenderParagraph &, float, float *second) override
    {
        if (second) *second = 0.0f;
        return 0.0f;
    }
    void applyStyleRange(TextLayout &, int32_t, int32_t, const RenderPropertyListPtr &) override {}
    void finishRuns(TextLayout &) override {}
    bool splitRun(TextLayout &, size_t, int32_t) override { return false; }
    void resolveScripts(TextLayout &) override {}
    int32_t transformCase(TextLayout &, size_t, quorsdk::SymbolID) override { return 0; }
    void applySmallCaps(TextLayout &, size_t &, quorsdk::SymbolID) override {}
    bool resolveRunFeatures(TextLayout &, size_t) override { return false; }
    void mapGlyphs(TextLayout &, size_t, bool, int32_t &firstMissing, int32_t &lastMissing) override
    {
        firstMissing = lastMissing = -1;
    }
    bool findFallbackFamily(TextLayout &, size_t, std::string &) override { return false; }
    bool findFallbackFamily(TextLayout &, size_t, char32_t, std::string &, int32_t &) override { return false; }
    bool getKerning(FontInstance &, int32_t, int32_t, float &, bool &) override { return false; }
    float getCharAdvance(FontInstance &, int32_t &, char32_t) override { return 0.0f; }
    std::shared_ptr<__TextWrapper> createTextWrapper() override { return nullptr; }
};

}  // namespace quor

#endif
