#include "RenderParagraph.h"

#include "PropertyList.h"
#include "UlxSymbols.h"

namespace quor {

__RenderParagraph::__RenderParagraph(const StructurePtr &structure, const std::shared_ptr<__LayoutState> &state)
    : m_structure(structure), m_state(state)
{
}

void __RenderParagraph::markStorylineContent()
{
    if (!m_structure) return;
    quorsdk::SharedPtr<quorsdk::__PropertyList> &list = m_structure->getPropertyList();
    if (!list) list = quorsdk::__PropertyList::create(nullptr);
    if (list) list->setProperty(quorsdk::kSym_PRIVATE_is_storyline_content, quorsdk::PropertyValue::makeTrue(), true);
}

bool __RenderParagraph::isStorylineContent() const
{
    if (!m_structure) return false;
    const quorsdk::__PropertyList *list = m_structure->getPropertyList().get();
    return quorsdk::__PropertyList::hasLocalProperty(quorsdk::kSym_PRIVATE_is_storyline_content, list) &&
           list->getProperty(quorsdk::kSym_PRIVATE_is_storyline_content).isTrue();
}

}  // namespace quor
