/*
 * Answers the framework's questions about one opened book by turning them into SDK calls and
 * turning the results into framework types. An object is built in two steps, construction and then
 * init, which fetches the metadata object that later text reads share. Most getters hand a loader
 * to a CachedValue, which runs it once on a copy of the value's initial content; a loader that
 * returns early therefore leaves the default in place. SDK calls report success as 0, and a
 * failure becomes a default, -1 or an empty pointer instead of an error.
 */
#include "BookInfoQuor.h"

#include <cstring>
#include <sstream>

#include <boost/make_shared.hpp>

#include <Vesk/Core/PerformanceLogger.h>

#include "BookPositionInfo.h"
#include "DocumentData.h"
#include "IBookContent.h"
#include "PositionQuor.h"
#include "PropertyList.h"
#include "Resource.h"
#include "ResourceProviderQuor.h"
#include "UlxSymbols.h"

namespace Vesk {
namespace Plugin {
namespace {

// Category names go to the SDK as they stand. A lookup that fails under one of them raises no
// error: a flag reads as false and a text as empty.
char const kTitleMetadata[] = "ovello_title_metadata";
char const kEbookMetadata[] = "ovello_ebook_metadata";
char const kCapabilityMetadata[] = "ovello_capability_metadata";
char const kAuthorSeparator[] = "; ";
int const kBookInfoMetric = 2;

// Copies by the reported length, not up to a terminator. A null pointer or a length of zero or
// less gives an empty string, which also keeps a negative length from being cast to a huge size_t.
std::string textOf(quorsdk::ImmutableString const& text)
{
    char const* chars = text.c_str();
    if (!chars || text.length() <= 0) return std::string();
    return std::string(chars, static_cast<std::size_t>(text.length()));
}

// The text of an accessor that fills an SDK text; empty when it fails.
template <typename Accessor>
void readMetadataText(quorsdk::SharedPtr<quorsdk::IMetadata> const& metadata, Accessor accessor, std::string& out)
{
    // Leaving out untouched on a missing object or a failed accessor is what keeps the cached
    // default, here an empty string.
    if (!metadata) return;
    quorsdk::ImmutableString text;
    if (((*metadata).*accessor)(text) == 0) out = textOf(text);
}

// The symbol id of a symbol value; 0 for any other value.
int32_t symbolOf(quorsdk::PropertyValue const& value) { return value.isSymbol() ? value.getPayload() : 0; }

}  // namespace

// Only the values whose default differs from a value-initialised one, or should be named, get an
// initial here; strings start empty and flags false. The metadata stays empty until init has run,
// so create is the way to get a usable object.
BookInfoQuor::BookInfoQuor(quorsdk::SharedPtr<quorsdk::IDigitalBook> book)
    : m_userVisibleLabeling(eLabelingDefault),
      m_maxLocation(-1),
      m_readingDirection(eHorizontalLeftToRight),
      m_bookOrientationLock(eOrientationUnlocked),
      m_book(book)
{
}

BookInfoQuor::~BookInfoQuor() {}

boost::shared_ptr<BookInfoQuor> BookInfoQuor::create(quorsdk::SharedPtr<quorsdk::IDigitalBook> book)
{
    // Declared before the object is built so that the measured scope covers both the construction
    // and init, on the failing path too.
    Core::ScopedPerformanceMetric timing(kBookInfoMetric, 1);
    boost::shared_ptr<BookInfoQuor> info(new BookInfoQuor(book));
    if (!info->init()) return boost::shared_ptr<BookInfoQuor>();
    return info;
}

bool BookInfoQuor::init()
{
    if (!m_book) return false;
    // Only the status is checked, so a book may report success and still leave the pointer empty;
    // the readers of m_metadata test it again for that reason. It is set here, before create hands
    // the object out, and not changed afterwards, so the getters read it without a lock.
    return m_book->getMetadata(m_metadata) == 0;
}

// The table is passed to getCString when a property value is turned into text.
quorsdk::IStringTable* BookInfoQuor::strings() const { return m_book ? m_book->getStringTable() : nullptr; }

// Looks up category, then key, then value, and stops at the first step that fails. When a key has
// several entries only the first is used. The content of value counts only when the result is
// true.
bool BookInfoQuor::getMetadataForCategoryAndKey(char const* category, char const* key,
                                                quorsdk::PropertyValue& value) const
{
    if (!m_book) return false;
    quorsdk::SharedPtr<quorsdk::ICategorisedMetadata> metadata;
    if (m_book->getCategorisedMetadata(category, metadata) != 0 || !metadata) return false;
    quorsdk::MetadatumVector entries;
    if (metadata->getMetadata(key, entries) != 0 || entries.empty() || !entries[0]) return false;
    return entries[0]->getValue(value) == 0;
}

bool BookInfoQuor::readFlag(char const* category, char const* key) const
{
    quorsdk::PropertyValue value;
    // A missing category or key and a stored value that is not true both end as false; callers
    // can't tell them apart.
    return getMetadataForCategoryAndKey(category, key, value) && value.isTrue();
}

std::string BookInfoQuor::readText(char const* category, char const* key) const
{
    quorsdk::PropertyValue value;
    if (!getMetadataForCategoryAndKey(category, key, value)) return std::string();
    char const* text = value.getCString(strings());
    // Building a std::string from a null pointer is undefined, so a value that yields no
    // characters becomes an empty text.
    return text ? std::string(text) : std::string();
}

// The returned reference points into this object's cached value, so it is valid only as long as
// the object lives. The loader runs under that value's non-recursive mutex: a loader must not call
// its own getter, or it would deadlock.
std::string const& BookInfoQuor::getTitle() const { return m_title.get(*this, &BookInfoQuor::loadTitle); }
std::string const& BookInfoQuor::getAuthor() const { return m_author.get(*this, &BookInfoQuor::loadAuthor); }
std::string const& BookInfoQuor::getPublisher() const { return m_publisher.get(*this, &BookInfoQuor::loadPublisher); }
std::string const& BookInfoQuor::getPublishingDate() const
{
    return m_publishingDate.get(*this, &BookInfoQuor::loadPublishingDate);
}
std::string const& BookInfoQuor::getQarn() const { return m_qarn.get(*this, &BookInfoQuor::loadQarn); }
std::string const& BookInfoQuor::getGuid() const { return m_guid.get(*this, &BookInfoQuor::loadGuid); }
std::string const& BookInfoQuor::getBaseLanguage() const
{
    return m_baseLanguage.get(*this, &BookInfoQuor::loadBaseLanguage);
}
std::string const& BookInfoQuor::getMimeType() const { return m_mimeType.get(*this, &BookInfoQuor::loadMimeType); }
std::string const& BookInfoQuor::getQTVContentType() const
{
    return m_qtvContentType.get(*this, &BookInfoQuor::loadQTVContentType);
}

void BookInfoQuor::loadTitle(std::string& out) const { readMetadataText(m_metadata, &quorsdk::IMetadata::getTitle, out); }

void BookInfoQuor::loadAuthor(std::string& out) const
{
    if (!m_metadata) return;
    quorsdk::TableStringVector authors;
    if (m_metadata->getAuthors(authors) != 0) return;
    std::string joined;
    for (std::size_t i = 0; i < authors.size(); ++i) {
        // The separator goes before each author but the first: "A" and "B" give "A; B". An empty
        // name still takes its place, so "A" and an empty one give "A; ".
        if (i) joined += kAuthorSeparator;
        joined += textOf(authors[i]);
    }
    out = joined;
}

void BookInfoQuor::loadPublisher(std::string& out) const
{
    readMetadataText(m_metadata, &quorsdk::IMetadata::getPublisher, out);
}

void BookInfoQuor::loadPublishingDate(std::string& out) const
{
    readMetadataText(m_metadata, &quorsdk::IMetadata::getIssueDate, out);
}

void BookInfoQuor::loadQarn(std::string& out) const { readMetadataText(m_metadata, &quorsdk::IMetadata::getQARN, out); }

void BookInfoQuor::loadGuid(std::string& out) const
{
    // Goes through the uncached lookup, which takes no lock of its own, so calling it from inside
    // a loader is fine. An empty pointer leaves the text empty.
    boost::shared_ptr<std::string> text = createStringFromMetadata(std::string("asset_id"));
    if (text) out = *text;
}

void BookInfoQuor::loadBaseLanguage(std::string& out) const
{
    readMetadataText(m_metadata, &quorsdk::IMetadata::getLanguage, out);
}

void BookInfoQuor::loadMimeType(std::string& out) const { readMetadataText(m_metadata, &quorsdk::IMetadata::getMime, out); }

void BookInfoQuor::loadQTVContentType(std::string& out) const
{
    readMetadataText(m_metadata, &quorsdk::IMetadata::getQtvContentType, out);
}

boost::shared_ptr<std::string> BookInfoQuor::createStringFromMetadata(int) const
{
    return boost::shared_ptr<std::string>();
}

// An empty pointer means no answer, unlike the text getters, which fall back to an empty string.
// The two special keys are tested first and never reach the general lookup.
boost::shared_ptr<std::string> BookInfoQuor::createStringFromMetadata(std::string const& key) const
{
    if (!m_metadata) return boost::shared_ptr<std::string>();
    if (key == "version") {
        double version = -1.0;
        if (m_metadata->getVersion(version) != 0) return boost::shared_ptr<std::string>();
        std::ostringstream text;
        // Default stream formatting drops trailing zeros and keeps six significant digits: 1.0
        // becomes "1" and 2.5 becomes "2.5".
        text << version;
        return boost::make_shared<std::string>(text.str());
    }
    if (key == "QTVType") {
        quorsdk::ImmutableString text;
        if (m_metadata->getQtvContentType(text) != 0) return boost::shared_ptr<std::string>();
        std::string chars = textOf(text);
        // An empty content type counts as absent here, while an empty string found by the general
        // lookup below is returned as a pointer to an empty text.
        if (chars.empty()) return boost::shared_ptr<std::string>();
        return boost::make_shared<std::string>(chars);
    }
    quorsdk::PropertyValue value;
    // A value of another type, such as a number, is not converted; the key then answers as if it
    // were missing.
    if (m_metadata->getValue(key.c_str(), value, true) != 0 || !value.isString()) return boost::shared_ptr<std::string>();
    char const* text = value.getCString(strings());
    if (!text) return boost::shared_ptr<std::string>();
    return boost::make_shared<std::string>(text);
}

bool BookInfoQuor::isSample() const { return m_sample.get(*this, &BookInfoQuor::loadSample); }
bool BookInfoQuor::isFixedLayout() const { return m_fixedLayout.get(*this, &BookInfoQuor::loadFixedLayout); }
bool BookInfoQuor::isTextbook() const { return m_textbook.get(*this, &BookInfoQuor::loadTextbook); }
int BookInfoQuor::getClippingLimit() const { return 0; }

BookInfoQuor::eUserVisibleLabeling BookInfoQuor::getUserVisibleLabeling() const
{
    return m_userVisibleLabeling.get(*this, &BookInfoQuor::loadUserVisibleLabeling);
}

bool BookInfoQuor::hasPublisherPanels() const
{
    return m_publisherPanels.get(*this, &BookInfoQuor::loadPublisherPanels);
}

void BookInfoQuor::loadSample(bool& out) const { out = readFlag(kTitleMetadata, "is_sample"); }
void BookInfoQuor::loadFixedLayout(bool& out) const { out = readFlag(kCapabilityMetadata, "quor_fixed_layout"); }
void BookInfoQuor::loadTextbook(bool& out) const { out = readFlag(kCapabilityMetadata, "quor_textbook"); }
void BookInfoQuor::loadPublisherPanels(bool& out) const { out = readFlag(kCapabilityMetadata, "quor_publisher_panels"); }

void BookInfoQuor::loadUserVisibleLabeling(eUserVisibleLabeling& out) const
{
    // The comparison is exact and case-sensitive, so an absent text, an unknown word or "Location"
    // with a capital all end as the default labeling.
    std::string const text = readText(kEbookMetadata, "user_visible_labeling");
    if (text == "page_exclusive")
        out = eLabelingPageExclusive;
    else if (text == "location")
        out = eLabelingLocation;
    else
        out = eLabelingDefault;
}

BookInfoQuor::eBookOrientationLock BookInfoQuor::getBookOrientationLock() const
{
    return m_bookOrientationLock.get(*this, &BookInfoQuor::loadBookOrientationLock);
}

void BookInfoQuor::loadBookOrientationLock(eBookOrientationLock& out) const
{
    // Matched exactly like the labeling: a missing or unknown text means that the book locks
    // nothing.
    std::string const text = readText(kEbookMetadata, "book_orientation_lock");
    if (text == "landscape")
        out = eOrientationLockLandscape;
    else if (text == "portrait")
        out = eOrientationLockPortrait;
    else
        out = eOrientationUnlocked;
}

int64_t BookInfoQuor::getMaxLocation() const { return m_maxLocation.get(*this, &BookInfoQuor::loadMaxLocation); }

void BookInfoQuor::loadMaxLocation(int64_t& out) const
{
    out = -1;
    quorsdk::SharedPtr<quorsdk::IBookPositionInfo> info;
    if (!m_book || m_book->getBookPositionInfo(info) != 0 || !info) return;
    uint32_t count = 0;
    // The unsigned 32-bit count is widened to 64 bits, so even 4294967295 stays positive and can't
    // be mistaken for the -1 of a failed read.
    if (info->getLocationCount(count) == 0) out = static_cast<int64_t>(count);
}

Types::Position const& BookInfoQuor::getMaxPosition() const
{
    return m_maxPosition.get(*this, &BookInfoQuor::loadMaxPosition);
}

void BookInfoQuor::loadMaxPosition(Types::Position& out) const
{
    quorsdk::SharedPtr<quorsdk::IBookPositionInfo> info;
    // Each early return leaves the default-constructed position, and that is then cached as the
    // answer for the life of the object.
    if (!m_book || m_book->getBookPositionInfo(info) != 0 || !info) return;
    uint32_t id = 0;
    if (info->getMaxPositionId(id) != 0) return;
    out = PositionQuor(static_cast<int64_t>(id), *m_book, 0.0, 0.0);
}

int64_t BookInfoQuor::getLocationFromPosition(Types::Position const& position) const
{
    quorsdk::SharedPtr<quorsdk::IBookPositionInfo> info;
    if (!m_book || m_book->getBookPositionInfo(info) != 0 || !info) return -1;
    // The SDK takes its own position type, so the framework's is converted first, with the help of
    // the book. The result depends on the argument and is therefore not cached.
    quorsdk::Position const sdkPosition = PositionQuor::createQuorPositionFromVeskPosition(position, *m_book);
    uint32_t location = 0;
    if (info->getLocationForPosition(sdkPosition, location) != 0) return -1;
    return static_cast<int64_t>(location);
}

// Follows the cover's symbol id from the metadata to the book content, its resource and that
// resource's stream. A failure or an empty pointer on the way ends in an empty result, so callers
// must test it.
boost::shared_ptr<Types::ResourceStream> BookInfoQuor::getCoverStream()
{
    quorsdk::SymbolID cover = 0;
    if (!m_book || !m_metadata || m_metadata->getCoverImage(cover) != 0) return boost::shared_ptr<Types::ResourceStream>();
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    if (m_book->getBookContent(content) != 0 || !content) return boost::shared_ptr<Types::ResourceStream>();
    quorsdk::SharedPtr<quorsdk::IResource> resource;
    if (content->getResource(resource, cover) != 0 || !resource) return boost::shared_ptr<Types::ResourceStream>();
    quorsdk::SharedPtr<quorsdk::__ISimpleIStream> stream;
    if (resource->getContentStream(stream) != 0 || !stream) return boost::shared_ptr<Types::ResourceStream>();
    return boost::make_shared<ResourceStreamQuor>(stream);
}

BookInfoQuor::eReadingDirection BookInfoQuor::getReadingDirection() const
{
    return m_readingDirection.get(*this, &BookInfoQuor::loadReadingDirection);
}

// Two sources are tried in order: the document's writing mode together with its direction, then
// the page progression. The default is set first, so a book without content or document data reads
// left to right.
void BookInfoQuor::loadReadingDirection(eReadingDirection& out) const
{
    out = eHorizontalLeftToRight;
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    if (!m_book || m_book->getBookContent(content) != 0 || !content) return;
    quorsdk::SharedPtr<quorsdk::IDocumentData> document;
    if (content->getDocumentData(document) != 0 || !document) return;

    quorsdk::SharedPtr<quorsdk::__PropertyList> properties;
    if (document->getProperties(properties) == 0 && properties) {
        quorsdk::PropertyValue const mode = properties->getProperty(quorsdk::kSym_writing_mode);
        quorsdk::PropertyValue const direction = properties->getProperty(quorsdk::kSym_direction);
        // Both properties must be set for this source to count; with only one of them the page
        // progression decides. Example: vertical_rl with ltr gives eVerticalRightToLeft, and
        // vertical_rl with rtl gives eVerticalLeftToRight. A direction that is neither ltr nor rtl
        // gives left to right in all three modes.
        if (!mode.isUnset() && !direction.isUnset()) {
            int32_t const modeId = symbolOf(mode);
            int32_t const directionId = symbolOf(direction);
            // Vertical writing: the direction flips the mode's own progression.
            if (modeId == quorsdk::kSym_vertical_lr)
                out = directionId == quorsdk::kSym_rtl ? eVerticalRightToLeft : eVerticalLeftToRight;
            else if (modeId == quorsdk::kSym_vertical_rl)
                out = directionId == quorsdk::kSym_ltr ? eVerticalRightToLeft : eVerticalLeftToRight;
            else if (modeId == quorsdk::kSym_horizontal_tb)
                out = directionId == quorsdk::kSym_rtl ? eHorizontalRightToLeft : eHorizontalLeftToRight;
            // Returns even when the mode matched none of the three: the default then stands and
            // the page progression is not asked.
            return;
        }
    }
    quorsdk::SymbolID progression = 0;
    if (document->getPageProgressionDirection(progression) != 0) return;
    // This source tells only right to left from everything else, so it can never yield a vertical
    // direction.
    out = progression == quorsdk::kSym_rtl ? eHorizontalRightToLeft : eHorizontalLeftToRight;
}

BookInfoQuor::eBookFileType BookInfoQuor::getBookFileType() const { return kBookFileType; }

}  // namespace Plugin
}  // namespace Vesk
