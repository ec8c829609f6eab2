// Section flow owners for tests. StubFlowOwner gives every item a container over a copy of
// the item's own properties, attached to the parent, and plain flows over the items'
// children; its subclasses choose the container. BlockFlowOwner makes a block for every
// item, sized by the item's own properties, that reports itself placed (or, told so, asks
// for a height).
#ifndef QUOR_RENDER_CONTAINER_TESTS_BLOCKFLOWOWNER_H
#define QUOR_RENDER_CONTAINER_TESTS_BLOCKFLOWOWNER_H

#include <memory>
#include <utility>
#include <vector>

#include "Structure.h"
#include "render/container/ContentFlow.h"
#include "render/container/Container.h"
#include "render/container/LayoutResult.h"

namespace quor_test {

typedef std::vector<std::pair<quorsdk::SymbolID, quorsdk::PropertyValue>> ItemProperties;

class FlowBlock : public quor::Container {
public:
    FlowBlock(const quor::RenderPropertyListPtr &list, bool fits, int32_t needed)
        : Container(list), m_fits(fits), m_needed(needed)
    {
    }
    void doLayout(quor::LayoutResult &out, const std::shared_ptr<quor::__LayoutState> &,
                  const std::shared_ptr<quor::__ContentFlowIterator> &) override
    {
        if (m_fits)
            out.setProperty(1, 1);
        else
            out.value = m_needed;
    }

private:
    bool m_fits;
    int32_t m_needed;
};

class StubFlowOwner : public quor::LayoutFlowOwner {
public:
    typedef quorsdk::SharedPtr<quorsdk::IStructure> StructurePtr;

    std::unique_ptr<quor::Container> createContainerForContent(const StructurePtr &structure,
                                                               quor::Container *parent) override
    {
        auto list = quor::__RenderPropertyList::create(nullptr);
        if (structure->getPropertyList()) list->mergeProperties(structure->getPropertyList().get());
        std::unique_ptr<quor::Container> c = makeContainer(structure, list);
        if (!c) return c;
        c->setStructure(structure);
        if (parent) c->setParent(parent);
        ++made;
        return c;
    }
    std::shared_ptr<quor::__ContentFlowIterator> createContentFlowIterator(const StructurePtr &structure,
                                                                           quor::FlowKey key) override
    {
        return std::make_shared<quor::__ContentFlowIterator>(self, key, structure);
    }
    void saveFlowPosition(uint32_t, bool, const std::shared_ptr<quor::__ContentFlowIterator> &) override { ++saved; }
    bool findStoryFlow(const quor::__ContentFlowIterator &, quor::FlowKey &) override { return false; }
    std::shared_ptr<quor::__LayoutState> getLayoutState() override { return nullptr; }

    // A new owner of the class with its self reference set.
    template <class Owner>
    static std::shared_ptr<Owner> create()
    {
        auto owner = std::make_shared<Owner>();
        owner->self = owner;
        return owner;
    }

    std::weak_ptr<LayoutFlowOwner> self;
    int made = 0;
    int saved = 0;

protected:
    // The container of the item over its list (not attached yet).
    virtual std::unique_ptr<quor::Container> makeContainer(const StructurePtr &structure,
                                                           const quor::RenderPropertyListPtr &list) = 0;
};

class BlockFlowOwner : public StubFlowOwner {
public:
    static std::shared_ptr<BlockFlowOwner> make() { return create<BlockFlowOwner>(); }
    // A new item of the type and properties appended to the parent.
    static StructurePtr addItem(const StructurePtr &parent, quorsdk::SymbolID type, const ItemProperties &properties,
                                quorsdk::SymbolID id = static_cast<quorsdk::SymbolID>(0))
    {
        StructurePtr s(new quorsdk::Structure(nullptr, id));
        s->setType(type);
        for (const auto &p : properties) s->getPropertyList()->setProperty(p.first, p.second, false);
        parent->appendChild(s);
        return s;
    }

    // A flow over count blocks of the size, made by the owner.
    static std::shared_ptr<quor::__ContentFlowIterator> flowOfBlocks(const std::shared_ptr<BlockFlowOwner> &owner,
                                                                     int count, double width, double height)
    {
        StructurePtr root(new quorsdk::Structure(nullptr, 0));
        for (int i = 0; i < count; ++i)
            addItem(root, quorsdk::kSym_container,
                    {{quorsdk::kSym_width, quorsdk::PropertyValue::fromDouble(width, quorsdk::kUnitNone)},
                     {quorsdk::kSym_height, quorsdk::PropertyValue::fromDouble(height, quorsdk::kUnitNone)}});
        return std::make_shared<quor::__ContentFlowIterator>(owner, quor::kDefaultFlowKey, root);
    }

    bool fits = true;
    int32_t needed = 0;

protected:
    std::unique_ptr<quor::Container> makeContainer(const StructurePtr &,
                                                   const quor::RenderPropertyListPtr &list) override
    {
        return std::unique_ptr<quor::Container>(new FlowBlock(list, fits, needed));
    }
};

}  // namespace quor_test

#endif
