// The framework's book information over one opened SDK book. Stored properties of the book
// (texts, flags, labeling, orientation lock, reading direction, locations and last position)
// are read from the SDK on their first request and kept for the life of the object; the cover
// stream, the location of a position and the metadata texts are read anew at every call.
// Failed reads answer each value's default and are kept like found values. Safe from any
// thread: a first read runs once, under its value's lock.
#ifndef QUORADAPTER_BOOKINFOQUOR_H
#define QUORADAPTER_BOOKINFOQUOR_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include <boost/shared_ptr.hpp>

#include <Vesk/Core/BookInfo.h>
#include <Vesk/Types/Position.h>

#include "IDigitalBook.h"
#include "IMetadata.h"
#include "PropertyValue.h"
#include "SharedPtr.h"

namespace Vesk {
namespace Plugin {

// A value read once, on its first request. The read runs under the value's lock, so
// concurrent first callers wait for one read; later requests take no lock. A read that
// throws leaves the value unread (and as it was): the next request reads again.
template <typename T>
class CachedValue {
public:
    CachedValue() : m_loaded(false), m_value() {}
    explicit CachedValue(T const& initial) : m_loaded(false), m_value(initial) {}
    CachedValue(CachedValue const&) = delete;
    CachedValue& operator=(CachedValue const&) = delete;

    // The held value, read first through owner's loader when it has not been read yet.
    template <typename Owner>
    T const& get(Owner const& owner, void (Owner::*load)(T&) const) const
    {
        if (!m_loaded.load(std::memory_order_acquire)) {
            std::lock_guard<std::mutex> hold(m_mutex);
            if (!m_loaded.load(std::memory_order_relaxed)) {
                T fresh(m_value);
                (owner.*load)(fresh);
                m_value = fresh;
                m_loaded.store(true, std::memory_order_release);
            }
        }
        return m_value;
    }
    bool isLoaded() const { return m_loaded.load(std::memory_order_acquire); }

private:
    mutable std::atomic<bool> m_loaded;
    mutable std::mutex m_mutex;
    mutable T m_value;
};

class BookInfoQuor : public Core::BookInfo {
public:
    // The file type of every book of this adapter.
    static Core::BookInfo::eBookFileType const kBookFileType = static_cast<Core::BookInfo::eBookFileType>(4);

    // Stores the book; asks it nothing.
    explicit BookInfoQuor(quorsdk::SharedPtr<quorsdk::IDigitalBook> book);
    ~BookInfoQuor() override;

    // Empty when the book is empty or gives no metadata; times itself as metric kind 2.
    static boost::shared_ptr<BookInfoQuor> create(quorsdk::SharedPtr<quorsdk::IDigitalBook> book);

    std::string const& getTitle() const override;
    // The authors in stored order, joined by "; ".
    std::string const& getAuthor() const override;
    std::string const& getPublisher() const override;
    // The issue date as stored.
    std::string const& getPublishingDate() const override;
    std::string const& getQarn() const override;
    // The title category's "asset_id".
    std::string const& getGuid() const override;
    std::string const& getBaseLanguage() const override;
    std::string const& getMimeType() const override;
    std::string const& getQTVContentType() const override;
    // Always empty.
    boost::shared_ptr<std::string> createStringFromMetadata(int key) const override;
    // "version" (the number as text), "QTVType", or the title category's string of the key;
    // empty when the book has none.
    boost::shared_ptr<std::string> createStringFromMetadata(std::string const& key) const override;
    bool isSample() const override;
    bool isFixedLayout() const override;
    bool isTextbook() const override;
    int getClippingLimit() const override;
    eUserVisibleLabeling getUserVisibleLabeling() const override;
    bool hasPublisherPanels() const override;
    // -1 when the count cannot be had.
    int64_t getMaxLocation() const override;
    // The position of the book's last position id; unset (short position -1) when the book has
    // no position information.
    Types::Position const& getMaxPosition() const override;
    // -1 when the book cannot tell.
    int64_t getLocationFromPosition(Types::Position const& position) const override;
    // A new stream over the cover image at each call; empty without one.
    boost::shared_ptr<Types::ResourceStream> getCoverStream() override;
    // From the document's writing mode and direction, else its page progression; left to
    // right by default.
    eReadingDirection getReadingDirection() const override;
    eBookOrientationLock getBookOrientationLock() const override;
    eBookFileType getBookFileType() const override;

private:
    bool init();
    // True when the category has the key and its first entry's value was read into value.
    bool getMetadataForCategoryAndKey(char const* category, char const* key, quorsdk::PropertyValue& value) const;
    // The categorised value's rules: a set non-zero value; a string's text.
    bool readFlag(char const* category, char const* key) const;
    std::string readText(char const* category, char const* key) const;
    quorsdk::IStringTable* strings() const;

    void loadTitle(std::string& out) const;
    void loadAuthor(std::string& out) const;
    void loadPublisher(std::string& out) const;
    void loadPublishingDate(std::string& out) const;
    void loadQarn(std::string& out) const;
    void loadGuid(std::string& out) const;
    void loadBaseLanguage(std::string& out) const;
    void loadMimeType(std::string& out) const;
    void loadQTVContentType(std::string& out) const;
    void loadSample(bool& out) const;
    void loadFixedLayout(bool& out) const;
    void loadTextbook(bool& out) const;
    void loadUserVisibleLabeling(eUserVisibleLabeling& out) const;
    void loadPublisherPanels(bool& out) const;
    void loadMaxLocation(int64_t& out) const;
    void loadMaxPosition(Types::Position& out) const;
    void loadReadingDirection(eReadingDirection& out) const;
    void loadBookOrientationLock(eBookOrientationLock& out) const;

    CachedValue<std::string> m_title;
    CachedValue<std::string> m_author;
    CachedValue<std::string> m_publisher;
    CachedValue<std::string> m_publishingDate;
    CachedValue<std::string> m_qarn;
    CachedValue<std::string> m_guid;
    CachedValue<std::string> m_baseLanguage;
    CachedValue<std::string> m_mimeType;
    CachedValue<std::string> m_qtvContentType;
    CachedValue<bool> m_sample;
    CachedValue<bool> m_fixedLayout;
    CachedValue<bool> m_textbook;
    CachedValue<eUserVisibleLabeling> m_userVisibleLabeling;
    CachedValue<bool> m_publisherPanels;
    CachedValue<int64_t> m_maxLocation;
    CachedValue<Types::Position> m_maxPosition;
    CachedValue<eReadingDirection> m_readingDirection;
    CachedValue<eBookOrientationLock> m_bookOrientationLock;

    quorsdk::SharedPtr<quorsdk::IDigitalBook> m_book;
    quorsdk::SharedPtr<quorsdk::IMetadata> m_metadata;
};

}  // namespace Plugin
}  // namespace Vesk

#endif
