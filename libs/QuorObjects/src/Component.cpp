/*
 * Resolves symbol keys to story lines for one component. Lines added through addContent sit in
 * m_contents and take precedence; for other keys, a symbol property names a story line in the
 * book's content. Iterators are built on the same lookup.
 */
#include "Component.h"

#include "IBookContent.h"
#include "IDigitalBook.h"
#include "PropertyList.h"
#include "SDKLog.h"

namespace quorsdk {

ComponentImpl::ComponentImpl(IDigitalBook *book)
    : m_properties(__PropertyList::create(book)), m_book(book), m_versionInfoResult(0)
{
}

ComponentImpl::~ComponentImpl() {}

SharedPtr<IStoryLine> ComponentImpl::getContent(SymbolID key)
{
    auto it = m_contents.find(key);
    if (it != m_contents.end())
        return it->second;
    PropertyValue name = m_properties ? m_properties->getProperty(key) : PropertyValue();
    if (!name.isSymbol() || !m_book)
        return SharedPtr<IStoryLine>();
    SharedPtr<IBookContent> content;
    SharedPtr<IStoryLine> storyLine;
    // The order matters: content is fetched and tested before it is dereferenced, and a nonzero
    // status ends in a null result.
    if (m_book->getBookContent(content) != 0 || !content || content->getStoryLine(storyLine, name.getPayload()) != 0)
        return SharedPtr<IStoryLine>();
    // Not stored in m_contents, so each later call asks the book again.
    return storyLine;
}

SharedPtr<__StructureIterator> ComponentImpl::getContentIterator(SymbolID key)
{
    SharedPtr<__StructureIterator> iterator;
    SharedPtr<IStoryLine> storyLine = getContent(key);
    if (storyLine)
        storyLine->createIterator(iterator, storyLine);
    return iterator;
}

SharedPtr<IStoryLine> ComponentImpl::addContent(SymbolID key, SharedPtr<IStructure> &root)
{
    auto it = m_contents.find(key);
    if (it != m_contents.end()) {
        sdkLog(0, __FILE__, __LINE__, "%s:duplicate content keys %d\r", kLogError, static_cast<int>(key));
        // A duplicate key keeps the first story line and hands back its root.
        root = it->second->getStructure();
        return it->second;
    }
    SharedPtr<IStoryLine> storyLine(new StoryLine(m_book, 0));
    m_contents[key] = storyLine;
    root = storyLine->getStructure();
    return storyLine;
}

}  // namespace quorsdk
