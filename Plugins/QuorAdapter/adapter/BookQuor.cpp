#include "BookQuor.h"

#include <cstdio>

#include <boost/make_shared.hpp>
#include <boost/thread/lock_guard.hpp>

#include <Vesk/Core/BookHandlers.h>
#include <Vesk/Core/BookInfo.h>

#include "BookInfoQuor.h"
#include "BookNavigationInfo.h"
#include "ContainerHandlerQuor.h"
#include "DecorationAdaptersQuor.h"
#include "IBookContent.h"
#include "NavigationControlQuor.h"
#include "PageInfoProviderQuor.h"
#include "RendererStart.h"
#include "ThumbnailRendererQuor.h"
#include "interface/Quor.h"
#include "interface/QuorException.h"

namespace Vesk {
namespace Plugin {
namespace {

constexpr int32_t kCacheMiB = 64;

void printError(char const* line)
{
    std::fputs(line, stdout);
    std::fflush(stdout);
}

// Closes the document after cutting the decoration listeners off it; keeps the book's
// decoration adapter alive until then, since the document holds it by plain pointer.
class CloseDocument {
public:
    explicit CloseDocument(boost::shared_ptr<DocumentDecorationProvider> decorations)
        : m_decorations(decorations)
    {
    }
    void operator()(quor::IDocument* document) const
    {
        if (!document) return;
        if (m_decorations) m_decorations->documentClosing();
        document->close();
    }

private:
    boost::shared_ptr<DocumentDecorationProvider> m_decorations;
};

}  // namespace

boost::shared_ptr<BookQuor> BookQuor::create(quorsdk::SharedPtr<quorsdk::IDigitalBook> book)
{
    if (!book) return boost::shared_ptr<BookQuor>();
    return boost::make_shared<BookQuor>(book);
}

BookQuor::BookQuor(quorsdk::SharedPtr<quorsdk::IDigitalBook> book)
    : m_book(book), m_decorations(boost::make_shared<DocumentDecorationProvider>(book))
{
}

BookQuor::~BookQuor()
{
    // Viewers may keep the document open; it must not call back into this book.
    if (m_document) m_document->setResourceHandler(nullptr);
}

std::shared_ptr<quor::IDocument> BookQuor::getQuorDocument() const
{
    boost::lock_guard<boost::mutex> hold(m_documentMutex);
    if (m_document) return m_document;
    QuorRendererLibrary::start(kCacheMiB);
    quor::IDocument* made = nullptr;
    quor::ResultCode created = quor::kResultFailure;
    try {
        created = quor::createDocument(m_book, &made);
    } catch (QuorException const&) {
        made = nullptr;
    }
    if (created != quor::kResultSuccess || !made) {
        // A refused document may still have been handed over: it is closed unused.
        if (made) made->close();
        printError("ERROR:  Failed to create Quor Document\n");
        return std::shared_ptr<quor::IDocument>();
    }
    m_document = std::shared_ptr<quor::IDocument>(made, CloseDocument(m_decorations));
    m_document->setResourceHandler(const_cast<BookQuor*>(this));
    return m_document;
}

void BookQuor::requestContainer(quorsdk::ImmutableString const& name, bool urgent)
{
    boost::shared_ptr<Core::ResourceRequestListener> listener;
    {
        boost::lock_guard<boost::mutex> hold(m_listenerMutex);
        listener = m_resourceListener;
    }
    if (!listener) return;
    char const* text = name.c_str();
    listener->onResourceRequested(boost::make_shared<std::string>(text ? text : ""), urgent);
}

quorsdk::SharedPtr<quorsdk::IDigitalBook const> BookQuor::getSDKBook() const
{
    return quorsdk::SharedPtr<quorsdk::IDigitalBook const>(m_book);
}

boost::shared_ptr<Core::ContainerHandler> BookQuor::getContainerHandler() const
{
    boost::lock_guard<boost::mutex> hold(m_containerMutex);
    if (!m_containers) m_containers = ContainerHandlerQuor::create(m_book);
    return m_containers;
}

boost::shared_ptr<Core::BookInfo> BookQuor::getBookInfo() const
{
    boost::lock_guard<boost::mutex> hold(m_infoMutex);
    if (!m_info) m_info = BookInfoQuor::create(m_book);
    return m_info;
}

boost::shared_ptr<Types::WordIterator> BookQuor::createWordIterator(boost::shared_ptr<Types::Position>) const
{
    return boost::shared_ptr<Types::WordIterator>();
}

boost::shared_ptr<Core::ContentViewer> BookQuor::createContentViewer(boost::shared_ptr<Core::ViewSettings>) const
{
    return boost::shared_ptr<Core::ContentViewer>();
}

boost::shared_ptr<Core::ThumbnailRenderer> BookQuor::createThumbnailRenderer(
    boost::shared_ptr<Core::ViewSettings> settings, boost::shared_ptr<Core::PageInfoProvider const> pages) const
{
    if (!settings) return boost::shared_ptr<Core::ThumbnailRenderer>();
    boost::shared_ptr<ThumbnailRendererQuor> renderer =
        boost::make_shared<ThumbnailRendererQuor>(shared_from_this(), *settings, pages);
    if (!renderer->init()) return boost::shared_ptr<Core::ThumbnailRenderer>();
    return renderer;
}

boost::shared_ptr<Core::PageInfoProvider> BookQuor::createPageInfoProvider() const
{
    boost::shared_ptr<PageInfoProviderQuor> pages = boost::make_shared<PageInfoProviderQuor>(shared_from_this());
    if (!pages->loadPageList()) return boost::shared_ptr<Core::PageInfoProvider>();
    return pages;
}

boost::shared_ptr<Core::NavigationControl> BookQuor::getNavigationControl()
{
    boost::lock_guard<boost::mutex> hold(m_navigationMutex);
    if (m_navigation) return m_navigation;
    quorsdk::SharedPtr<quorsdk::IBookNavigationInfo> navigation;
    if (m_book->getBookNavigationInfo(navigation) != 0 || !navigation) {
        std::printf("ERROR:  Cannot get quorsdk IBookNavigationInfo when creating the navigation control.\n");
        std::fflush(stdout);
        return boost::shared_ptr<Core::NavigationControl>();
    }
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    if (m_book->getBookContent(content) != 0 || !content) {
        std::printf("ERROR:  Cannot get quorsdk IBookContent when creating the navigation control.\n");
        std::fflush(stdout);
        return boost::shared_ptr<Core::NavigationControl>();
    }
    m_navigation = boost::make_shared<NavigationControlQuor>(navigation, content);
    return m_navigation;
}

void BookQuor::setResourceRequestListener(boost::shared_ptr<Core::ResourceRequestListener> listener)
{
    boost::lock_guard<boost::mutex> hold(m_listenerMutex);
    m_resourceListener = listener;
}

Types::Position const BookQuor::createPositionFromLongPosition(boost::shared_ptr<std::string>)
{
    return Types::Position();
}

Types::Position const BookQuor::createPositionFromShortPosition(int64_t) { return Types::Position(); }

Types::Position const BookQuor::createPositionFromPoint(Core::PageInfoProvider const&, unsigned int, double,
                                                        double) const
{
    return Types::Position();
}

bool BookQuor::extractPointFromPosition(Types::Position const&, double&, double&) const { return false; }

void BookQuor::setDecorationDataProvider(boost::shared_ptr<Core::DecorationDataProvider> provider)
{
    std::shared_ptr<quor::IDocument> document = getQuorDocument();
    if (document) m_decorations->setProvider(*document, provider);
}

boost::shared_ptr<Core::DecorationStyle> BookQuor::createGraphicalHighlightStyle(Types::Color const&, float, float)
{
    return boost::shared_ptr<Core::DecorationStyle>();
}

boost::shared_ptr<Core::DecorationStyle> BookQuor::createDecorationStyle(Types::Color const&, Types::Color const&,
                                                                         Types::Color const&, float, float)
{
    return boost::shared_ptr<Core::DecorationStyle>();
}

boost::shared_ptr<Core::DecorationStyle> BookQuor::createDefaultDecorationStyle(eDefaultDecorationStyle)
{
    return boost::shared_ptr<Core::DecorationStyle>();
}

void BookQuor::modifyDecorationStyle(boost::shared_ptr<Core::DecorationStyle>, Types::Color const&,
                                     Types::Color const&, Types::Color const&, float, float)
{
}

}  // namespace Plugin
}  // namespace Vesk
