/*
 * Answers the conditions that choose between layouts: whether named content is waiting, which page
 * is being laid out, and how the view is shaped and sized. Registration hands one object per name
 * to the SDK's registry, which later calls evaluate with a context. Each evaluate casts that
 * context to the renderer's own type and reads the layout state through the container services, or
 * the sizes from the property list. A missing context gives an unset value, while a context of
 * another type falls back to whatever each condition answers without state.
 */
#include "render/structure/RenderConditions.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "Condition.h"
#include "interface/Settings.h"
#include "render/property/RenderPropertyList.h"
#include "services/Services.h"

namespace quor {
namespace {

using quorsdk::PropertyValue;
typedef quorsdk::ICondition::IConditionContext Context;

// Only the renderer's own context carries a layout state and a property list.
RenderConditionContext *renderContext(Context *context) { return dynamic_cast<RenderConditionContext *>(context); }

template <class T>
void registerVariable(quorsdk::SymbolID id, T *variable)
{
    // The registry keeps it on 0; otherwise it stays ours.
    if (quorsdk::Condition::registerVariable(id, variable) != 0) delete variable;
}

// Numbers truncated toward zero and held to the int32_t range; NaN counts as 0.
int32_t truncated(const PropertyValue &value)
{
    if (value.isIntegerKind()) return value.getInt();
    const double number = value.getFloat();
    if (std::isnan(number)) return 0;
    // The range is tested before the cast because converting an out-of-range double to int32_t is
    // undefined. So 3e9 gives 2147483647, and -2.7 gives -2.
    if (number >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (number <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(number);
}

}  // namespace

void registerRenderConditions()
{
    Function_HasContent *hasContent = new Function_HasContent();
    if (quorsdk::Condition::registerFunctor(quorsdk::kSym_hasContent, hasContent) != 0) delete hasContent;
    registerVariable(quorsdk::kSym_localPage, new Value_LocalPage());
    registerVariable(quorsdk::kSym_isFirstPage, new Value_FirstLocalPage());
    registerVariable(quorsdk::kSym_paragraphMark, new Value_LastParagraphMark());
    // One class serves both names; the flag is the orientation for which it answers true.
    registerVariable(quorsdk::kSym_isLandscape, new Value_Orientation(true));
    registerVariable(quorsdk::kSym_isPortrait, new Value_Orientation(false));
    // The first flag picks height over width, the second asks for the size divided by the dpi
    // scale.
    registerVariable(quorsdk::kSym_screenPixelWidth, new Value_ScreenSize(false, false));
    registerVariable(quorsdk::kSym_screenPixelHeight, new Value_ScreenSize(true, false));
    registerVariable(quorsdk::kSym_screenActualWidth, new Value_ScreenSize(false, true));
    registerVariable(quorsdk::kSym_screenActualHeight, new Value_ScreenSize(true, true));
}

// Calls read the plain pointer; the owning one is held only to keep the state alive as long as the
// context.
RenderConditionContext::RenderConditionContext(__RenderPropertyList *properties, __LayoutState *state,
                                               std::shared_ptr<__LayoutState> stateOwner)
    : m_state(state), m_stateOwner(std::move(stateOwner)), m_properties(properties)
{
}

quorsdk::IStringTable *RenderConditionContext::getStringTable()
{
    if (m_properties) return m_properties->getStringTable();
    if (m_state) return services().containers->getLayoutStringTable(m_state);
    return nullptr;
}

PropertyValue RenderConditionContext::resolve(PropertyValue value)
{
    // The value found is returned as it is; if it is a symbol too, no second lookup is made here.
    if (m_properties && value.isSymbol()) return m_properties->getProperty(value.getPayload());
    return value;
}

PropertyValue Function_HasContent::evaluate(Context *context, quorsdk::ConditionArg first, quorsdk::ConditionArg end)
{
    // No arguments gives unset, unlike arguments without a match, which give false.
    if (!context || first == end) return PropertyValue();
    RenderConditionContext *own = renderContext(context);
    for (; first != end; ++first) {
        if (!*first) continue;
        PropertyValue name = (*first)->evaluate(context);
        // An argument that cannot be looked up counts as no match and does not end the loop, so a
        // later one can still give true.
        if (!name.isSymbol() || !own || !own->getLayoutState()) continue;
        // Starts as true, so a name counts only when the call both reports content and sets this
        // to false.
        bool atEnd = true;
        if (services().containers->hasRegisteredContent(own->getLayoutState(), name.getPayload(), &atEnd) && !atEnd)
            return PropertyValue::makeTrue();
    }
    return PropertyValue::makeFalse();
}

PropertyValue Value_LocalPage::evaluate(Context *context)
{
    if (!context) return PropertyValue();
    RenderConditionContext *own = renderContext(context);
    // Without a layout state the number is -1, not unset.
    int32_t page = own && own->getLayoutState() ? services().containers->getLocalPageNumber(own->getLayoutState()) : -1;
    return PropertyValue::setInteger(page, quorsdk::kUnitNone);
}

PropertyValue Value_FirstLocalPage::evaluate(Context *context)
{
    if (!context) return PropertyValue();
    RenderConditionContext *own = renderContext(context);
    // Without a layout state this is false, where localPage would give -1.
    bool first = own && own->getLayoutState() && services().containers->getLocalPageNumber(own->getLayoutState()) == 1;
    return first ? PropertyValue::makeTrue() : PropertyValue::makeFalse();
}

PropertyValue Value_LastParagraphMark::evaluate(Context *context)
{
    if (!context) return PropertyValue();
    RenderConditionContext *own = renderContext(context);
    int32_t mark =
        own && own->getLayoutState() ? services().containers->getLastParagraphMark(own->getLayoutState()) : -1;
    return PropertyValue::setInteger(mark, quorsdk::kUnitNone);
}

PropertyValue Value_Orientation::evaluate(Context *context)
{
    if (!context) return PropertyValue();
    RenderConditionContext *own = renderContext(context);
    if (!own || !own->getPropertyList()) return PropertyValue();
    PropertyValue width = own->getPropertyList()->getProperty(quorsdk::kSym_PRIVATE_view_width);
    PropertyValue height = own->getPropertyList()->getProperty(quorsdk::kSym_PRIVATE_view_height);
    if (!width.isNumeric() || !height.isNumeric()) return PropertyValue();
    // A square view is neither landscape nor portrait: both variables give false.
    if (width == height) return PropertyValue::makeFalse();
    // Whole numbers are compared. A view of 600.9 by 600.2 passes the equality test above but
    // truncates to 600 and 600, so isLandscape is false and isPortrait true.
    bool landscape = truncated(width) > truncated(height);
    return landscape == m_landscape ? PropertyValue::makeTrue() : PropertyValue::makeFalse();
}

PropertyValue Value_ScreenSize::evaluate(Context *context)
{
    if (!context) return PropertyValue();
    RenderConditionContext *own = renderContext(context);
    if (!own || !own->getPropertyList()) return PropertyValue();
    __RenderPropertyList &properties = *own->getPropertyList();
    PropertyValue size = properties.getProperty(m_height ? quorsdk::kSym_height : quorsdk::kSym_width);
    // The view's size stands in only for an unset one; a size that is set but not numeric ends
    // below as unset.
    if (size.isUnset())
        size = properties.getProperty(m_height ? quorsdk::kSym_PRIVATE_view_height : quorsdk::kSym_PRIVATE_view_width);
    if (!size.isNumeric()) return PropertyValue();
    double answer = size.isIntegerKind() ? static_cast<double>(size.getInt()) : static_cast<double>(size.getFloat());
    if (m_actual) {
        const Settings *settings =
            own->getLayoutState() ? services().containers->getLayoutSettings(own->getLayoutState()) : nullptr;
        // 72 makes the scale 1, so without settings the actual size equals the pixel size. At 144
        // dpi the divisor is 2 and 720 becomes 360; a dpi of 0 or less leaves the size undivided.
        int32_t dpi = settings ? settings->getDpi() : 72;
        if (dpi > 0) answer /= dpi * (1.0 / 72.0);
    }
    return PropertyValue::fromDouble(answer, quorsdk::kUnitNone);
}

}  // namespace quor
