/*
 * Ties a book's section to a view's document and settings and starts its layout. The constructor
 * derives the section's property list from the settings. createLayoutState then gives the state
 * that list together with the book section's own properties, and couples it to a paginator that
 * knows this section.
 */
#include "render/structure/RenderDocSection.h"

#include "interface/Document.h"
#include "interface/Settings.h"
#include "render/container/LayoutState.h"
#include "render/structure/AdaptiveLayoutState.h"

namespace quor {

namespace {

RenderPropertyListPtr sectionProperties(IDocument *document, const Settings &settings)
{
    RenderPropertyListPtr list = __RenderPropertyList::create(document ? document->getBook() : nullptr);
    if (list) list->applySettings(settings, nullptr);
    return list;
}

}  // namespace

// The property list is built from *m_settings, which works because members are initialised in the
// order of their declaration: m_settings has to stay declared before m_properties.
__RenderDocSection::__RenderDocSection(IDocument *document, const std::shared_ptr<const Settings> &settings,
                                       const quorsdk::SharedPtr<quorsdk::IDocSection> &section, uint32_t key)
    : m_document(document),
      m_settings(settings ? settings : std::make_shared<const Settings>()),
      m_section(section),
      m_key(key),
      m_properties(sectionProperties(document, *m_settings))
{
}

// The shared-ownership base starts afresh, so the copy needs a shared pointer of its own before it
// can hand itself to a paginator.
__RenderDocSection::__RenderDocSection(const __RenderDocSection &other)
    : std::enable_shared_from_this<__RenderDocSection>(),
      m_document(other.m_document),
      m_settings(other.m_settings),
      m_section(other.m_section),
      m_key(other.m_key),
      m_properties(other.m_properties ? other.m_properties->clone() : sectionProperties(m_document, *m_settings))
{
}

quorsdk::IStringTable *__RenderDocSection::getStringTable() const
{
    // The book's table is the fallback when there is no property list; without a document or book
    // the result is null.
    if (m_properties) return m_properties->getStringTable();
    quorsdk::IDigitalBook *book = m_document ? m_document->getBook() : nullptr;
    return book ? book->getStringTable() : nullptr;
}

std::shared_ptr<__LayoutState> __RenderDocSection::createLayoutState()
{
    quorsdk::SharedPtr<quorsdk::IDigitalBook> book =
        m_document ? m_document->getBookPtr() : quorsdk::SharedPtr<quorsdk::IDigitalBook>();
    quorsdk::SharedPtr<quorsdk::__PropertyList> own =
        m_section ? m_section->getPropertyList() : quorsdk::SharedPtr<quorsdk::__PropertyList>();
    std::shared_ptr<__LayoutState> state = std::make_shared<__LayoutState>(true, book, m_settings, m_properties, own);
    state->setDocument(m_document);
    std::shared_ptr<__AdaptiveLayoutState> paginator = std::make_shared<__AdaptiveLayoutState>(state);
    // Gives null when no shared pointer owns the section, where shared_from_this would throw.
    paginator->setSection(weak_from_this().lock());
    state->setPaginator(paginator);
    // The paginator owns the state; the caller's pointer owns the paginator.
    return std::shared_ptr<__LayoutState>(paginator, state.get());
}

}  // namespace quor
