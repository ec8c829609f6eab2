#include "interface/Document.h"

#include "interface/QuorException.h"
#include "services/Services.h"

namespace quor {

Document::Document(quorsdk::SharedPtr<quorsdk::IDigitalBook> book)
    : m_decorationTypes(services().interaction->createDecorationTypeTable()), m_book(std::move(book))
{
    if (m_book && m_book->getBookContent(m_content) != 0) m_content.reset();
    if (m_content && m_content->getDefaultReadingOrder(m_readingOrder) != 0) m_readingOrder.reset();
    m_containers = services().content->createContainerRegistry(*this);
    int rc = m_book ? m_book->getBookPositionInfo(m_positionInfo) : 1;
    throwOnError("interface\\Document:71", rc);
}

Document::~Document()
{
    m_containers.reset();
    if (m_book) releaseBook();
}

void Document::releaseBook()
{
    const Services &s = services();
    s.fonts->removeDocumentFonts(m_book.get());
    s.graphics->releaseOwnerObjects(m_book.get());
    s.graphics->clearGLThreadRegistry();
    m_book.reset();
}

ResultCode Document::close()
{
    if (!m_book) return kResultAlreadyDone;
    releaseBook();
    delete this;
    return kResultSuccess;
}

}  // namespace quor
