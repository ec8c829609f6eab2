// The renderer's process-wide registry of font faces: global faces the host registers (a
// font file or a platform family under up to three aliases), the faces a book embeds
// (visible to that book only) and platform families that matching adds for an owner on
// demand. It chooses the face for a family list and a style, keeps the default family and
// the per-language and per-script fallback lists, and owns the font engine.
//
// One registry per process, between initialize and shutdown. Every operation holds the font
// lock for its whole run (operations calling each other re-enter it); the engine's platform
// queries take their own lock inside it, never the other way round. Family names are
// compared as ids of the family table, lowercased (ASCII letters only).
//
// Fonts handed out here are borrowed: the registry keeps them alive (through their entry
// or the default-font cache) until their faces are removed or the registry shuts down.
// Callers that keep a face longer hold an instance of it or a reference of their own.
#ifndef QUOR_RENDER_FONT_FONTSYSTEM_H
#define QUOR_RENDER_FONT_FONTSYSTEM_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "SharedPtr.h"
#include "render/font/FontEngine.h"

namespace quorsdk {
class __ISimpleIStream;
}

namespace quor {

struct FontFamilyRecord;
class LanguageOptions;
class ScriptOptions;

// The font lock: recursive, and it counts the threads that wait for it.
class FontLock {
public:
    void lock()
    {
        if (m_mutex.try_lock()) return;
        m_waiting.fetch_add(1);
        m_mutex.lock();
        m_waiting.fetch_sub(1);
    }
    bool try_lock() { return m_mutex.try_lock(); }
    void unlock() { m_mutex.unlock(); }
    // Threads blocked in lock now.
    int32_t waiting() const { return m_waiting.load(); }

private:
    std::recursive_mutex m_mutex;
    std::atomic<int32_t> m_waiting{0};
};

// The style's fields from the node's font_weight, font_style and font_stretch: symbols as
// they are, numbers for weight (100 to 1000, the nearest weight symbol) and stretch (10 to
// 200, kept as the number); other numbers give normal. Unset properties leave their field.
// False when either is missing.
bool readFontStyle(const __RenderPropertyList *node, FontStyle *style);
// The face for the node's font_family and style ("serif" without a family; "default" in
// the family stands for the family the parent node inherits, "serif" without one).
Font *getContainerFont(const __RenderPropertyList &node, const FontStyle &style);
// The node's instance with one reference for the caller; null when no face matches.
FontInstance *getNodeFontInstance(__RenderPropertyList &node);
// What "default" stands for in the node's family: the family its parent node has, else
// "serif".
std::string substitutionFamilyOf(const __RenderPropertyList *node);
// The owner a node's faces are registered for: its book, or one shared owner for nodes
// without a book (no document face is ever registered for it).
const void *fontOwnerOf(const __RenderPropertyList *node);

class FontSystem {
public:
    typedef __FontEntry FontEntry;

    static FontLock &lock();

    // Registry (1001 done, 1011 already the default, 1013 not registered, 1014 alias already
    // bound to this face, 1015 face cannot be made and no platform family has the name,
    // 1016 alias not bound to this face).
    static int32_t initialize();
    // With the engine given (taken over) in place of the Skia engine.
    static int32_t initialize(std::unique_ptr<FontEngine> engine);
    static void shutdown();
    static int32_t addGlobalFonts(const FontFamilyRecord *records, int32_t count);
    static int32_t removeGlobalFonts(const FontFamilyRecord *records, int32_t count);
    static bool lookupFont(const char *path, quorsdk::SymbolID weight, quorsdk::SymbolID style,
                           quorsdk::SymbolID stretch, uint8_t systemFlag, int32_t *code);
    // Nothing without an owner or a stream.
    static void addDocumentFont(const quorsdk::SharedPtr<quorsdk::__ISimpleIStream> &stream, const void *owner,
                                const char *family, quorsdk::SymbolID weight, quorsdk::SymbolID style,
                                quorsdk::SymbolID stretch);
    // The owner's document and platform faces, its cache and the glyph-fallback cache.
    static void removeDocumentFonts(const void *owner);
    static int32_t setDefaultFont(const char *family);
    // The id of a name bound to a global face, else 0.
    static int32_t findGlobalFamilyId(const char *family);
    // The family table's id of the lowercased name; 0 when it does not hold it.
    static int32_t findFamilyId(const char *family);
    // The family table's text of an id; null for ids it does not hold (and for 0).
    static const char *getFamilyName(int32_t id);
    // The default family's text; null while there is none.
    static const char *getDefaultFamilyName();
    static void loadFont(FontEntry &entry, const std::string &familyName);
    // The registry is up.
    static bool isInitialized();
    // The engine; null outside initialize and shutdown.
    static FontEngine *getEngine();

    // Matching: scores are 0 for a perfect match, 100000 and more for an unusable face.
    static quorsdk::SymbolID weightFromNumber(int32_t number);
    static int32_t weightValue(quorsdk::SymbolID weight);
    static int32_t matchScore(const FontEntry &entry, const FontStyle &style, const void *owner);
    // The face with a font for the request; null when no piece of the list yields one.
    static FontEntry *findFontFace(const void *owner, const char *families, const char *substitution,
                                   const FontStyle &style);
    static Font *findGlobalFace(const FontStyle &style, int32_t family);
    static Font *getDefaultFont(const FontStyle &style);
    // The key the default-font cache remembers: the style last tried; null fields while it
    // is empty.
    static FontStyle getDefaultFontKey();
    // The face for the request, else the default family's nearest face; null when neither.
    static Font *getFont(const FontStyle &style, const char *families, const void *owner, const char *substitution);
    // The list names a document face before any global or platform face.
    static bool isDocumentFontFamily(const char *families);

    // Fallback (1001 the list holds a family, 1017 it ends up empty).
    static int32_t setLanguageFallbackFonts(const char *locale, const char *script, const char *const *families,
                                            int32_t count);
    static int32_t setFallbackFonts(int32_t language, int32_t script, const char *const *families, int32_t count);
    static void clearFallbackFonts();
    // The first family of the run's fallback list that has a face for its style; null when
    // none. The text belongs to the family table.
    static const char *getFallbackFamily(__RenderPropertyList &node, const LanguageOptions *language,
                                         const ScriptOptions *script);
    // The glyph of a family that draws the character, 0 for none; the family's text in
    // family when asked (null with no glyph). Answers are kept, a character that nothing
    // draws until the registered fonts or the lists change; the engine is asked without the
    // font lock held.
    static int32_t getFallbackGlyph(char32_t codePoint, const LanguageOptions *language, const ScriptOptions *script,
                                    __RenderPropertyList &node, const char **family);
    static void clearGlyphFallbackCache();

private:
    static void initFallbacks();
    static void shutdownFallbacks();
};

}  // namespace quor

#endif
