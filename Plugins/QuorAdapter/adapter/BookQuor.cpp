#include "BookQuor.h"

#include <cstdio>

#include <boost/make_shared.hpp>
#include <boost/thread/lock_guard.hpp>

#include <Vesk/Core/BookHandlers.h>
#include <Vesk/Core/BookInfo.h>

#include "BookInfoQuor.h"
#include "BookNavigationInfo.h"
#include "ContainerHandlerQuor.h"
#include "IBookContent.h"
#include "NavigationControlQuor.h"
#include "PageInfoProviderQuor.h"

namespace Vesk {
namespace Plugin {

boost::shared_ptr<BookQuor> BookQuor::create(quorsdk::SharedPtr<quorsdk::IDigitalBook> book)
{
    if (!book) return boost::shared_ptr<BookQuor>();
    return boost::make_shared<BookQuor>(book);
}

BookQuor::BookQuor(quorsdk::SharedPtr<quorsdk::IDigitalBook> book) : m_book(book) {}

BookQuor::~BookQuor() {}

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
    boost::shared_ptr<Core::ViewSettings>, boost::shared_ptr<Core::PageInfoProvider const>) const
{
    return boost::shared_ptr<Core::ThumbnailRenderer>();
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

void BookQuor::setDecorationDataProvider(boost::shared_ptr<Core::DecorationDataProvider>) {}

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
