// View settings written into the root render property list of a view.
#include "interface/Settings.h"
#include "render/property/RenderPropertyList.h"

namespace quor {

using quorsdk::PropertyValue;
using quorsdk::SharedPtr;
using quorsdk::SymbolID;

namespace {

// Sets and removes properties, noting whether anything changed.
class Writer {
public:
    explicit Writer(__RenderPropertyList &node) : m_node(node) {}

    void set(SymbolID id, const PropertyValue &value)
    {
        // The comparison has to come before the write, since afterwards the two values would agree
        // and no change would be noticed.
        if (m_node.getProperty(id) != value) changed = true;
        m_node.setProperty(id, value);
    }
    void remove(SymbolID id)
    {
        const SharedPtr<quorsdk::__PropertyList> &list = m_node.getPropertyList();
        // Looks for the entry in the node's own list, so a removal counts as a change only when
        // that list really holds the property.
        if (list && list->properties.count(id)) changed = true;
        m_node.removeProperty(id);
    }
    bool setLength(SymbolID id, const SettingsLength &length)
    {
        int code = 0;
        // A unit without a code leaves the property as it was and does not count as a change.
        if (!Settings::unitToUnitCode(length.unit, code)) return false;
        set(id, PropertyValue::fromDouble(length.value, code));
        return true;
    }

    // Goes only from false to true. applySettings also sets it directly for settings that matter
    // but write no property here.
    bool changed = false;

private:
    // Held by reference, so the writer must not outlive the node.
    __RenderPropertyList &m_node;
};

// The unit code a default line height's number is written in.
int lineHeightUnit(const PropertyValue &value)
{
    // Only the kinds listed keep their own unit; every other kind, an unset value included, is
    // written in em.
    switch (value.getType()) {
    case quorsdk::kFloat: case quorsdk::kInt: return quorsdk::kUnitNone;
    case quorsdk::kFloatPoint: case quorsdk::kIntPoint: return quorsdk::kUnitPoint;
    case quorsdk::kFloatEx: case quorsdk::kIntEx: return quorsdk::kUnitEx;
    case quorsdk::kFloatRem: case quorsdk::kIntRem: return quorsdk::kUnitRem;
    default: return quorsdk::kUnitEm;
    }
}

// The book's own default line height when it is a number, else the SDK's.
PropertyValue defaultLineHeight(const StyleContext *context)
{
    SharedPtr<quorsdk::__PropertyList> style = context ? context->getDefaultStyle() : SharedPtr<quorsdk::__PropertyList>();
    if (style && style->hasProperty(quorsdk::kSym_line_height, false)) {
        PropertyValue v = style->getProperty(quorsdk::kSym_line_height);
        // A book value of another kind is passed over in favour of the SDK's defaults below.
        if (v.isFloatKind()) return v;
    }
    SharedPtr<quorsdk::__PropertyList> root = quorsdk::__PropertyList::cloneDefaultProperties();
    return root ? root->getProperty(quorsdk::kSym_line_height) : PropertyValue();
}

}  // namespace

// Compares each setting with the previous ones and writes only those that differ; a null previous
// makes them all count as different. Two results are tracked separately: whether something
// changed, which is returned, and whether the style generation must advance.
bool __RenderPropertyList::applySettings(const Settings &s, const Settings *previous)
{
    using namespace quorsdk;
    Writer w(*this);
    bool advance = false;
    // Takes a pointer to a getter, so one test serves every setting that is read without an
    // argument.
    auto differs = [&](auto field) { return !previous || (s.*field)() != (previous->*field)(); };

    if (differs(&Settings::width)) {
        w.changed = true;
        if (s.width().isSet) {
            w.set(kSym_width, PropertyValue::setInteger(s.width().value, kUnitNone));
            w.set(kSym_PRIVATE_view_width, PropertyValue::setInteger(s.width().value, kUnitNone));
        }
    }
    if (differs(&Settings::height)) {
        w.changed = true;
        if (s.height().isSet) {
            w.set(kSym_height, PropertyValue::setInteger(s.height().value, kUnitNone));
            w.set(kSym_PRIVATE_view_height, PropertyValue::setInteger(s.height().value, kUnitNone));
        }
    }
    // Writes no property; a new value is only reported as a change and advances the style
    // generation.
    if (differs(&Settings::dpiField)) {
        w.changed = true;
        advance = true;
    }
    if (differs(&Settings::fontSize)) {
        advance = true;
        if (s.fontSize().isSet) w.setLength(kSym_font_size, s.fontSize().value);
    }
    if (differs(&Settings::lineHeight)) {
        advance = true;
        const Optional<SettingsLength> &lh = s.lineHeight();
        // A height in line-height units is a multiple of the default, so it is turned into a
        // number in the default's unit: 1.5 over a default of 1.2 em gives 1.8 em. Without a
        // numeric default it is scaled by 1.3 instead, giving 1.95.
        if (!lh.isSet || lh.value.unit == kSettingsLh) {
            PropertyValue base = defaultLineHeight(getContext());
            double number = 1.3;
            if (lh.isSet) number = base.isNumeric() ? base.getFloat() * lh.value.value : lh.value.value * 1.3;
            w.set(kSym_line_height, PropertyValue::fromDouble(number, lineHeightUnit(base)));
        } else {
            w.setLength(kSym_line_height, lh.value);
        }
    }
    if (differs(&Settings::textAlignment) && s.textAlignment().isSet) {
        SymbolID symbol = 0;
        // An alignment that has no symbol is skipped, and the property keeps its value.
        if (Settings::alignmentToSymbol(s.textAlignment().value, symbol))
            w.set(kSym_text_alignment, PropertyValue::initSymbol(symbol));
    }
    static const std::pair<int, SymbolID> kPaddings[] = {{kMarginLeft, kSym_padding_left},
                                                         {kMarginRight, kSym_padding_right},
                                                         {kMarginTop, kSym_padding_top},
                                                         {kMarginBottom, kSym_padding_bottom}};
    // The view's margins are written as padding of the root node.
    for (const auto &side : kPaddings) {
        const Optional<SettingsLength> &margin = *s.margin(side.first);
        // Compared by hand because the getter takes the side as an argument, which the helper
        // above cannot pass.
        if ((!previous || margin != *previous->margin(side.first)) && margin.isSet) w.setLength(side.second, margin.value);
    }
    if (differs(&Settings::defaultFontFace)) {
        advance = true;
        PropertyValue family;
        const std::string &face = s.defaultFontFace().value;
        // An empty face name is treated like an unset one, so the family then comes from the
        // default style.
        if (s.defaultFontFace().isSet && !face.empty()) {
            quorsdk::IDigitalBook *book = getContext() ? getContext()->getStyleBook() : nullptr;
            quorsdk::IStringTable *strings = book ? book->getStringTable() : getStringTable();
            family = PropertyValue::makeString(strings, face.c_str(), -1);
        } else if (getContext()) {
            SharedPtr<quorsdk::__PropertyList> style = getContext()->getDefaultStyle();
            if (style) family = style->getProperty(kSym_font_family);
            if (family.isString()) {
                // The name is read through the style's string table and made again in this node's
                // table, because a string value is only meaningful together with the table it was
                // made in.
                const char *text = family.getCString(style->getStringTable());
                family = PropertyValue::makeString(getStringTable(), text, -1);
            }
        }
        // Without a usable family nothing is written, so the one already in the node stays.
        if (family.isString() && family.getPayload() != 0) w.set(kSym_font_family, family);
    }
    if (differs(&Settings::textColor)) {
        if (s.textColor().isSet)
            w.set(kSym_PRIVATE_ink_color, PropertyValue::setInteger(static_cast<int32_t>(s.textColor().value), kUnitNone));
        else
            w.remove(kSym_PRIVATE_ink_color);
    }
    if (differs(&Settings::backgroundColor)) {
        if (s.backgroundColor().isSet)
            w.set(kSym_PRIVATE_paper_color,
                  PropertyValue::setInteger(static_cast<int32_t>(s.backgroundColor().value), kUnitNone));
        else
            w.remove(kSym_PRIVATE_paper_color);
    }
    if (!previous || !previous->colorTheme() || previous->colorTheme() != s.colorTheme()) w.changed = true;
    // Three states are kept apart: unset removes the property, while on and off are both written
    // explicitly.
    if (differs(&Settings::hangPunctuation)) {
        if (s.hangPunctuation().isSet)
            w.set(kSym_hang_punctuation, s.hangPunctuation().value ? PropertyValue::makeTrue() : PropertyValue::makeFalse());
        else
            w.remove(kSym_hang_punctuation);
    }
    if (differs(&Settings::multiColumn)) {
        // Unset and off mean the same here: a single column.
        bool columns = s.multiColumn().isSet && s.multiColumn().value;
        w.set(kSym_column_count,
              columns ? PropertyValue::initSymbol(kSym_auto) : PropertyValue::setInteger(1, kUnitNone));
    }
    if (differs(&Settings::balanceColumns)) {
        bool balance = s.balanceColumns().isSet && s.balanceColumns().value;
        w.set(kSym_column_balance, balance ? PropertyValue::makeTrue() : PropertyValue::makeFalse());
    }
    // These settings are not written to the node; a difference is only reported through the
    // result.
    if (differs(&Settings::decorationOption) || differs(&Settings::extraOption) || differs(&Settings::sectionLayout) ||
        differs(&Settings::contentZoom) || !previous || s.styleIndexSet() != previous->styleIndexSet())
        w.changed = true;
    // Done once, after all the writes, however many settings asked for it.
    if (advance) advanceStyleGeneration();
    return w.changed;
}

RenderPropertyListPtr createRootPropertyList(const Settings &settings, const StyleContext *context)
{
    RenderPropertyListPtr node = __RenderPropertyList::create(context ? context->getStyleBook() : nullptr);
    if (!node) return node;
    // The context must be in place before the settings are applied, because the default line
    // height and font family are looked up through it.
    node->setContext(context);
    node->setProperty(quorsdk::kSym_line_height_fit, PropertyValue::makeTrue());
    SharedPtr<quorsdk::__PropertyList> style = context ? context->getDefaultStyle() : SharedPtr<quorsdk::__PropertyList>();
    if (style) node->mergeProperties(style.get());
    // Applied after the default style is merged, so that the settings write over its values. With
    // no previous settings, each one is treated as new.
    node->applySettings(settings, nullptr);
    return node;
}

}  // namespace quor
