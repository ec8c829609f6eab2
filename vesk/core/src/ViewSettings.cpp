/*
 * Gives a settings object its defaults, its copying, its comparison and the setters that store a
 * length together with its unit. Assignment receives its right-hand side by value, so copy
 * construction runs first and the fields are then taken over one by one. Equality goes through the
 * same fields, and inequality is its negation. No value is checked, no unit is converted and
 * nobody is told of a change here. A new field needs adding by hand to the assignment and the
 * comparison, and to the constructor if it needs a start value.
 */
#include <Vesk/Core/ViewSettings.h>

#include <utility>

namespace Vesk {
namespace Core {

// A default view is 600 by 400, with margins of 50 pixels above and below and none at the sides,
// and black 20-pixel text on white in one column. The four default font faces are not in the list,
// so they start as their own type's default.
ViewSettings::ViewSettings()
    : m_width(600), m_height(400), m_textAlignment(eTextAlignNone), m_leftMargin(0.0f),
      m_rightMargin(0.0f), m_topMargin(50.0f), m_bottomMargin(50.0f), m_lineSpacing(0.0f),
      m_fontSize(20.0f), m_maxPageZoom(4.0f), m_contentZoom(1.0f), m_leftMarginUnit(eUnitPixels),
      m_rightMarginUnit(eUnitPixels), m_topMarginUnit(eUnitPixels), m_bottomMarginUnit(eUnitPixels),
      m_lineSpacingUnit(eUnitPixels), m_fontSizeUnit(eUnitPixels), m_sectionLayout(eSectionLayoutDefault),
      m_dpi(72.0f), m_textColor(Types::Color::s_black), m_backgroundColor(Types::Color::s_white),
      m_linkColor(Types::Color::s_blue), m_columnCount(1), m_spaceBetweenColumns(0),
      m_backingScaleFactor(1.0f), m_topTapThresholdForChrome(0), m_pageTransitionPlugin(true),
      m_marginalPlugin(true), m_selectionMode(true)
{
}

// Being defaulted, this also copies a member added later, which the assignment below does not do
// by itself.
ViewSettings::ViewSettings(ViewSettings const& other) = default;

// The copy is made before the body runs, so if copying throws, this object still has its old
// values. Assigning an object to itself also works on a separate copy.
ViewSettings& ViewSettings::operator=(ViewSettings other)
{
    m_width = other.m_width;
    m_height = other.m_height;
    m_textAlignment = other.m_textAlignment;
    m_leftMargin = other.m_leftMargin;
    m_rightMargin = other.m_rightMargin;
    m_topMargin = other.m_topMargin;
    m_bottomMargin = other.m_bottomMargin;
    m_lineSpacing = other.m_lineSpacing;
    m_fontSize = other.m_fontSize;
    m_maxPageZoom = other.m_maxPageZoom;
    m_contentZoom = other.m_contentZoom;
    m_leftMarginUnit = other.m_leftMarginUnit;
    m_rightMarginUnit = other.m_rightMarginUnit;
    m_topMarginUnit = other.m_topMarginUnit;
    m_bottomMarginUnit = other.m_bottomMarginUnit;
    m_lineSpacingUnit = other.m_lineSpacingUnit;
    m_fontSizeUnit = other.m_fontSizeUnit;
    m_sectionLayout = other.m_sectionLayout;
    m_dpi = other.m_dpi;
    // The font faces can be moved out because other belongs to this call; the caller's object
    // keeps its own.
    m_defaultFontFace = std::move(other.m_defaultFontFace);
    m_defaultSansSerifFontFace = std::move(other.m_defaultSansSerifFontFace);
    m_defaultMonospaceFontFace = std::move(other.m_defaultMonospaceFontFace);
    m_defaultFallbackFontFace = std::move(other.m_defaultFallbackFontFace);
    m_textColor = other.m_textColor;
    m_backgroundColor = other.m_backgroundColor;
    m_linkColor = other.m_linkColor;
    m_columnCount = other.m_columnCount;
    m_spaceBetweenColumns = other.m_spaceBetweenColumns;
    m_backingScaleFactor = other.m_backingScaleFactor;
    m_topTapThresholdForChrome = other.m_topTapThresholdForChrome;
    m_pageTransitionPlugin = other.m_pageTransitionPlugin;
    m_marginalPlugin = other.m_marginalPlugin;
    m_selectionMode = other.m_selectionMode;
    return *this;
}

ViewSettings::~ViewSettings() {}

// Units are compared as stored, so 0 pixels and 0 in another unit count as different. Numbers must
// match exactly, with no tolerance: a margin of 10.0 differs from 10.001.
bool ViewSettings::operator==(ViewSettings const& o) const
{
    return m_width == o.m_width && m_height == o.m_height && m_textAlignment == o.m_textAlignment
        && m_leftMargin == o.m_leftMargin && m_rightMargin == o.m_rightMargin
        && m_topMargin == o.m_topMargin && m_bottomMargin == o.m_bottomMargin
        && m_lineSpacing == o.m_lineSpacing && m_fontSize == o.m_fontSize
        && m_maxPageZoom == o.m_maxPageZoom && m_contentZoom == o.m_contentZoom
        && m_leftMarginUnit == o.m_leftMarginUnit && m_rightMarginUnit == o.m_rightMarginUnit
        && m_topMarginUnit == o.m_topMarginUnit && m_bottomMarginUnit == o.m_bottomMarginUnit
        && m_lineSpacingUnit == o.m_lineSpacingUnit && m_fontSizeUnit == o.m_fontSizeUnit
        && m_sectionLayout == o.m_sectionLayout && m_dpi == o.m_dpi
        && m_defaultFontFace == o.m_defaultFontFace
        && m_defaultSansSerifFontFace == o.m_defaultSansSerifFontFace
        && m_defaultMonospaceFontFace == o.m_defaultMonospaceFontFace
        && m_defaultFallbackFontFace == o.m_defaultFallbackFontFace && m_textColor == o.m_textColor
        && m_backgroundColor == o.m_backgroundColor && m_linkColor == o.m_linkColor
        && m_columnCount == o.m_columnCount && m_spaceBetweenColumns == o.m_spaceBetweenColumns
        && m_backingScaleFactor == o.m_backingScaleFactor
        && m_topTapThresholdForChrome == o.m_topTapThresholdForChrome
        && m_pageTransitionPlugin == o.m_pageTransitionPlugin && m_marginalPlugin == o.m_marginalPlugin
        && m_selectionMode == o.m_selectionMode;
}

bool ViewSettings::operator!=(ViewSettings const& other) const { return !(*this == other); }

// Value and unit are replaced together, since the number means nothing without its unit. Both are
// stored as given, with no range check, and the other setters below work the same way.
void ViewSettings::setLeftMargin(float value, ePropertyUnit unit)
{
    m_leftMargin = value;
    m_leftMarginUnit = unit;
}

void ViewSettings::setRightMargin(float value, ePropertyUnit unit)
{
    m_rightMargin = value;
    m_rightMarginUnit = unit;
}

// Unlike the side margins, the top and bottom margins start at 50 pixels, so a view without them
// needs an explicit 0 for each.
void ViewSettings::setTopMargin(float value, ePropertyUnit unit)
{
    m_topMargin = value;
    m_topMarginUnit = unit;
}

void ViewSettings::setBottomMargin(float value, ePropertyUnit unit)
{
    m_bottomMargin = value;
    m_bottomMarginUnit = unit;
}

void ViewSettings::setLineSpacing(float value, ePropertyUnit unit)
{
    m_lineSpacing = value;
    m_lineSpacingUnit = unit;
}

void ViewSettings::setFontSize(float value, ePropertyUnit unit)
{
    m_fontSize = value;
    m_fontSizeUnit = unit;
}

} // namespace Core
} // namespace Vesk
