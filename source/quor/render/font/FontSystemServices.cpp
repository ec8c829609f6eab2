/*
 * Puts the font services on top of the static FontSystem, which holds the registry, so the service
 * keeps no state here. Registration and lookup calls pass straight through, some with their
 * arguments reordered. Calls about a book or node turn it into the owner that document faces are
 * kept under, and calls about a text run first resolve its style, language and script. The
 * services must be initialized before faces are requested and shut down last, since returned fonts
 * are borrowed from the registry.
 */
#include "render/font/FontSystemServices.h"

#include "render/container/TextLayout.h"
#include "render/font/FontSystem.h"
#include "render/property/RenderPropertyList.h"
#include "render/text/LanguageOptions.h"

namespace quor {

namespace {

// The run's style, language entry and script entry; false without a style.
bool runContext(TextLayout &layout, size_t run, RenderPropertyListPtr &style, const LanguageOptions *&language,
                const ScriptOptions *&script)
{
    // On false no output is written, and the callers leave their language and script pointers
    // uninitialized, so they must return before using them.
    std::vector<TextRun> &runs = layout.runs();
    if (run >= runs.size() || !runs[run].style) return false;
    const TextRun &r = runs[run];
    style = r.style;
    language = r.languageOptions;
    // The run's own language wins, then the layout's setting, then the default. A setting whose
    // entry is null also ends at the default.
    if (!language && layout.getLanguageSettings()) language = layout.getLanguageSettings()->getEntry();
    if (!language) language = LanguageOptions::getDefault();
    // A run without a script item is looked up as script 0.
    script = ScriptOptions::find(r.scriptItem ? r.scriptItem->script : 0);
    return true;
}

}  // namespace

int32_t FontSystemServices::initialize() { return FontSystem::initialize(); }

void FontSystemServices::shutdown() { FontSystem::shutdown(); }

int32_t FontSystemServices::setDefaultFont(const char *family) { return FontSystem::setDefaultFont(family); }

int32_t FontSystemServices::addGlobalFonts(const FontFamilyRecord *records, int32_t count)
{
    return FontSystem::addGlobalFonts(records, count);
}

// The count comes first here, unlike in addGlobalFonts, and is swapped back for the font system.
int32_t FontSystemServices::removeGlobalFonts(int32_t count, const FontFamilyRecord *records)
{
    return FontSystem::removeGlobalFonts(records, count);
}

int32_t FontSystemServices::setFallbackFonts(int32_t language, int32_t script, const char *const *families,
                                             int32_t count)
{
    return FontSystem::setFallbackFonts(language, script, families, count);
}

void FontSystemServices::resetFallbackFonts() { FontSystem::clearFallbackFonts(); }

bool FontSystemServices::isFontAvailable(const char *family, int32_t weight, int32_t style, int32_t stretch,
                                         uint8_t flag, int32_t *code)
{
    return FontSystem::lookupFont(family, weight, style, stretch, flag, code);
}

// The service takes style before weight, the font system weight before style. Both are plain
// integers here, so the compiler would not notice a mix-up. The book's address serves as the
// owner, and removal must use the same one.
void FontSystemServices::addDocumentFont(const quorsdk::SharedPtr<quorsdk::__ISimpleIStream> &stream,
                                         quorsdk::IDigitalBook *book, const char *family, int32_t style,
                                         int32_t weight, int32_t stretch)
{
    FontSystem::addDocumentFont(stream, book, family, weight, style, stretch);
}

void FontSystemServices::removeDocumentFonts(quorsdk::IDigitalBook *book) { FontSystem::removeDocumentFonts(book); }

// Drops the faces of the node's whole owner, not just those this node uses.
void FontSystemServices::removeNodeFonts(const __RenderPropertyList &node)
{
    FontSystem::removeDocumentFonts(fontOwnerOf(&node));
}

FontInstance *FontSystemServices::getFontInstance(const __RenderPropertyList &node)
{
    // The node caches its metrics while its instance is made.
    return getNodeFontInstance(const_cast<__RenderPropertyList &>(node));
}

bool FontSystemServices::findFallbackFamily(TextLayout &layout, size_t run, std::string &family)
{
    RenderPropertyListPtr style;
    const LanguageOptions *language;
    const ScriptOptions *script;
    if (!runContext(layout, run, style, language, script)) return false;
    const char *found = FontSystem::getFallbackFamily(*style, language, script);
    if (!found) return false;
    // The text belongs to the family table, so the caller gets a copy. On false, family keeps its
    // old value.
    family = found;
    return true;
}

bool FontSystemServices::findFallbackFamily(TextLayout &layout, size_t run, char32_t codePoint, std::string &family,
                                            int32_t &glyph)
{
    RenderPropertyListPtr style;
    const LanguageOptions *language;
    const ScriptOptions *script;
    if (!runContext(layout, run, style, language, script)) return false;
    const char *found = nullptr;
    int32_t answer = FontSystem::getFallbackGlyph(codePoint, language, script, *style, &found);
    // Glyph 0 means that nothing draws the character; family and glyph are then left untouched.
    if (answer == 0) return false;
    // A glyph without a family came from the default font.
    if (!found) found = FontSystem::getDefaultFamilyName();
    family = found ? found : "";
    glyph = answer;
    return true;
}

bool FontSystemServices::getKerning(FontInstance &instance, int32_t left, int32_t right, float &value,
                                    bool &override)
{
    // Ids are range-checked before the casts below: 65537 would otherwise become 1 and pick up
    // another glyph's kerning.
    Font *face = instance.getFont();
    if (!face || left < 0 || left > 0xFFFF || right < 0 || right > 0xFFFF) return false;
    float kern = 0;
    uint8_t flag = 0;
    if (!face->getKerning(uint16_t(left), uint16_t(right), kern, flag, instance)) return false;
    value = kern;
    override = flag != 0;
    return true;
}

bool FontSystemServices::isDocumentFontFamily(const char *family) { return FontSystem::isDocumentFontFamily(family); }

Font *FontSystemServices::getFont(const FontStyle &style, const char *family, const __RenderPropertyList *node,
                                  bool substitute)
{
    // The string has to outlive the call below, which gets a pointer into it. Null, not an empty
    // text, tells the font system that there is no substitution.
    std::string substitution = substitute ? substitutionFamilyOf(node) : std::string();
    return FontSystem::getFont(style, family, fontOwnerOf(node), substitute ? substitution.c_str() : nullptr);
}

int32_t FontSystemServices::findFamilyId(const char *family)
{
    // The font system reports an unknown name as 0, and callers of the service get -1 instead.
    int32_t id = FontSystem::findFamilyId(family);
    return id > 0 ? id : -1;
}

const char *FontSystemServices::getFamilyName(int32_t id) { return FontSystem::getFamilyName(id); }

}  // namespace quor
