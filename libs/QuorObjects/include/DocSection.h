// A section of a book: its name, properties and page templates, its own or those of the
// component layout its `layout` property names.
#ifndef QUORSDK_DOCSECTION_H
#define QUORSDK_DOCSECTION_H

#include <cstdint>
#include <utility>

#include "ICondition.h"
#include "PageLayouts.h"
#include "SharedPtr.h"
#include "UlxObject.h"

namespace quorsdk {

class QUORSDK_API IDocSection : public virtual IUlxObject {
public:
    ~IDocSection() override {}
    // The section_name symbol, read once it is non-zero.
    virtual SymbolID getSectionName() = 0;
    // Inherited values included; unset without a property list.
    virtual PropertyValue getProperty(SymbolID property) = 0;
    virtual SharedPtr<__PropertyList> getPropertyList() = 0;
    // 0 with the first template whose condition holds; 13 with the last template evaluated
    // (empty when there was none).
    virtual int selectPageTemplate(SharedPtr<IConditionalLayout> &out, ICondition::IConditionContext *context) = 0;
    // The own templates; without any, those of the component layout named by `layout`
    // (loaded once); the empty own list when that cannot be loaded.
    virtual ConditionalLayoutVector &getPageTemplates() = 0;
    // Replaces the own templates with a copy; 0.
    virtual int setPageTemplates(const ConditionalLayoutVector &templates) = 0;
    virtual int addPageTemplate(const SharedPtr<IConditionalLayout> &layout) = 0;
    virtual int32_t getVersionInfoResult() = 0;
    virtual SharedPtr<__PropertyList> getOrCreatePropertyList() = 0;
    virtual SymbolID getIdSymbol() = 0;
    virtual void setVersionInfoResult(int32_t result) = 0;
};

class QUORSDK_API DocSection : public IDocSection, public UlxObject {
public:
    // Name 0: no name yet. The book is not owned.
    DocSection(IDigitalBook *book, SymbolID name);
    ~DocSection() override;

    SymbolID getSectionName() override;
    PropertyValue getProperty(SymbolID property) override;
    SharedPtr<__PropertyList> getPropertyList() override { return m_properties; }
    int selectPageTemplate(SharedPtr<IConditionalLayout> &out, ICondition::IConditionContext *context) override;
    ConditionalLayoutVector &getPageTemplates() override;
    int setPageTemplates(const ConditionalLayoutVector &templates) override;
    int addPageTemplate(const SharedPtr<IConditionalLayout> &layout) override;
    int32_t getVersionInfoResult() override { return m_versionInfoResult; }
    SharedPtr<__PropertyList> getOrCreatePropertyList() override;
    SymbolID getIdSymbol() override { return getSectionName(); }
    void setVersionInfoResult(int32_t result) override { m_versionInfoResult = result; }

    SymbolID getObjectType() override { return kSym_section; }
    int getReferences(UlxObjectInfoList &out) override;
    int serialize(const SharedPtr<IIonWriter> &writer, bool inlineChildren) override;
    int setProperty(SymbolID property, const PropertyValue &value) override;
    int getProperty(SymbolID property, PropertyValue &out) override;

private:
    Vector<std::pair<SymbolID, SharedPtr<IComponentLayout>>> m_layoutCache;
    ConditionalLayoutVector m_pageTemplates;
    SharedPtr<__PropertyList> m_properties;
    SymbolID m_cachedName;
    int32_t m_versionInfoResult;
};

}  // namespace quorsdk

#endif
