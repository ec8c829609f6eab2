// The settings of one document view: size, resolution, default font and line height,
// alignment, margins, colours, zooms and switches. Almost every field is optional (unset:
// the book and its styles decide). A plain value: each view keeps and changes its own copy
// on its own thread; copies share the colour theme and the highlight-style table.
#ifndef QUOR_INTERFACE_SETTINGS_H
#define QUOR_INTERFACE_SETTINGS_H

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "PropertyList.h"
#include "SharedPtr.h"

namespace quor {

class IColorTheme;

template <class T>
struct Optional {
    bool isSet = false;
    T value{};

    bool operator==(const Optional &other) const
    {
        return isSet == other.isSet && (!isSet || value == other.value);
    }
    bool operator!=(const Optional &other) const { return !(*this == other); }
    void assign(const T &v)
    {
        value = v;
        isSet = true;
    }
};

// A length in a settings unit.
struct SettingsLength {
    int unit = 0;
    double value = 0.0;
    bool operator==(const SettingsLength &o) const { return unit == o.unit && value == o.value; }
};

// Settings units: 0 pixels, 1 point, 2 em, 3 lh (multiple of the line height), 4 vw, 5 vh.
enum SettingsUnit { kSettingsPixels = 0, kSettingsPoint, kSettingsEm, kSettingsLh, kSettingsVw, kSettingsVh };

// Margin sides of setMargin.
enum MarginSide { kMarginLeft = 0, kMarginRight = 1, kMarginTop = 2, kMarginBottom = 3 };

typedef std::vector<std::pair<int32_t, quorsdk::SharedPtr<quorsdk::__PropertyList>>> HighlightStyleTable;

class Settings {
public:
    // Defaults, then the SDK's root default style (font size, line height, family,
    // alignment, margins) when the SDK is started.
    Settings();

    // The settings unit of an SDK value type / the SDK unit code of a settings unit.
    static bool unitFromValueType(uint32_t type, int &unit);
    static bool unitToUnitCode(int unit, int &code);
    // Text alignment codes 0-3 to and from the symbols left, center, right, justify.
    static bool alignmentToSymbol(int32_t code, quorsdk::SymbolID &symbol);
    static bool alignmentFromSymbol(quorsdk::SymbolID symbol, int32_t &code);

    bool setWidth(int32_t width);
    bool setHeight(int32_t height);
    bool setDefaultFontFace(const char *face);
    bool setFontSize(double value, int unit);
    bool setLineHeight(double value, int unit);
    bool setTextAlignment(int32_t code);
    bool clearTextAlignment();
    bool setMargin(int side, double value, int unit);
    bool setDpi(int32_t dpi);
    bool setTextColor(uint32_t argb);
    bool clearTextColor();
    bool setBackgroundColor(uint32_t argb);
    bool clearBackgroundColor();
    bool setSectionLayout(int32_t mode);
    bool setHangPunctuation(bool on) { return assign(m_hangPunctuation, on); }
    bool setMultiColumn(bool on) { return assign(m_multiColumn, on); }
    bool setBalanceColumns(bool on) { return assign(m_balanceColumns, on); }
    bool setAnnotationUi(bool on) { return assign(m_annotationUi, on); }
    bool setOverlayIcon(bool on) { return assign(m_overlayIcon, on); }
    bool setAdaptiveLayout(bool on) { return assign(m_adaptiveLayout, on); }
    bool setPreloading(bool on) { return assign(m_preloading, on); }
    bool setPluginOption(bool on) { return assign(m_pluginOption, on); }
    bool setDecorationOption(bool on) { return assign(m_decorationOption, on); }
    bool setExtraOption(bool on) { return assign(m_extraOption, on); }
    bool setMaxPageZoom(float zoom);
    bool setContentZoom(float zoom);
    // Keeps the theme unless the same one is already set.
    bool setColorTheme(const std::shared_ptr<IColorTheme> &theme);
    bool setSelectionMode(uint8_t mode);
    bool setSeparateOverlays(uint8_t separate);
    // Adds the pair to the table (made on first use); 1001.
    int32_t setHighlightStyle(int32_t styleIndex, const quorsdk::SharedPtr<quorsdk::__PropertyList> &style);
    void clearHighlightStyles() { m_highlightStyles.reset(); }
    std::set<uint32_t> &styleIndexSet() { return m_styleIndexSet; }

    const Optional<int32_t> &width() const { return m_width; }
    const Optional<int32_t> &height() const { return m_height; }
    const Optional<std::string> &defaultFontFace() const { return m_defaultFontFace; }
    const Optional<SettingsLength> &fontSize() const { return m_fontSize; }
    const Optional<SettingsLength> &lineHeight() const { return m_lineHeight; }
    const Optional<int32_t> &textAlignment() const { return m_textAlignment; }
    // Sides as setMargin; null for another side.
    const Optional<SettingsLength> *margin(int side) const;
    const Optional<int32_t> &dpiField() const { return m_dpi; }
    int32_t getDpi() const { return m_dpi.isSet ? m_dpi.value : 72; }
    const Optional<uint32_t> &textColor() const { return m_textColor; }
    const Optional<uint32_t> &backgroundColor() const { return m_backgroundColor; }
    int32_t getSectionLayout() const { return m_sectionLayout.isSet ? m_sectionLayout.value : 0; }
    const Optional<int32_t> &sectionLayout() const { return m_sectionLayout; }
    const Optional<bool> &hangPunctuation() const { return m_hangPunctuation; }
    const Optional<bool> &multiColumn() const { return m_multiColumn; }
    const Optional<bool> &balanceColumns() const { return m_balanceColumns; }
    bool getAnnotationUi() const { return on(m_annotationUi); }
    bool getOverlayIcon() const { return on(m_overlayIcon); }
    bool getAdaptiveLayout() const { return on(m_adaptiveLayout); }
    bool getPreloading() const { return on(m_preloading); }
    bool getPluginOption() const { return on(m_pluginOption); }
    const Optional<bool> &decorationOption() const { return m_decorationOption; }
    const Optional<bool> &extraOption() const { return m_extraOption; }
    const Optional<bool> &adaptiveLayout() const { return m_adaptiveLayout; }
    // Whether set; out written only then.
    bool getMaxPageZoom(float &out) const;
    bool getContentZoom(float &out) const;
    const Optional<float> &contentZoom() const { return m_contentZoom; }
    // The theme when set, else a new default theme; true.
    bool getColorTheme(std::shared_ptr<IColorTheme> &out) const;
    const std::shared_ptr<IColorTheme> &colorTheme() const { return m_colorTheme; }
    const std::shared_ptr<HighlightStyleTable> &highlightStyles() const { return m_highlightStyles; }
    const std::set<uint32_t> &styleIndexSet() const { return m_styleIndexSet; }
    uint8_t getSelectionMode() const { return m_selectionMode; }
    uint8_t getSeparateOverlays() const { return m_separateOverlays; }

    // The font size in the unit: false when unset or not convertible.
    bool getFontSize(int unit, double &out) const;
    bool isValid() const;

    // Length conversions; false (out untouched) for a unit without conversion, a missing
    // base value, or a dpi, width or height not above 0.
    bool convertToPixels(int unit, double value, double &out) const;
    bool convertFromPixels(int unit, double pixels, double &out) const;
    bool convertLength(double value, int fromUnit, double &out, int toUnit) const;

private:
    template <class T>
    static bool assign(Optional<T> &field, const T &value)
    {
        field.assign(value);
        return true;
    }
    static bool on(const Optional<bool> &field) { return field.isSet && field.value; }
    // The font size in pixels for em conversions: 12 when it cannot be had. A size in em
    // counts against 12.
    double fontSizeInPixels() const;
    void readRootDefaults();

    Optional<int32_t> m_width;
    Optional<int32_t> m_height;
    Optional<std::string> m_defaultFontFace;
    Optional<SettingsLength> m_fontSize;
    Optional<SettingsLength> m_lineHeight;
    Optional<int32_t> m_textAlignment;
    Optional<SettingsLength> m_margins[4];
    Optional<int32_t> m_dpi;
    Optional<uint32_t> m_textColor;
    Optional<uint32_t> m_backgroundColor;
    Optional<int32_t> m_sectionLayout;
    Optional<bool> m_hangPunctuation;
    Optional<bool> m_multiColumn;
    Optional<bool> m_balanceColumns;
    Optional<bool> m_annotationUi;
    Optional<bool> m_overlayIcon;
    Optional<bool> m_adaptiveLayout;
    Optional<bool> m_preloading;
    Optional<bool> m_pluginOption;
    Optional<bool> m_decorationOption;
    Optional<float> m_maxPageZoom;
    Optional<float> m_contentZoom;
    std::shared_ptr<IColorTheme> m_colorTheme;
    std::shared_ptr<HighlightStyleTable> m_highlightStyles;
    std::set<uint32_t> m_styleIndexSet;
    uint8_t m_selectionMode = 0;
    uint8_t m_separateOverlays = 0;
    Optional<bool> m_extraOption;
};

// The renderer's version and commit texts.
const char *getRendererVersion();
const char *getRendererCommit();

}  // namespace quor

#endif
