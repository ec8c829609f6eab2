/*
 * Holds the presentation settings of a view as one copyable value with equality, so that a whole
 * configuration can be filled in, handed to SettingsHandler::applySettings and compared with
 * another. The inline setters store what they get without range checks, and none of them notifies
 * a listener or touches a view. Margins, line spacing and font size are pairs of a number and a
 * unit, set together. There is no locking in the inline accessors, so an object shared between
 * threads needs protection from outside.
 */
#pragma once

#include <Vesk/Core/Export.h>
#include <Vesk/Types/Color.h>

#include <string>

namespace Vesk {
namespace Core {

// How a content view presents a book: size, density, margins, type, colours, zoom, layout
// and the optional plug-ins. A plain value; the book interprets most fields.
class VESK_CORE_API ViewSettings {
public:
    // The book receives these as numbers; 4 leaves the alignment to the book.
    enum eTextAlignment {
        // Right is 0 and left is 2, so a zeroed value means right alignment, not left and not
        // "none". The numbers reach the book, so renumbering changes what it receives.
        eTextAlignRight = 0,
        eTextAlignCenter = 1,
        eTextAlignLeft = 2,
        eTextAlignJustify = 3,
        eTextAlignNone = 4
    };
    // Unit of a margin, line spacing or font size, handed to the renderer unchanged.
    enum ePropertyUnit {
        eUnitPixels = 0,
        eUnitPoints = 1,
        eUnitEm = 2,
        eUnitLineHeight = 3,
        eUnitPercentWidth = 4,
        eUnitPercentHeight = 5
    };
    enum eSectionLayout { eSectionLayoutDefault = 0, eSectionLayout1 = 1, eSectionLayout2 = 2 };

    // The scalar fields have no initialisers in the class, so this constructor has to give each of
    // them a value; a field added later needs one too.
    ViewSettings();
    // Declaring the copy operations and destructor suppresses the implicit move constructor, so
    // returning or passing on a named object can copy all four font strings.
    ViewSettings(ViewSettings const& other);
    // Takes its argument by value: the copy is made before the body runs, so a failed string
    // allocation there leaves the target unchanged, and self-assignment works from a separate
    // copy.
    ViewSettings& operator=(ViewSettings other);
    ~ViewSettings();

    // Every field equal; floats exactly, colours within the colour tolerance.
    bool operator==(ViewSettings const& other) const;
    // Units count as fields of their own: a margin of 16 pixels differs from one of 16 points. A
    // NaN in a float field makes even an object and its own copy unequal.
    bool operator!=(ViewSettings const& other) const;

    int getWidth() const { return m_width; }
    void setWidth(int width) { m_width = width; }
    int getHeight() const { return m_height; }
    void setHeight(int height) { m_height = height; }
    eTextAlignment getTextAlignment() const { return m_textAlignment; }
    void setTextAlignment(eTextAlignment alignment) { m_textAlignment = alignment; }

    float getLeftMargin() const { return m_leftMargin; }
    ePropertyUnit getLeftMarginUnit() const { return m_leftMarginUnit; }
    // Value and unit change in one call, and no setter changes the unit alone, so a number can't
    // be left under the wrong unit by accident. Readers need both getters: 1.5 is one and a half
    // pixels under eUnitPixels but one and a half em under eUnitEm.
    void setLeftMargin(float value, ePropertyUnit unit);
    float getRightMargin() const { return m_rightMargin; }
    ePropertyUnit getRightMarginUnit() const { return m_rightMarginUnit; }
    void setRightMargin(float value, ePropertyUnit unit);
    float getTopMargin() const { return m_topMargin; }
    ePropertyUnit getTopMarginUnit() const { return m_topMarginUnit; }
    void setTopMargin(float value, ePropertyUnit unit);
    float getBottomMargin() const { return m_bottomMargin; }
    ePropertyUnit getBottomMarginUnit() const { return m_bottomMarginUnit; }
    void setBottomMargin(float value, ePropertyUnit unit);
    float getLineSpacing() const { return m_lineSpacing; }
    ePropertyUnit getLineSpacingUnit() const { return m_lineSpacingUnit; }
    void setLineSpacing(float value, ePropertyUnit unit);
    float getFontSize() const { return m_fontSize; }
    ePropertyUnit getFontSizeUnit() const { return m_fontSizeUnit; }
    void setFontSize(float value, ePropertyUnit unit);

    float getMaxPageZoom() const { return m_maxPageZoom; }
    void setMaxPageZoom(float zoom) { m_maxPageZoom = zoom; }
    float getContentZoom() const { return m_contentZoom; }
    // Not clamped to the maximum page zoom: with a maximum of 2, a content zoom of 3 is stored as
    // 3, and lowering the maximum later leaves it alone.
    void setContentZoom(float zoom) { m_contentZoom = zoom; }
    eSectionLayout getSectionLayoutMode() const { return m_sectionLayout; }
    void setSectionLayoutMode(eSectionLayout mode) { m_sectionLayout = mode; }
    float getDPI() const { return m_dpi; }
    void setDPI(float dpi) { m_dpi = dpi; }

    // Returns a reference to the member, as the other font and colour getters do: it shows later
    // changes by the setter and must not outlive this object. Copy the string to keep the old
    // value.
    std::string const& getDefaultFontFace() const { return m_defaultFontFace; }
    void setDefaultFontFace(std::string const& face) { m_defaultFontFace = face; }
    std::string const& getDefaultSansSerifFontFace() const { return m_defaultSansSerifFontFace; }
    void setDefaultSansSerifFontFace(std::string const& face) { m_defaultSansSerifFontFace = face; }
    std::string const& getDefaultMonospaceFontFace() const { return m_defaultMonospaceFontFace; }
    void setDefaultMonospaceFontFace(std::string const& face) { m_defaultMonospaceFontFace = face; }
    std::string const& getDefaultFallbackFontFace() const { return m_defaultFallbackFontFace; }
    void setDefaultFallbackFontFace(std::string const& face) { m_defaultFallbackFontFace = face; }

    Types::Color const& getTextColor() const { return m_textColor; }
    void setTextColor(Types::Color const& color) { m_textColor = color; }
    Types::Color const& getBackgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(Types::Color const& color) { m_backgroundColor = color; }
    Types::Color const& getLinkColor() const { return m_linkColor; }
    void setLinkColor(Types::Color const& color) { m_linkColor = color; }

    int getColumnCount() const { return m_columnCount; }
    void setColumnCount(int count) { m_columnCount = count; }
    int getSpaceBetweenColumns() const { return m_spaceBetweenColumns; }
    // A bare integer without a unit, unlike the margins; no ePropertyUnit travels with it.
    void setSpaceBetweenColumns(int space) { m_spaceBetweenColumns = space; }
    float getBackingScaleFactor() const { return m_backingScaleFactor; }
    void setBackingScaleFactor(float factor) { m_backingScaleFactor = factor; }
    int getTopTapThresholdForChrome() const { return m_topTapThresholdForChrome; }
    void setTopTapThresholdForChrome(int threshold) { m_topTapThresholdForChrome = threshold; }

    bool getPageTransitionPluginStatus() const { return m_pageTransitionPlugin; }
    // Only records the flag; the call itself neither adds nor removes a plug-in.
    void setPageTransitionPlugin(bool use) { m_pageTransitionPlugin = use; }
    bool getMarginalPluginStatus() const { return m_marginalPlugin; }
    void setMarginalPlugin(bool use) { m_marginalPlugin = use; }
    bool getSelectionMode() const { return m_selectionMode; }
    void setSelectionMode(bool enabled) { m_selectionMode = enabled; }

private:
    // Members are initialised in this order whatever the order of a constructor's initialiser
    // list, so none may be initialised from one declared further down.
    int m_width;
    int m_height;
    eTextAlignment m_textAlignment;
    float m_leftMargin;
    float m_rightMargin;
    float m_topMargin;
    float m_bottomMargin;
    float m_lineSpacing;
    float m_fontSize;
    float m_maxPageZoom;
    float m_contentZoom;
    // The units lie apart from their numbers, so a new measure needs a field in both groups and a
    // place in the equality test.
    ePropertyUnit m_leftMarginUnit;
    ePropertyUnit m_rightMarginUnit;
    ePropertyUnit m_topMarginUnit;
    ePropertyUnit m_bottomMarginUnit;
    ePropertyUnit m_lineSpacingUnit;
    ePropertyUnit m_fontSizeUnit;
    eSectionLayout m_sectionLayout;
    float m_dpi;
    std::string m_defaultFontFace;
    std::string m_defaultSansSerifFontFace;
    std::string m_defaultMonospaceFontFace;
    std::string m_defaultFallbackFontFace;
    Types::Color m_textColor;
    Types::Color m_backgroundColor;
    Types::Color m_linkColor;
    int m_columnCount;
    int m_spaceBetweenColumns;
    float m_backingScaleFactor;
    int m_topTapThresholdForChrome;
    bool m_pageTransitionPlugin;
    bool m_marginalPlugin;
    bool m_selectionMode;
};

} // namespace Core
} // namespace Vesk
