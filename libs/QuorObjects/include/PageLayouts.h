// Page templates: a conditional layout is a structure with a condition over the view; a
// component layout is an ordered list of them that sections can share through `layout`.
#ifndef QUORSDK_PAGELAYOUTS_H
#define QUORSDK_PAGELAYOUTS_H

#include <cstdint>

#include "ICondition.h"
#include "IStructure.h"
#include "PropertyValue.h"
#include "SDKExport.h"
#include "SDKMemory.h"
#include "SharedPtr.h"
#include "UlxSymbols.h"

namespace quorsdk {

class IDigitalBook;
class IIonWriter;
class __PropertyList;

class QUORSDK_API IConditionalLayout {
public:
    QUORSDK_DECLARE_ALLOCATION
    virtual ~IConditionalLayout() {}
    virtual SharedPtr<__PropertyList> getPropertyList() = 0;
    virtual SharedPtr<IStructure> getStructure() = 0;
    // The condition's value in the context; true when there is no condition.
    virtual PropertyValue evaluate(ICondition::IConditionContext *context) = 0;
    // Stores the value as the structure's `condition`; 0.
    virtual int setCondition(const PropertyValue &condition) = 0;
    virtual __PropertyList *getProperties() = 0;
    // Writes the template's structure.
    virtual int serialize(const SharedPtr<IIonWriter> &writer, bool inlineChildren) = 0;
};

typedef Vector<SharedPtr<IConditionalLayout>> ConditionalLayoutVector;

class QUORSDK_API IComponentLayout {
public:
    QUORSDK_DECLARE_ALLOCATION
    virtual ~IComponentLayout() {}
    virtual SharedPtr<__PropertyList> getPropertyList() = 0;
    virtual uint32_t getLayoutCount() = 0;
    // Null when the index is not below the count.
    virtual IConditionalLayout *getLayout(uint32_t index) = 0;
    virtual ConditionalLayoutVector &getLayouts() = 0;
    virtual Vector<SymbolID> &getParameterList() = 0;
    virtual int32_t getVersionInfoResult() = 0;
};

class QUORSDK_API LayoutImpl : public IConditionalLayout {
public:
    // Over a new structure of the book without an id. The book is not owned.
    explicit LayoutImpl(IDigitalBook *book);
    ~LayoutImpl() override;

    SharedPtr<__PropertyList> getPropertyList() override;
    SharedPtr<IStructure> getStructure() override { return m_structure; }
    PropertyValue evaluate(ICondition::IConditionContext *context) override;
    int setCondition(const PropertyValue &condition) override;
    __PropertyList *getProperties() override;
    int serialize(const SharedPtr<IIonWriter> &writer, bool inlineChildren) override;

private:
    SharedPtr<IStructure> m_structure;
    IDigitalBook *m_book;
};

class QUORSDK_API ComponentLayoutImpl : public IComponentLayout {
public:
    explicit ComponentLayoutImpl(IDigitalBook *book);
    ~ComponentLayoutImpl() override;

    SharedPtr<__PropertyList> getPropertyList() override { return m_properties; }
    uint32_t getLayoutCount() override { return static_cast<uint32_t>(m_layouts.size()); }
    IConditionalLayout *getLayout(uint32_t index) override;
    ConditionalLayoutVector &getLayouts() override { return m_layouts; }
    Vector<SymbolID> &getParameterList() override { return m_parameterList; }
    int32_t getVersionInfoResult() override { return m_versionInfoResult; }
    void setVersionInfoResult(int32_t result) { m_versionInfoResult = result; }

private:
    SharedPtr<__PropertyList> m_properties;
    ConditionalLayoutVector m_layouts;
    Vector<SymbolID> m_parameterList;
    int32_t m_versionInfoResult;
};

}  // namespace quorsdk

#endif
