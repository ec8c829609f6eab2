// The faces of the renderer's font back-end over gfx typefaces, and the engine that makes
// them from an installed family, a font file or a book's font bytes, and asks fontconfig
// about platform families.
#ifndef QUOR_RENDER_FONT_SKIAFONT_H
#define QUOR_RENDER_FONT_SKIAFONT_H

#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "gfx/Typeface.h"
#include "render/font/FontEngine.h"

struct _FcPattern;

namespace quor {

class SkiaFont : public Font {
public:
    // createdByName: the typeface is an installed family, which is not slanted or
    // emboldened by synthesis.
    SkiaFont(std::shared_ptr<gfx::Typeface> typeface, bool createdByName);
    ~SkiaFont() override;

    bool isValid() const override { return m_typeface != nullptr; }
    bool equals(const Font &other) const override;
    uint32_t getGlyphIndex(uint32_t codePoint) const override;
    int32_t getUnitsPerEm() const override;
    FontInstance *createInstance(float size, quorsdk::SymbolID baselineStyle, const FontSynthesis &synthesis) override;

    const std::shared_ptr<gfx::Typeface> &getTypeface() const { return m_typeface; }
    bool isCreatedByName() const { return m_createdByName; }
    int32_t getGlyphCount() const { return m_glyphCount; }

protected:
    void loadFontTableList() override;
    void *loadFontTable(uint32_t tag, uint32_t &length) override;

private:
    std::shared_ptr<gfx::Typeface> m_typeface;
    int32_t m_glyphCount;
    bool m_createdByName;
};

class SkiaFontEngine : public FontEngine {
public:
    // Font bytes beyond this are not read: the stream makes no face.
    static constexpr int64_t kMaxStreamBytes = int64_t(64) << 20;

    SkiaFontEngine();
    ~SkiaFontEngine() override;

    void createFont(__FontEntry &entry, std::string familyName) override;
    bool isSystemFamilyAvailable(const char *family) override;
    // The first font of the fallback list for the current family, style and language that
    // has the character, by the list's character sets; the list is sorted by fontconfig
    // once per font set.
    bool findSystemFallbackFamily(char32_t codePoint, const LanguageOptions *language, const ScriptOptions *script,
                                  int32_t family, __RenderPropertyList *node, int32_t &outFamily,
                                  int32_t &outGlyph) override;
    void fontSetChanged() override;
    // The fallback lists fontconfig has sorted so far.
    int32_t getFallbackSortCount() const { return m_fallbackSorts.load(); }

private:
    struct FallbackList;
    // Under the fontconfig lock.
    const FallbackList &fallbackList(const std::string &family, const FontStyle &style, const char *language);

    std::map<std::string, std::unique_ptr<FallbackList>> m_fallbackLists;
    std::atomic<int32_t> m_fallbackSorts{0};
};

// The style an installed family is asked for: bold for semi_bold and heavier weights,
// italic for the style italic only (not oblique).
struct TypefaceStyle {
    bool bold = false;
    bool italic = false;
};
TypefaceStyle typefaceStyleOf(const FontStyle &style);

// A new engine; null when memory is short.
FontEngine *createSkiaFontEngine();


// The fontconfig slant, weight and width of style symbols.
int32_t fontconfigSlant(quorsdk::SymbolID style);
int32_t fontconfigWeight(quorsdk::SymbolID weight);
int32_t fontconfigWidth(quorsdk::SymbolID stretch);

}  // namespace quor

#endif
