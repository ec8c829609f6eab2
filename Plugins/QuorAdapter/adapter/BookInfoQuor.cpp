#include "BookInfoQuor.h"

#include <boost/thread/lock_guard.hpp>

#include "BookPositionInfo.h"
#include "PositionQuor.h"

namespace Vesk {
namespace Plugin {
namespace {

std::string const& emptyText()
{
    static std::string const text;
    return text;
}

}  // namespace

BookInfoQuor::BookInfoQuor(quorsdk::SharedPtr<quorsdk::IDigitalBook> book) : m_book(book) {}

BookInfoQuor::~BookInfoQuor() {}

boost::shared_ptr<BookInfoQuor> BookInfoQuor::create(quorsdk::SharedPtr<quorsdk::IDigitalBook> book)
{
    boost::shared_ptr<BookInfoQuor> info(new BookInfoQuor(book));
    if (!info->init()) return boost::shared_ptr<BookInfoQuor>();
    return info;
}

bool BookInfoQuor::init()
{
    if (!m_book) return false;
    return m_book->getMetadata(m_metadata) == 0;
}

std::string const& BookInfoQuor::getTitle() const { return emptyText(); }
std::string const& BookInfoQuor::getAuthor() const { return emptyText(); }
std::string const& BookInfoQuor::getPublisher() const { return emptyText(); }
std::string const& BookInfoQuor::getPublishingDate() const { return emptyText(); }
std::string const& BookInfoQuor::getQarn() const { return emptyText(); }
std::string const& BookInfoQuor::getGuid() const { return emptyText(); }
std::string const& BookInfoQuor::getBaseLanguage() const { return emptyText(); }
std::string const& BookInfoQuor::getMimeType() const { return emptyText(); }
std::string const& BookInfoQuor::getQTVContentType() const { return emptyText(); }

boost::shared_ptr<std::string> BookInfoQuor::createStringFromMetadata(int) const
{
    return boost::shared_ptr<std::string>();
}

boost::shared_ptr<std::string> BookInfoQuor::createStringFromMetadata(std::string const&) const
{
    return boost::shared_ptr<std::string>();
}

bool BookInfoQuor::isSample() const { return false; }
bool BookInfoQuor::isFixedLayout() const { return false; }
bool BookInfoQuor::isTextbook() const { return false; }
int BookInfoQuor::getClippingLimit() const { return 0; }
BookInfoQuor::eUserVisibleLabeling BookInfoQuor::getUserVisibleLabeling() const { return eLabelingDefault; }
bool BookInfoQuor::hasPublisherPanels() const { return false; }
int64_t BookInfoQuor::getMaxLocation() const { return -1; }

Types::Position const& BookInfoQuor::getMaxPosition() const
{
    boost::lock_guard<boost::mutex> hold(m_loadMutex);
    if (!m_maxPositionLoaded) {
        loadMaxPosition(m_maxPosition);
        m_maxPositionLoaded = true;
    }
    return m_maxPosition;
}

void BookInfoQuor::loadMaxPosition(Types::Position& out) const
{
    quorsdk::SharedPtr<quorsdk::IBookPositionInfo> info;
    if (!m_book || m_book->getBookPositionInfo(info) != 0 || !info) return;
    uint32_t id = 0;
    if (info->getMaxPositionId(id) != 0) return;
    out = PositionQuor(static_cast<int64_t>(id), *m_book, 0.0, 0.0);
}

boost::shared_ptr<Types::ResourceStream> BookInfoQuor::getCoverStream()
{
    return boost::shared_ptr<Types::ResourceStream>();
}

BookInfoQuor::eReadingDirection BookInfoQuor::getReadingDirection() const { return eHorizontalLeftToRight; }
BookInfoQuor::eBookOrientationLock BookInfoQuor::getBookOrientationLock() const { return eOrientationUnlocked; }
BookInfoQuor::eBookFileType BookInfoQuor::getBookFileType() const { return kBookFileType; }

}  // namespace Plugin
}  // namespace Vesk
