// The renderer's own condition functions and variables, registered with the document
// SDK's condition registries (which own them and free them when the SDK stops), and the
// context a section's layout state evaluates conditional layouts in.
#ifndef QUOR_RENDER_STRUCTURE_RENDERCONDITIONS_H
#define QUOR_RENDER_STRUCTURE_RENDERCONDITIONS_H

#include <memory>

#include "ConditionFunctions.h"
#include "ICondition.h"

namespace quor {

class __LayoutState;
class __RenderPropertyList;

// hasContent, localPage, isFirstPage, paragraphMark, isLandscape, isPortrait and the four
// screen sizes.
void registerRenderConditions();

// Values for one evaluation: the container's property list and the section layout state,
// either may be null. Used by one thread.
class RenderConditionContext : public quorsdk::ICondition::IConditionContext {
public:
    RenderConditionContext(__RenderPropertyList *properties, __LayoutState *state,
                           std::shared_ptr<__LayoutState> stateOwner);

    // The property list's table, else the layout state's view's, else null.
    quorsdk::IStringTable *getStringTable() override;
    // A symbol is the property list's value of that property (unset when absent); anything
    // else, or anything without a property list, comes back as it is.
    quorsdk::PropertyValue resolve(quorsdk::PropertyValue value) override;

    __RenderPropertyList *getPropertyList() const { return m_properties; }
    __LayoutState *getLayoutState() const { return m_state; }

private:
    __LayoutState *m_state;
    std::shared_ptr<__LayoutState> m_stateOwner;
    __RenderPropertyList *m_properties;
};

class Function_HasContent : public quorsdk::ICondition::IFunctor {
public:
    quorsdk::PropertyValue evaluate(quorsdk::ICondition::IConditionContext *context, quorsdk::ConditionArg first,
                                    quorsdk::ConditionArg end) override;
};

class Value_LocalPage : public quorsdk::ICondition::IVariable {
public:
    quorsdk::PropertyValue evaluate(quorsdk::ICondition::IConditionContext *context) override;
};

class Value_FirstLocalPage : public quorsdk::ICondition::IVariable {
public:
    quorsdk::PropertyValue evaluate(quorsdk::ICondition::IConditionContext *context) override;
};

class Value_LastParagraphMark : public quorsdk::ICondition::IVariable {
public:
    quorsdk::PropertyValue evaluate(quorsdk::ICondition::IConditionContext *context) override;
};

class Value_Orientation : public quorsdk::ICondition::IVariable {
public:
    explicit Value_Orientation(bool landscape) : m_landscape(landscape) {}
    quorsdk::PropertyValue evaluate(quorsdk::ICondition::IConditionContext *context) override;

private:
    bool m_landscape;
};

class Value_ScreenSize : public quorsdk::ICondition::IVariable {
public:
    Value_ScreenSize(bool height, bool actual) : m_height(height), m_actual(actual) {}
    quorsdk::PropertyValue evaluate(quorsdk::ICondition::IConditionContext *context) override;

private:
    int32_t m_height;
    int32_t m_actual;
};

}  // namespace quor

#endif
