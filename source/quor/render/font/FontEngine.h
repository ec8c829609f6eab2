// The font back-end as the registry reaches it: faces made for registered entries, whether
// the platform has a family, and which platform family draws a character the current font
// lacks. The registry owns the one engine from start-up to shut-down.
#ifndef QUOR_RENDER_FONT_FONTENGINE_H
#define QUOR_RENDER_FONT_FONTENGINE_H

#include <cstdint>
#include <memory>
#include <string>

#include "SharedPtr.h"
#include "render/font/Font.h"

namespace quorsdk {
class __ISimpleIStream;
}

namespace quor {

class LanguageOptions;
class ScriptOptions;
class __RenderPropertyList;

// One registered face; made and destroyed only by the registry.
struct __FontEntry {
    // Made on first use by the engine; the entry holds one reference.
    FontPtr font;
    // None for global faces; the book for document faces; the requester for system faces.
    const void *owner = nullptr;
    // The font file, or the platform family name when systemFlag is set; empty for document
    // faces.
    std::string path;
    // The font's bytes (document faces only).
    quorsdk::SharedPtr<quorsdk::__ISimpleIStream> stream;
    // The family name the face is registered under.
    std::string name;
    FontStyle style;
    // Family-index bindings that refer to the entry.
    int32_t aliasCount = 0;
    // 1 when path is a platform family name.
    uint8_t systemFlag = 0;
};

class FontEngine {
public:
    virtual ~FontEngine() {}
    // Stores a new face in the entry, or leaves the entry as it is when none can be made.
    virtual void createFont(__FontEntry &entry, std::string familyName) = 0;
    // The platform has a family of the name (always for the generic families).
    virtual bool isSystemFamilyAvailable(const char *family) = 0;
    // A family for a whole run; false when the engine chooses none.
    virtual bool findFallbackFamily(const LanguageOptions *language, const ScriptOptions *script, int32_t family,
                                    __RenderPropertyList *node, int32_t &outFamily)
    {
        (void)language, (void)script, (void)family, (void)node, (void)outFamily;
        return false;
    }
    // A family and its glyph for one character (family -1: no current font); true when the
    // engine answered, the glyph 0 when nothing draws the character.
    virtual bool findSystemFallbackFamily(char32_t codePoint, const LanguageOptions *language,
                                          const ScriptOptions *script, int32_t family, __RenderPropertyList *node,
                                          int32_t &outFamily, int32_t &outGlyph)
    {
        (void)codePoint, (void)language, (void)script, (void)family, (void)node, (void)outFamily;
        outGlyph = 0;
        return false;
    }
    // The registered fonts changed: what the engine keeps for its per-character answers is
    // made again when next asked. Called under the font lock.
    virtual void fontSetChanged() {}
};

}  // namespace quor

#endif
