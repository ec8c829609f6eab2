// A component: reusable content with its own properties, parameter list and named pieces of
// content, each a storyline written inline or a storyline entity that a property names.
#ifndef QUORSDK_COMPONENT_H
#define QUORSDK_COMPONENT_H

#include <cstdint>
#include <unordered_map>

#include "SDKExport.h"
#include "SDKMemory.h"
#include "SharedPtr.h"
#include "StoryLine.h"
#include "UlxSymbols.h"

namespace quorsdk {

class IDigitalBook;
class __PropertyList;

class QUORSDK_API IComponent {
public:
    QUORSDK_DECLARE_ALLOCATION
    virtual ~IComponent() {}
    virtual SharedPtr<__PropertyList> getPropertyList() = 0;
    // The iterator over the key's storyline; empty without one.
    virtual SharedPtr<__StructureIterator> getContentIterator(SymbolID key) = 0;
    // The inline storyline of the key, else the storyline entity its property names (asked
    // of the book content on each call); empty when neither.
    virtual SharedPtr<IStoryLine> getContent(SymbolID key) = 0;
    virtual Vector<SymbolID> &getParameterList() = 0;
    virtual int32_t getVersionInfoResult() = 0;
};

class QUORSDK_API ComponentImpl : public IComponent {
public:
    // The book is not owned.
    explicit ComponentImpl(IDigitalBook *book);
    ~ComponentImpl() override;

    SharedPtr<__PropertyList> getPropertyList() override { return m_properties; }
    SharedPtr<__StructureIterator> getContentIterator(SymbolID key) override;
    SharedPtr<IStoryLine> getContent(SymbolID key) override;
    Vector<SymbolID> &getParameterList() override { return m_parameterList; }
    int32_t getVersionInfoResult() override { return m_versionInfoResult; }

    // The key's inline storyline and its root structure, created on first use; a second
    // definition of a key is logged and fills the same root.
    SharedPtr<IStoryLine> addContent(SymbolID key, SharedPtr<IStructure> &root);
    void setVersionInfoResult(int32_t result) { m_versionInfoResult = result; }

private:
    std::unordered_map<SymbolID, SharedPtr<IStoryLine>> m_contents;
    Vector<SymbolID> m_parameterList;
    SharedPtr<__PropertyList> m_properties;
    IDigitalBook *m_book;
    int32_t m_versionInfoResult;
};

}  // namespace quorsdk

#endif
