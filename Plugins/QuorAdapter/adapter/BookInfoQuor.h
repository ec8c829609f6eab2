// The framework's book information over one opened SDK book. So far it answers the book's
// last position (read once, on first request) and its file type; the other questions get
// the framework's empty answers.
#ifndef QUORADAPTER_BOOKINFOQUOR_H
#define QUORADAPTER_BOOKINFOQUOR_H

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>
#include <boost/thread/mutex.hpp>

#include <Vesk/Core/BookInfo.h>
#include <Vesk/Types/Position.h>

#include "IDigitalBook.h"
#include "IMetadata.h"
#include "SharedPtr.h"

namespace Vesk {
namespace Plugin {

class BookInfoQuor : public Core::BookInfo {
public:
    // The file type of every book of this adapter.
    static Core::BookInfo::eBookFileType const kBookFileType = static_cast<Core::BookInfo::eBookFileType>(4);

    // Stores the book; asks it nothing.
    explicit BookInfoQuor(quorsdk::SharedPtr<quorsdk::IDigitalBook> book);
    ~BookInfoQuor() override;

    // Empty when the book is empty or gives no metadata.
    static boost::shared_ptr<BookInfoQuor> create(quorsdk::SharedPtr<quorsdk::IDigitalBook> book);

    std::string const& getTitle() const override;
    std::string const& getAuthor() const override;
    std::string const& getPublisher() const override;
    std::string const& getPublishingDate() const override;
    std::string const& getQarn() const override;
    std::string const& getGuid() const override;
    std::string const& getBaseLanguage() const override;
    std::string const& getMimeType() const override;
    std::string const& getQTVContentType() const override;
    boost::shared_ptr<std::string> createStringFromMetadata(int key) const override;
    boost::shared_ptr<std::string> createStringFromMetadata(std::string const& key) const override;
    bool isSample() const override;
    bool isFixedLayout() const override;
    bool isTextbook() const override;
    int getClippingLimit() const override;
    eUserVisibleLabeling getUserVisibleLabeling() const override;
    bool hasPublisherPanels() const override;
    int64_t getMaxLocation() const override;
    // The position of the book's last position id; unset when the book has no position
    // information. Read on the first call, under a lock; a throwing read is retried.
    Types::Position const& getMaxPosition() const override;
    boost::shared_ptr<Types::ResourceStream> getCoverStream() override;
    eReadingDirection getReadingDirection() const override;
    eBookOrientationLock getBookOrientationLock() const override;
    eBookFileType getBookFileType() const override;

private:
    bool init();
    void loadMaxPosition(Types::Position& out) const;

    quorsdk::SharedPtr<quorsdk::IDigitalBook> m_book;
    quorsdk::SharedPtr<quorsdk::IMetadata> m_metadata;
    mutable boost::mutex m_loadMutex;
    mutable bool m_maxPositionLoaded = false;
    mutable Types::Position m_maxPosition;
};

}  // namespace Plugin
}  // namespace Vesk

#endif
