// Page templates for section tests: block and box creators, structures, a conditional layout over a
// given structure whose condition is a test's function of the condition context (true
// without one), and a book section holding such templates.
#ifndef QUOR_STRUCTURE_TESTS_SECTIONTEMPLATES_H
#define QUOR_STRUCTURE_TESTS_SECTIONTEMPLATES_H

#include <functional>
#include <utility>
#include <vector>

#include "DocSection.h"
#include "PageLayouts.h"
#include "Structure.h"
#include "render/container/FlexContainer.h"
#include "services/testing/TreeBuilder.h"

namespace quor {
namespace testing {

class TemplateDouble : public quorsdk::IConditionalLayout {
public:
    typedef std::function<bool(quorsdk::ICondition::IConditionContext *)> Condition;

    explicit TemplateDouble(quorsdk::SharedPtr<quorsdk::IStructure> structure, Condition condition = Condition())
        : m_structure(std::move(structure)), m_condition(std::move(condition))
    {
    }
    quorsdk::SharedPtr<quorsdk::__PropertyList> getPropertyList() override { return m_structure->getPropertyList(); }
    quorsdk::SharedPtr<quorsdk::IStructure> getStructure() override { return m_structure; }
    quorsdk::PropertyValue evaluate(quorsdk::ICondition::IConditionContext *context) override
    {
        return !m_condition || m_condition(context) ? quorsdk::PropertyValue::makeTrue()
                                                    : quorsdk::PropertyValue::makeFalse();
    }
    int setCondition(const quorsdk::PropertyValue &) override { return 0; }
    quorsdk::__PropertyList *getProperties() override { return m_structure->getPropertyList().get(); }
    int serialize(const quorsdk::SharedPtr<quorsdk::IIonWriter> &, bool) override { return 0; }

private:
    quorsdk::SharedPtr<quorsdk::IStructure> m_structure;
    Condition m_condition;
};

// Content creators: blocks that take their place in the flow, and boxes of their layout.
inline Container *createBlock(const RenderPropertyListPtr &node) { return new RecordingLeaf(node); }
inline Container *createBox(const RenderPropertyListPtr &node)
{
    quorsdk::PropertyValue layout = node ? node->getProperty(quorsdk::kSym_layout) : quorsdk::PropertyValue();
    return createLayoutContainer(
        layout.isSymbol() ? static_cast<quorsdk::SymbolID>(layout.getPayload()) : quorsdk::kSym_null, node);
}

// The ids of the blocks laid out under the container, in tree order.
inline std::vector<uint32_t> blockIds(const Container &c)
{
    std::vector<uint32_t> out;
    std::vector<const Container *> pending(1, &c);
    while (!pending.empty()) {
        const Container *at = pending.back();
        pending.pop_back();
        if (dynamic_cast<const RecordingLeaf *>(at)) out.push_back(at->getId());
        for (auto it = at->getChildren().rbegin(); it != at->getChildren().rend(); ++it) pending.push_back(*it);
    }
    return out;
}

// A structure of the book (may be null) with the id, type and own properties.
inline quorsdk::SharedPtr<quorsdk::IStructure> makeStructure(
    quorsdk::IDigitalBook *book, uint32_t id, quorsdk::SymbolID type,
    std::initializer_list<std::pair<quorsdk::SymbolID, quorsdk::PropertyValue>> properties)
{
    quorsdk::SharedPtr<quorsdk::IStructure> s(new quorsdk::Structure(book, static_cast<quorsdk::SymbolID>(id)));
    s->setType(type);
    for (const auto &p : properties) s->getPropertyList()->setProperty(p.first, p.second, false);
    return s;
}

// A section of the book (may be null) whose templates are the given ones, in order.
inline quorsdk::SharedPtr<quorsdk::IDocSection> sectionOf(
    quorsdk::IDigitalBook *book, quorsdk::SymbolID name,
    std::initializer_list<std::pair<quorsdk::SharedPtr<quorsdk::IStructure>, TemplateDouble::Condition>> templates)
{
    quorsdk::SharedPtr<quorsdk::IDocSection> section(new quorsdk::DocSection(book, name));
    for (const auto &t : templates)
        section->addPageTemplate(quorsdk::SharedPtr<quorsdk::IConditionalLayout>(new TemplateDouble(t.first, t.second)));
    return section;
}

}  // namespace testing
}  // namespace quor

#endif
