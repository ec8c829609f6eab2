// The renderer's colour theme: eleven ARGB words by role, a theme id, and the two contrast
// adjustments of colours a book sets. A bare theme answers as the default theme (preset row
// 0, id 0) and stores nothing; the preset themes come from GraphicsServices::createColorTheme.
// Themes take no lock: the setters run only while view settings are applied.
#ifndef QUOR_SERVICES_COLORTHEME_H
#define QUOR_SERVICES_COLORTHEME_H

#include <cstdint>
#include <memory>

namespace quor {

class IColorTheme {
public:
    enum Role {
        kTextColor = 0,
        kBackgroundColor,
        kVisitedLinkColor,
        kLinkColor,
        kAuxColor2,
        kViewerBarColor,
        kViewerBarLineColor,
        kViewerIconColor,
        kContentMapBorderColor,
        kContentMapFillColor,
        kContentMapMarkerColor,
        kColorCount
    };

    virtual ~IColorTheme() {}

    // The word of a role; 0 for a role out of range.
    virtual uint32_t getColorWord(int role) const;
    // Stores the word unchanged and returns it (a bare theme only returns it).
    virtual uint32_t setColorWord(int role, uint32_t word);
    // A book's foreground colour against the background, and a background colour against
    // the inherited background, as they are shown; the default theme changes neither.
    virtual uint32_t &adjustForegroundColor(uint32_t foreground, uint32_t background, uint32_t &out) const;
    virtual uint32_t &adjustBackgroundColor(uint32_t color, uint32_t background, uint32_t &out) const;
    // The same id; false for an empty pointer. Colours are not compared.
    virtual bool isSameTheme(const std::shared_ptr<IColorTheme> &other) const;
    virtual int32_t getThemeId() const { return 0; }
    // The colour a stored word stands for: a word without alpha byte is opaque.
    virtual uint32_t applyAlphaRule(uint32_t word) const { return word < 0x01000000u ? word | 0xFF000000u : word; }

    uint32_t &getTextColor(uint32_t &out) const { return out = getColorWord(kTextColor); }
    uint32_t setTextColor(uint32_t word) { return setColorWord(kTextColor, word); }
    uint32_t &getBackgroundColor(uint32_t &out) const { return out = getColorWord(kBackgroundColor); }
    uint32_t setBackgroundColor(uint32_t word) { return setColorWord(kBackgroundColor, word); }
    uint32_t &getVisitedLinkColor(uint32_t &out) const { return out = getColorWord(kVisitedLinkColor); }
    uint32_t setVisitedLinkColor(uint32_t word) { return setColorWord(kVisitedLinkColor, word); }
    uint32_t &getLinkColor(uint32_t &out) const { return out = getColorWord(kLinkColor); }
    uint32_t setLinkColor(uint32_t word) { return setColorWord(kLinkColor, word); }
    uint32_t &getAuxColor2(uint32_t &out) const { return out = getColorWord(kAuxColor2); }
    uint32_t setAuxColor2(uint32_t word) { return setColorWord(kAuxColor2, word); }
    uint32_t &getViewerBarColor(uint32_t &out) const { return out = getColorWord(kViewerBarColor); }
    uint32_t setViewerBarColor(uint32_t word) { return setColorWord(kViewerBarColor, word); }
    uint32_t &getViewerBarLineColor(uint32_t &out) const { return out = getColorWord(kViewerBarLineColor); }
    uint32_t setViewerBarLineColor(uint32_t word) { return setColorWord(kViewerBarLineColor, word); }
    uint32_t &getViewerIconColor(uint32_t &out) const { return out = getColorWord(kViewerIconColor); }
    uint32_t setViewerIconColor(uint32_t word) { return setColorWord(kViewerIconColor, word); }
    uint32_t &getContentMapBorderColor(uint32_t &out) const { return out = getColorWord(kContentMapBorderColor); }
    uint32_t setContentMapBorderColor(uint32_t word) { return setColorWord(kContentMapBorderColor, word); }
    uint32_t &getContentMapFillColor(uint32_t &out) const { return out = getColorWord(kContentMapFillColor); }
    uint32_t setContentMapFillColor(uint32_t word) { return setColorWord(kContentMapFillColor, word); }
    uint32_t &getContentMapMarkerColor(uint32_t &out) const { return out = getColorWord(kContentMapMarkerColor); }
    uint32_t setContentMapMarkerColor(uint32_t word) { return setColorWord(kContentMapMarkerColor, word); }
};

// The preset rows of the theme factory as stored (0-4; row 1 repeats row 0); the words of
// row 0 for any other row.
const uint32_t *colorThemePreset(int32_t row);

}  // namespace quor

#endif
