// The font services over the font system: registration, availability, the default and
// fallback families, document faces, a node's font instance, faces by family, fallback
// families for text runs and kerning. What the font system does not cover keeps the
// defaults.
#ifndef QUOR_RENDER_FONT_FONTSYSTEMSERVICES_H
#define QUOR_RENDER_FONT_FONTSYSTEMSERVICES_H

#include "services/Services.h"

namespace quor {

class FontSystemServices : public DefaultFontServices {
public:
    int32_t initialize() override;
    void shutdown() override;
    int32_t setDefaultFont(const char *family) override;
    int32_t addGlobalFonts(const FontFamilyRecord *records, int32_t count) override;
    int32_t removeGlobalFonts(int32_t count, const FontFamilyRecord *records) override;
    int32_t setFallbackFonts(int32_t language, int32_t script, const char *const *families, int32_t count) override;
    void resetFallbackFonts() override;
    // The arguments after the family are weight, style and stretch.
    bool isFontAvailable(const char *family, int32_t weight, int32_t style, int32_t stretch, uint8_t flag,
                         int32_t *code) override;
    void addDocumentFont(const quorsdk::SharedPtr<quorsdk::__ISimpleIStream> &stream, quorsdk::IDigitalBook *book,
                         const char *family, int32_t style, int32_t weight, int32_t stretch) override;
    void removeDocumentFonts(quorsdk::IDigitalBook *book) override;
    void removeNodeFonts(const __RenderPropertyList &node) override;
    FontInstance *getFontInstance(const __RenderPropertyList &node) override;
    // The run's fallback family by its language and script.
    bool findFallbackFamily(TextLayout &layout, size_t run, std::string &family) override;
    // A family and glyph for the character of the run (the default family when the glyph
    // came from the default font); false when nothing draws it.
    bool findFallbackFamily(TextLayout &layout, size_t run, char32_t codePoint, std::string &family,
                            int32_t &glyph) override;
    // From the face's kern table.
    bool getKerning(FontInstance &instance, int32_t left, int32_t right, float &value, bool &override) override;
    bool isDocumentFontFamily(const char *family) override;
    // With substitution the family of the node's parent (serif without one) stands for
    // "default".
    Font *getFont(const FontStyle &style, const char *family, const __RenderPropertyList *node,
                  bool substitute) override;
    int32_t findFamilyId(const char *family) override;
    const char *getFamilyName(int32_t id) override;
};

}  // namespace quor

#endif
