// Container doubles and a builder of small container trees for tests: each node gets its
// own render property list (child of the parent's), is attached with setParent and added
// with addChild. The root owns the tree.
#ifndef QUOR_SERVICES_TESTING_TREEBUILDER_H
#define QUOR_SERVICES_TESTING_TREEBUILDER_H

#include <initializer_list>
#include <memory>
#include <utility>

#include "PropertyValue.h"
#include "render/container/Container.h"
#include "render/container/LayoutPolicy.h"
#include "render/container/LayoutResult.h"
#include "render/property/RenderPropertyList.h"

namespace quor {
namespace testing {

// A container with a chosen kind and minimum size that records the size it is laid out in.
class TestContainer : public Container {
public:
    explicit TestContainer(const RenderPropertyListPtr &properties, uint32_t kind = 0)
        : Container(properties), m_kind(kind)
    {
    }
    uint32_t getKind() const override { return m_kind; }
    float getMinWidth(const LengthReference * = nullptr) override { return minWidth; }
    float getMinHeight(const LengthReference * = nullptr) override { return minHeight; }
    bool layout(float width, float height, bool *widthFits, bool *heightFits) override
    {
        laidOutWidth = width;
        laidOutHeight = height;
        return Container::layout(width, height, widthFits, heightFits);
    }

    float minWidth = 0;
    float minHeight = 0;
    float laidOutWidth = -1;
    float laidOutHeight = -1;

private:
    uint32_t m_kind;
};

// A leaf whose content layout records its id.
class RecordingLeaf : public Container {
public:
    using Container::Container;
    void doLayout(LayoutResult &out, const std::shared_ptr<__LayoutState> &,
                  const std::shared_ptr<__ContentFlowIterator> &) override
    {
        out = LayoutResult();
        out.setProperty(static_cast<quorsdk::SymbolID>(getId()), 1);
    }
};

// Everything below a scroll container is in it.
class ScrollContainerDouble : public TestContainer {
public:
    explicit ScrollContainerDouble(const RenderPropertyListPtr &properties) : TestContainer(properties, 1) {}
    bool isScrollOrScaleContainer() const override { return true; }
    bool isInsideScrollContainer() const override { return true; }
};

// A scale-to-fit container lets its subtree overflow.
class ScaleFitDouble : public TestContainer {
public:
    explicit ScaleFitDouble(const RenderPropertyListPtr &properties) : TestContainer(properties, 0)
    {
        if (properties) properties->setProperty(quorsdk::kSym_layout, quorsdk::PropertyValue::initSymbol(quorsdk::kSym_scale_fit));
    }
    bool isScrollOrScaleContainer() const override { return true; }
    std::shared_ptr<LayoutPolicy> getLayoutPolicy() override { return std::make_shared<OverflowLayoutPolicy>(); }
};

class TreeBuilder {
public:
    typedef std::pair<quorsdk::SymbolID, quorsdk::PropertyValue> Property;

    static RenderPropertyListPtr list(std::initializer_list<Property> properties = {})
    {
        RenderPropertyListPtr node = __RenderPropertyList::create(nullptr);
        for (const Property &p : properties) node->setProperty(p.first, p.second);
        return node;
    }
    static quorsdk::PropertyValue symbol(quorsdk::SymbolID id) { return quorsdk::PropertyValue::initSymbol(id); }

    // A new container of type T under the parent (none: a root), with its own list.
    template <class T = TestContainer, class... Args>
    static T *add(Container *parent, std::initializer_list<Property> properties = {}, Args &&...args)
    {
        RenderPropertyListPtr node = list(properties);
        if (parent && parent->getRenderProperties()) node->setParent(parent->getRenderProperties());
        T *made = new T(node, std::forward<Args>(args)...);
        if (parent) {
            made->setParent(parent);
            parent->addChild(made);
        }
        return made;
    }
};

}  // namespace testing
}  // namespace quor

#endif
