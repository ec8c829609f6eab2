// The text, font and hyphenation services in the composition root: the font system answers
// for the registry, matching, fallback and kerning; the text steps lay out runs, case and
// glyphs; the language and script tables, the character advances, the paragraph engine and
// its intrinsic widths, the text wrapper and the component viewer's size curves are filled
// here; the rest is left to the defaults.
#include <unicode/uloc.h>
#include <unicode/uscript.h>

#include "core/UIDimensions.h"
#include "interface/Composition.h"
#include "interface/TextWrapper.h"
#include "render/container/RenderParagraph.h"
#include "render/font/FontSystemServices.h"
#include "render/text/ClusterMap.h"
#include "render/text/LanguageOptions.h"
#include "render/text/ParagraphLines.h"
#include "render/text/TextSteps.h"
#include "render/text/hyphen/HyphenationSystem.h"

namespace quor {
namespace {

class RootFontServices : public TextSteps<FontSystemServices> {
public:
    int32_t languageIndex(const char *language) override
    {
        if (!language) return -1;
        char code[12] = {};
        UErrorCode status = U_ZERO_ERROR;
        uloc_getLanguage(language, code, sizeof code, &status);
        if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) return -1;
        const LanguageOptions *entry = LanguageOptions::lookup(code);
        return entry ? entry->languageId : -1;
    }
    // A script name, abbreviation or locale.
    int32_t scriptIndex(const char *script) override
    {
        if (!script) return -1;
        UScriptCode code = USCRIPT_INVALID_CODE;
        UErrorCode status = U_ZERO_ERROR;
        int32_t count = uscript_getCode(script, &code, 1, &status);
        if (U_FAILURE(status) || count < 1) return -1;
        const ScriptOptions *entry = ScriptOptions::find(code);
        return entry == ScriptOptions::getDefault() ? -1 : entry->scriptIndex;
    }
    const LanguageOptions *findLanguage(const char *name) override { return LanguageOptions::find(name); }
    float getCharAdvance(FontInstance &instance, int32_t &glyph, char32_t codePoint) override
    {
        return quor::getCharAdvance(instance, glyph, codePoint);
    }

    void initializeHyphenation() override { HyphenationSystem::initialize(); }
    void destroyHyphenation() override { HyphenationSystem::shutdown(); }
    Hyphenator *createHyphenator(const unsigned char *bytes, int32_t length, quorsdk::IStringTable *strings) override
    {
        return PatternHyphenator::createFromMemory(bytes, length, strings);
    }
    const char *chooseHyphenationDictionary(int32_t language, const char *country) override
    {
        return HyphenationSystem::getDictionaryForLanguage(language, country);
    }
    void preloadHyphenation(const char *language) override
    {
        int32_t id = languageIndex(language);
        std::shared_ptr<HyphenationSystem> system = HyphenationSystem::getInstance();
        if (id >= 0 && system) system->preload(HyphenationSystem::getDictionaryForLanguage(id, nullptr));
    }
    bool layoutParagraph(__RenderParagraph &paragraph, TextContent &content) override
    {
        return layoutContentParagraph(paragraph, content);
    }
    // The engine's widths over the paragraph's glyphs, its runs prepared first; nobreak runs
    // are not broken for the narrowest width.
    float measureParagraph(__RenderParagraph &paragraph, float limit, float *second) override
    {
        if (second) *second = 0.0f;
        if (paragraph.getRuns().empty()) return 0.0f;
        return paragraph.getLayout().measureIntrinsicWidths(limit, second, false);
    }
    std::shared_ptr<__TextWrapper> createTextWrapper() override { return TextWrapper::create(); }
    void buildScreenSizeCurves() override { initUIDimensions(); }
    void destroyScreenSizeCurves() override { destroyUIDimensions(); }
};

}  // namespace

FontServices &rootFontServices()
{
    static RootFontServices root;
    return root;
}

}  // namespace quor
