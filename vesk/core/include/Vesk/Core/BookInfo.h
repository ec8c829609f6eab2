#pragma once

#include <Vesk/Core/Export.h>
#include <Vesk/Types/Position.h>

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

namespace Vesk {
namespace Types {
class ResourceStream;
}

namespace Core {

// A book's metadata, read-only; supplied by the book implementation.
class VESK_CORE_API BookInfo {
public:
    enum eUserVisibleLabeling { eLabelingDefault = 0, eLabelingPageExclusive = 1, eLabelingLocation = 2 };
    enum eReadingDirection {
        eVerticalRightToLeft = 0,
        eVerticalLeftToRight = 1,
        eHorizontalRightToLeft = 2,
        eHorizontalLeftToRight = 3
    };
    enum eBookOrientationLock { eOrientationUnlocked = 0, eOrientationLockPortrait = 1, eOrientationLockLandscape = 2 };
    // The kinds of book file; the book implementation gives them their meaning.
    enum eBookFileType { eBookFileTypeUnknown = 0 };

    virtual std::string const& getTitle() const = 0;
    virtual std::string const& getAuthor() const = 0;
    virtual std::string const& getPublisher() const = 0;
    virtual std::string const& getPublishingDate() const = 0;
    virtual std::string const& getQarn() const = 0;
    virtual std::string const& getGuid() const = 0;
    virtual std::string const& getBaseLanguage() const = 0;
    virtual std::string const& getMimeType() const = 0;
    virtual std::string const& getQTVContentType() const = 0;
    // Null when the book has no such value.
    virtual boost::shared_ptr<std::string> createStringFromMetadata(int key) const = 0;
    virtual boost::shared_ptr<std::string> createStringFromMetadata(std::string const& key) const = 0;
    virtual bool isSample() const = 0;
    virtual bool isFixedLayout() const = 0;
    virtual bool isTextbook() const = 0;
    virtual int getClippingLimit() const = 0;
    virtual eUserVisibleLabeling getUserVisibleLabeling() const = 0;
    virtual bool hasPublisherPanels() const = 0;
    virtual int64_t getMaxLocation() const = 0;
    virtual Types::Position const& getMaxPosition() const = 0;
    // 0 unless the book overrides it.
    virtual int64_t getLocationFromPosition(Types::Position const& position) const;
    virtual boost::shared_ptr<Types::ResourceStream> getCoverStream() = 0;
    virtual eReadingDirection getReadingDirection() const = 0;
    virtual eBookOrientationLock getBookOrientationLock() const = 0;
    virtual eBookFileType getBookFileType() const = 0;
    // Reserved extensions: a null pointer and 0 unless the book overrides them.
    virtual boost::shared_ptr<std::string> getExtendedMetadata() const;
    virtual int getExtendedValue() const;
    virtual ~BookInfo();
};

} // namespace Core
} // namespace Vesk
