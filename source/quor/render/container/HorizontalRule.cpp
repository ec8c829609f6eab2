/*
 * Builds a rule as an empty-looking vertical container whose visible line comes from its borders.
 * The constructor fills the gaps in the container's own property list from a shared table of
 * defaults, and layout is left to StandardContainer.
 */
#include "render/container/HorizontalRule.h"

#include "PropertyList.h"

using quorsdk::PropertyValue;
using quorsdk::SymbolID;

namespace quor {

namespace {

struct RuleDefault {
    SymbolID id;
    PropertyValue value;
};

// Borders inset and 1.0 wide on every side, 100% wide, centred.
const std::vector<RuleDefault> &ruleDefaults()
{
    // Built on the first call and shared by later ones, so the entries must stay independent of
    // any single rule.
    static const std::vector<RuleDefault> defaults = [] {
        const PropertyValue inset = PropertyValue::initSymbol(quorsdk::kSym_inset);
        const PropertyValue weight = PropertyValue::setNumber(1.0f, quorsdk::kUnitNone);
        return std::vector<RuleDefault>{
            {quorsdk::kSym_border_style_left, inset},
            {quorsdk::kSym_border_style_right, inset},
            {quorsdk::kSym_border_style_top, inset},
            {quorsdk::kSym_border_style_bottom, inset},
            {quorsdk::kSym_border_weight_left, weight},
            {quorsdk::kSym_border_weight_right, weight},
            {quorsdk::kSym_border_weight_top, weight},
            {quorsdk::kSym_border_weight_bottom, weight},
            {quorsdk::kSym_width, PropertyValue::setNumber(100.0f, quorsdk::kUnitPercent)},
            {quorsdk::kSym_box_align, PropertyValue::initSymbol(quorsdk::kSym_center)},
        };
    }();
    return defaults;
}

}  // namespace

HorizontalRule::HorizontalRule(const RenderPropertyListPtr &properties)
    : StandardContainer(quorsdk::kSym_vertical, properties)
{
    // Without a property list there is nowhere to put the defaults, and the rule stays a plain
    // vertical container.
    if (!m_renderProperties || !m_renderProperties->getPropertyList()) return;
    // Each entry is decided by itself: a list that declares just border_weight_top keeps that
    // value and receives the other nine defaults.
    for (const RuleDefault &entry : ruleDefaults())
        if (!m_renderProperties->getPropertyList()->hasProperty(entry.id, false))
            m_renderProperties->setProperty(entry.id, entry.value);
}

HorizontalRule::~HorizontalRule() {}

}  // namespace quor
