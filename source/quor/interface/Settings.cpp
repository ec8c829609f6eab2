/*
 * Holds one set of layout settings as optional fields and converts lengths between units.
 * Construction fills in fixed defaults and then overlays what the SDK's default property list
 * offers, translating SDK value types and symbols into local codes. Setters store what they are
 * given with little checking, so a caller sets the width and height and then asks isValid whether
 * the whole is usable. Conversions go through pixels and read the stored dpi, font size, width and
 * height at the time of the call, so a later change to any of these changes their results.
 */
#include "interface/Settings.h"

#include <cstring>

#include "PropertyValue.h"
#include "services/Services.h"

namespace quor {
namespace {

constexpr uint32_t kOpaqueBlack = 0xFF000000u;

}  // namespace

// Asks the graphics service for a theme, so services() must be usable before any Settings is
// constructed.
Settings::Settings()
{
    // Only the value is written, not isSet: both colours stay unset, and opaque black is merely
    // what lies behind the flag.
    m_textColor.value = kOpaqueBlack;
    m_backgroundColor.value = kOpaqueBlack;
    m_colorTheme = services().graphics->createColorTheme(0);
    // At 72 dpi one point equals one pixel.
    m_dpi.assign(72);
    m_hangPunctuation.assign(false);
    m_multiColumn.assign(false);
    m_balanceColumns.assign(false);
    m_annotationUi.assign(false);
    m_adaptiveLayout.assign(false);
    m_preloading.assign(true);
    m_pluginOption.assign(false);
    m_decorationOption.assign(false);
    m_maxPageZoom.assign(4.0f);
    m_contentZoom.assign(1.0f);
    m_extraOption.assign(false);
    readRootDefaults();
}

// Without a default list, the font, line height, alignment and margin fields stay unset.
void Settings::readRootDefaults()
{
    using namespace quorsdk;
    SharedPtr<__PropertyList> defaults = __PropertyList::cloneDefaultProperties();
    if (!defaults) return;
    auto readLength = [&](SymbolID id, Optional<SettingsLength> &field) {
        PropertyValue v = defaults->getProperty(id);
        int unit = 0;
        // A property that is not numeric, or whose type has no settings unit, leaves the field as
        // it was instead of storing a number with a wrong unit.
        if (v.isNumeric() && unitFromValueType(v.getType(), unit)) field.assign({unit, v.getFloat()});
    };
    readLength(kSym_font_size, m_fontSize);
    readLength(kSym_line_height, m_lineHeight);
    PropertyValue family = defaults->getProperty(kSym_font_family);
    if (family.isString()) {
        // The text is looked up in the string table of the same list that supplied the property.
        const char *text = family.getCString(defaults->getStringTable());
        if (text) m_defaultFontFace.assign(text);
    }
    PropertyValue alignment = defaults->getProperty(kSym_text_alignment);
    int32_t code = 0;
    if (alignment.isSymbol() && alignmentFromSymbol(alignment.getPayload(), code)) m_textAlignment.assign(code);
    readLength(kSym_margin_left, m_margins[kMarginLeft]);
    readLength(kSym_margin_right, m_margins[kMarginRight]);
    readLength(kSym_margin_top, m_margins[kMarginTop]);
    readLength(kSym_margin_bottom, m_margins[kMarginBottom]);
}

// Integer and float variants of a unit map to the same result, since lengths are stored as double.
// On false the unit is not written.
bool Settings::unitFromValueType(uint32_t type, int &unit)
{
    switch (type) {
    case quorsdk::kFloat: case quorsdk::kInt: unit = kSettingsPixels; return true;
    case quorsdk::kFloatPoint: case quorsdk::kIntPoint: unit = kSettingsPoint; return true;
    case quorsdk::kFloatEm: case quorsdk::kIntEm: unit = kSettingsEm; return true;
    case quorsdk::kFloatLh: case quorsdk::kIntLh: unit = kSettingsLh; return true;
    case quorsdk::kFloatVw: case quorsdk::kIntVw: unit = kSettingsVw; return true;
    case quorsdk::kFloatVh: case quorsdk::kIntVh: unit = kSettingsVh; return true;
    default: return false;
    }
}

bool Settings::unitToUnitCode(int unit, int &code)
{
    // Indexed by SettingsUnit, so the order must follow that enum: unit 3 (lh) gives 7. A new unit
    // needs an entry here and a new upper bound below.
    static const int kCodes[] = {0, 1, 3, 7, 9, 10};
    if (unit < 0 || unit > kSettingsVh) return false;
    code = kCodes[unit];
    return true;
}

bool Settings::alignmentToSymbol(int32_t code, quorsdk::SymbolID &symbol)
{
    static const quorsdk::SymbolID kSymbols[] = {quorsdk::kSym_left, quorsdk::kSym_center, quorsdk::kSym_right,
                                                 quorsdk::kSym_justify};
    if (code < 0 || code > 3) return false;
    symbol = kSymbols[code];
    return true;
}

// Searches through alignmentToSymbol, so both directions share one table and cannot disagree. For
// justify the fourth pass matches and code becomes 3; for an unknown symbol code is left alone.
bool Settings::alignmentFromSymbol(quorsdk::SymbolID symbol, int32_t &code)
{
    for (int32_t c = 0; c < 4; ++c) {
        quorsdk::SymbolID s = 0;
        if (alignmentToSymbol(c, s) && s == symbol) {
            code = c;
            return true;
        }
    }
    return false;
}

bool Settings::setWidth(int32_t width) { return assign(m_width, width); }
bool Settings::setHeight(int32_t height) { return assign(m_height, height); }

bool Settings::setDefaultFontFace(const char *face)
{
    // Null keeps the earlier face, while an empty string is stored as a set value.
    if (!face) return false;
    return assign(m_defaultFontFace, std::string(face));
}

bool Settings::setFontSize(double value, int unit) { return assign(m_fontSize, SettingsLength{unit, value}); }
bool Settings::setLineHeight(double value, int unit) { return assign(m_lineHeight, SettingsLength{unit, value}); }
bool Settings::setTextAlignment(int32_t code) { return assign(m_textAlignment, code); }

bool Settings::clearTextAlignment()
{
    // The old value stays behind the flag; Optional's equality ignores it once unset.
    m_textAlignment.isSet = false;
    return true;
}

bool Settings::setMargin(int side, double value, int unit)
{
    if (side < kMarginLeft || side > kMarginBottom) return false;
    return assign(m_margins[side], SettingsLength{unit, value});
}

const Optional<SettingsLength> *Settings::margin(int side) const
{
    return side >= kMarginLeft && side <= kMarginBottom ? &m_margins[side] : nullptr;
}

bool Settings::setDpi(int32_t dpi) { return assign(m_dpi, dpi); }
bool Settings::setTextColor(uint32_t argb) { return assign(m_textColor, argb); }

bool Settings::clearTextColor()
{
    // The value is not put back to black, so readers must check isSet before using it.
    m_textColor.isSet = false;
    return true;
}

bool Settings::setBackgroundColor(uint32_t argb) { return assign(m_backgroundColor, argb); }

bool Settings::clearBackgroundColor()
{
    m_backgroundColor.isSet = false;
    return true;
}

bool Settings::setSectionLayout(int32_t mode) { return assign(m_sectionLayout, mode); }

bool Settings::setMaxPageZoom(float zoom)
{
    // The result is true whether or not the zoom changed, so it cannot serve as a change signal.
    if (!m_maxPageZoom.isSet || static_cast<double>(m_maxPageZoom.value) != static_cast<double>(zoom))
        m_maxPageZoom.assign(zoom);
    return true;
}

bool Settings::setContentZoom(float zoom)
{
    if (!m_contentZoom.isSet || static_cast<double>(m_contentZoom.value) != static_cast<double>(zoom))
        m_contentZoom.assign(zoom);
    return true;
}

bool Settings::getMaxPageZoom(float &out) const
{
    if (m_maxPageZoom.isSet) out = m_maxPageZoom.value;
    return m_maxPageZoom.isSet;
}

bool Settings::getContentZoom(float &out) const
{
    if (m_contentZoom.isSet) out = m_contentZoom.value;
    return m_contentZoom.isSet;
}

bool Settings::setColorTheme(const std::shared_ptr<IColorTheme> &theme)
{
    if (m_colorTheme != theme) m_colorTheme = theme;
    return true;
}

bool Settings::getColorTheme(std::shared_ptr<IColorTheme> &out) const
{
    // The fallback theme is not stored, so while m_colorTheme is null each call asks the graphics
    // service again.
    out = m_colorTheme ? m_colorTheme : services().graphics->createColorTheme(0);
    return true;
}

bool Settings::setSelectionMode(uint8_t mode)
{
    m_selectionMode = mode;
    return true;
}

bool Settings::setSeparateOverlays(uint8_t separate)
{
    m_separateOverlays = separate;
    return true;
}

int32_t Settings::setHighlightStyle(int32_t styleIndex, const quorsdk::SharedPtr<quorsdk::__PropertyList> &style)
{
    if (!m_highlightStyles) m_highlightStyles = std::make_shared<HighlightStyleTable>();
    // Entries are appended without a lookup: setting the same index twice leaves two pairs, in
    // call order.
    m_highlightStyles->emplace_back(styleIndex, style);
    return 1001;
}

// Width and height are required, so a new object is invalid until both are set; the other fields
// are checked only when set.
bool Settings::isValid() const
{
    if (!m_width.isSet || m_width.value <= 0 || !m_height.isSet || m_height.value <= 0) return false;
    if (m_dpi.isSet && m_dpi.value <= 0) return false;
    // The negated comparison also rejects NaN, which a plain "<= 0" would let through. The number
    // is tested in its own unit, without conversion.
    if (m_fontSize.isSet && !(m_fontSize.value.value > 0)) return false;
    if (m_lineHeight.isSet && !(m_lineHeight.value.value > 0)) return false;
    if (m_textAlignment.isSet && (m_textAlignment.value < 0 || m_textAlignment.value > 3)) return false;
    for (const auto &margin : m_margins)
        if (margin.isSet && !(margin.value.value >= 0)) return false;
    // Exactly 1 fails; the default of 4 passes.
    if (m_maxPageZoom.isSet && !(m_maxPageZoom.value > 1.0f)) return false;
    if (m_contentZoom.isSet && !(m_contentZoom.value > 0.0f)) return false;
    return true;
}

double Settings::fontSizeInPixels() const
{
    if (!m_fontSize.isSet) return 12.0;
    const SettingsLength &size = m_fontSize.value;
    // Em must be handled here, because convertToPixels calls back into this method for em and
    // would recurse without end. A size of 1.5 em gives 18.
    if (size.unit == kSettingsEm) return size.value * 12.0;
    double pixels = 12.0;
    return convertToPixels(size.unit, size.value, pixels) ? pixels : 12.0;
}

bool Settings::getFontSize(int unit, double &out) const
{
    if (!m_fontSize.isSet) return false;
    // The same unit returns the stored number directly, which also lets a size in lh be read back
    // although lh has no pixel conversion.
    if (m_fontSize.value.unit == unit) {
        out = m_fontSize.value.value;
        return true;
    }
    double pixels = 0;
    if (m_fontSize.value.unit == kSettingsEm)
        pixels = m_fontSize.value.value * 12.0;
    else if (!convertToPixels(m_fontSize.value.unit, m_fontSize.value.value, pixels))
        return false;
    return convertFromPixels(unit, pixels, out);
}

bool Settings::convertToPixels(int unit, double value, double &out) const
{
    switch (unit) {
    case kSettingsPixels:
        out = value;
        return true;
    case kSettingsPoint:
        if (!m_dpi.isSet || m_dpi.value <= 0) return false;
        // For example, 10 points at 144 dpi give 20 pixels.
        out = value * (1.0 / 72.0) * m_dpi.value;
        return true;
    case kSettingsEm:
        if (!m_fontSize.isSet) return false;
        // With a font size of 20 pixels, 2 em give 40.
        out = value * fontSizeInPixels();
        return true;
    case kSettingsVw:
        if (!m_width.isSet || m_width.value <= 0) return false;
        // Viewport units are percentages: 50 vw at width 800 give 400 pixels.
        out = value * m_width.value / 100.0;
        return true;
    case kSettingsVh:
        if (!m_height.isSet || m_height.value <= 0) return false;
        out = value * m_height.value / 100.0;
        return true;
    default:
        return false;
    }
}

bool Settings::convertFromPixels(int unit, double pixels, double &out) const
{
    switch (unit) {
    case kSettingsPixels:
        out = pixels;
        return true;
    case kSettingsPoint:
        if (m_dpi.value <= 0) return false;
        out = pixels * 72.0 / m_dpi.value;
        return true;
    case kSettingsEm: {
        if (!m_fontSize.isSet) return false;
        double f = fontSizeInPixels();
        // Guards the division below against a zero, negative or NaN font size.
        if (!(f > 0)) return false;
        out = pixels / f;
        return true;
    }
    case kSettingsVw:
        if (!m_width.isSet || m_width.value <= 0) return false;
        out = pixels * 100.0 / m_width.value;
        return true;
    case kSettingsVh:
        if (!m_height.isSet || m_height.value <= 0) return false;
        out = pixels * 100.0 / m_height.value;
        return true;
    default:
        return false;
    }
}

bool Settings::convertLength(double value, int fromUnit, double &out, int toUnit) const
{
    // Equal units need no dpi, font size or page size, and succeed even for lh.
    if (fromUnit == toUnit) {
        out = value;
        return true;
    }
    double pixels = 0;
    // The pixel value stays local, so out is untouched if either half fails. With dpi 144 and
    // width 576, 72 points become 144 pixels and then 25 vw.
    return convertToPixels(fromUnit, value, pixels) && convertFromPixels(toUnit, pixels, out);
}

// Both functions return string literals, which the caller must not free.
const char *getRendererVersion() { return "unknown"; }
const char *getRendererCommit() { return "unknown"; }

}  // namespace quor
