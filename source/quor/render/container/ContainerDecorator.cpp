/*
 * Turns a document provider's decoration entries into plug-in containers attached to a container.
 * decorateScaleFitPage borrows the entries between the container's first and last positions, then
 * passes them one by one to a full-page decorator, which makes, attaches and lays out a frame for
 * those it accepts. The decorator carries the layout state and flow that the frames' own layout
 * needs. Borrowed entries go back to the provider when the scope ends, while the frames stay in
 * the target's tree.
 */
#include "render/container/ContainerDecorator.h"

#include <algorithm>
#include <utility>

#include "PropertyValue.h"
#include "UlxSymbols.h"
#include "interface/Document.h"
#include "render/container/Container.h"
#include "render/container/ContentFactoryTable.h"
#include "render/container/LayoutResult.h"
#include "render/container/PluginContent.h"
#include "render/container/RenderDocPage.h"
#include "render/structure/RenderDocSection.h"

namespace quor {

using quorsdk::PropertyValue;

namespace {

// Hands the provider's entries back when it goes.
class ProvidedDecorations {
public:
    // Asks the document's installed provider while it cannot be taken out.
    ProvidedDecorations(IDocument &document, const quorsdk::Position &first, const quorsdk::Position &last)
    {
        document.withDecorationProvider([&](IContentDecorationDataProvider *provider) {
            m_provider = provider;
            if (m_provider) m_count = m_provider->getDecorations(first, last, &m_entries);
        });
    }
    ~ProvidedDecorations()
    {
        // Uses the provider that filled the array, not whichever one is installed now, and the
        // count exactly as reported.
        if (m_entries && m_provider) m_provider->freeDecorations(m_entries, m_count);
    }
    ProvidedDecorations(const ProvidedDecorations &) = delete;
    ProvidedDecorations &operator=(const ProvidedDecorations &) = delete;
    const ContentDecorationEntry *begin() const { return m_entries; }
    // A null array gives an empty range, and a negative count is raised to 0, so the loop never
    // runs backwards.
    const ContentDecorationEntry *end() const { return m_entries ? m_entries + std::max(m_count, 0) : m_entries; }

private:
    IContentDecorationDataProvider *m_provider = nullptr;
    ContentDecorationEntry *m_entries = nullptr;
    int32_t m_count = 0;
};

}  // namespace

PluginContainerDecorator::PluginContainerDecorator(Container *target, std::shared_ptr<__LayoutState> state,
                                                   std::shared_ptr<__ContentFlowIterator> flow)
    : ContainerDecorator(target), m_state(std::move(state)), m_flow(std::move(flow))
{
}

PluginContainerDecorator::~PluginContainerDecorator() {}

Container *PluginContainerDecorator::createPluginContainer(const ContentDecorationEntry &entry)
{
    // The type test is the filter: the caller passes entries of whatever type, and those not
    // matching getDecorationType() end here before anything is created.
    if (static_cast<int32_t>(entry.type) != getDecorationType() || !entry.payload || !m_target) return nullptr;
    const RenderDocPage *page = m_target->getPage();
    RenderPropertyListPtr properties = __RenderPropertyList::create(page ? page->getBook() : nullptr);
    if (!properties) return nullptr;
    properties->setProperty(quorsdk::kSym_position, PropertyValue::initSymbol(quorsdk::kSym_fixed));
    std::unique_ptr<Container> made(createRegisteredContainer(quorsdk::kSym_plugin, properties));
    if (!made) return nullptr;
    // The registry hands back a plain Container, so the id and positions are set only if it really
    // is a PluginContent.
    if (PluginContent *plugin = dynamic_cast<PluginContent *>(made.get())) {
        plugin->setPluginId(entry.payload, getPluginIdMode());
        plugin->setPositions(entry.start, entry.end);
    }
    made->setParent(m_target);
    m_target->addChild(made.get());
    // Ownership is given up only after addChild returns; an exception before that deletes the
    // frame instead of leaking it.
    Container *container = made.release();
    container->setId(m_target->getId());
    const Rectangle bounds = getPluginBounds(entry);
    container->layout(bounds.width, bounds.height, nullptr, nullptr);
    container->setOffsets(bounds.x, bounds.y);
    LayoutResult result;
    container->doLayout(result, m_state, m_flow);
    return container;
}

Rectangle FixedFormatVortaFullpageDecorator::getPluginBounds(const ContentDecorationEntry &) const
{
    // The entry plays no part: a target with fixed_width 600 and fixed_height 800 gives {0, 0,
    // 600, 800} for whichever entry is asked about.
    const PropertyValue width = m_target->getProperty(quorsdk::kSym_fixed_width, PropertyValue());
    const PropertyValue height = m_target->getProperty(quorsdk::kSym_fixed_height, PropertyValue());
    return Rectangle(0, 0, width.getFloat(), height.getFloat());
}

void decorateScaleFitPage(Container &container, const std::shared_ptr<__LayoutState> &state,
                          const std::shared_ptr<__ContentFlowIterator> &flow)
{
    const std::shared_ptr<__RenderDocSection> section = container.getSection();
    IDocument *document = section ? section->getDocument() : nullptr;
    if (!document || !document->getDecorationProvider()) return;
    quorsdk::Position first, last;
    container.getFirstPosition(first);
    container.getLastPosition(last);
    // Declared before the decorator and the loop, so the entries and their payloads outlive both,
    // even when decorate throws.
    const ProvidedDecorations entries(*document, first, last);
    FixedFormatVortaFullpageDecorator decorator(&container, state, flow);
    for (const ContentDecorationEntry &entry : entries) decorator.decorate(entry);
}

}  // namespace quor
