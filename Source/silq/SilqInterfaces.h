// The interfaces of the authoring model, each with its operations in slot order. The
// implementations refer to each other through these: the book makes the factory and the
// book content, the factory makes sections, templates, storylines, containers and
// resources, and all of these reach back to the book.
#ifndef SILQ_SILQINTERFACES_H
#define SILQ_SILQINTERFACES_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/thread/recursive_mutex.hpp>

#include "IExecutionContext.h"
#include "IReadingOrder.h"
#include "ISilqObject.h"
#include "PropertyValue.h"
#include "SharedPtr.h"
#include "SilqError.h"

namespace quorsdk {
class IDBStorage;
class IDigitalBook;
class IStructure;
class __PropertyList;
class __StructureIterator;
}  // namespace quorsdk

namespace silq {

class ISilqAuxiliaryData;
class ISilqBookContent;
class ISilqContainer;
class ISilqContainerIterator;
class ISilqDocumentData;
class ISilqImageContainer;
class ISilqObjectFactory;
class ISilqReadingOrder;
class ISilqResource;
class ISilqSection;
class ISilqStoryline;
class ISilqTemplate;

typedef std::vector<quorsdk::SharedPtr<ISilqTemplate>> SilqTemplateVector;
typedef std::vector<quorsdk::SharedPtr<ISilqReadingOrder>> SilqReadingOrderVector;

class ISilqObjectFactory {
public:
    // kStorageDatabaseCopyTarget: a database storage whose file is made only by a book
    // moved into it (see ISilqDigitalBook::moveToStorage); nothing else can use it.
    enum StorageType { kStorageFile = 0, kStorageDatabase = 1, kStorageDatabaseCopyTarget = 2 };

    SILQ_EXPORT virtual ~ISilqObjectFactory();
    virtual quorsdk::SharedPtr<quorsdk::IStructure> createStructure() = 0;
    virtual Error createTemplate(quorsdk::SharedPtr<ISilqTemplate> &out) = 0;
    virtual Error createSection(quorsdk::SharedPtr<ISilqSection> &out, bool registerNow) = 0;
    virtual Error createStoryline(quorsdk::SharedPtr<ISilqStoryline> &out, bool registerNow) = 0;
    virtual Error createResource(quorsdk::SharedPtr<ISilqResource> &out, bool registerNow) = 0;
    virtual Error createImageContainer(quorsdk::SharedPtr<ISilqImageContainer> &out, bool registerNow) = 0;
    virtual Error createContainer(quorsdk::SharedPtr<ISilqContainer> &out, bool registerNow) = 0;
    // Over the children of the container.
    virtual Error createContainerIterator(quorsdk::SharedPtr<ISilqContainerIterator> &out,
                                          const quorsdk::SharedPtr<ISilqStoryline> &storyline,
                                          const quorsdk::SharedPtr<ISilqContainer> &container) = 0;
    // Over the storyline's top-level content.
    virtual Error createContainerIterator(quorsdk::SharedPtr<ISilqContainerIterator> &out,
                                          const quorsdk::SharedPtr<ISilqStoryline> &storyline) = 0;
    virtual Error importResourceFile(const char *path, std::string &streamName, int32_t &recordId) = 0;
    virtual Error createAuxiliaryData(quorsdk::SharedPtr<ISilqAuxiliaryData> &out, bool registerNow) = 0;

    // The storage of an authored book in the folder made of path and name.
    SILQ_EXPORT static Error createStorage(const char *path, const char *name, StorageType type,
                                           quorsdk::SharedPtr<quorsdk::IDBStorage> &out);
};

// A save of the book written while its pages are still being made: each finished page is
// handed over and stored beside the making of the next, all in one transaction that the
// finish commits; let go of unfinished, nothing of it is kept (the pages stay unsaved in
// the book). While it is open the book is saved by nothing else.
class ISilqSaveStream {
public:
    SILQ_EXPORT virtual ~ISilqSaveStream();
    // Stores what the finished object (registered) reaches that is not stored yet:
    // kError_Success, or kError_Book once either side failed (nothing more is stored).
    virtual Error write(const quorsdk::SharedPtr<ISilqObject> &object) = 0;
    // Stores the rest and commits, as save does; the stream is spent either way.
    virtual Error finish() = 0;
};

class ISilqDigitalBook {
public:
    SILQ_EXPORT virtual ~ISilqDigitalBook();
    virtual quorsdk::SharedPtr<quorsdk::IDigitalBook> getBook() = 0;
    virtual Error getBookContent(quorsdk::SharedPtr<ISilqBookContent> &out) = 0;
    virtual Error getObjectFactory(quorsdk::SharedPtr<ISilqObjectFactory> &out) = 0;
    virtual Error getReadingOrders(SilqReadingOrderVector &out) = 0;
    virtual Error getReadingOrder(quorsdk::SharedPtr<ISilqReadingOrder> &out, int32_t unused) = 0;
    virtual bool isValid() = 0;
    virtual std::size_t getReadingOrderCount() = 0;
    virtual Error save(int32_t unused) = 0;
    virtual Error serialize(const char *folder, int32_t unused) = 0;
    // Kept for its place; does nothing.
    virtual Error reserved() = 0;
    virtual bool getMetadataValue(int32_t category, int32_t key, quorsdk::PropertyValue *out) = 0;
    virtual bool getMetadataString(const char *category, const std::string &key, std::string &out) = 0;
    virtual bool setMetadataValue(int32_t category, int32_t key, const quorsdk::PropertyValue *value) = 0;
    virtual bool setMetadataString(const char *category, const std::string &key, const std::string &value) = 0;
    virtual Error getSymbolId(int32_t &out, const std::string &name) = 0;
    virtual Error getSymbolName(int32_t id, std::string &out) = 0;
    virtual Error getString(int32_t id, std::string &out) = 0;
    virtual Error getStringId(const std::string &text, int32_t &out) = 0;
    virtual boost::recursive_mutex &getMutex() = 0;
    virtual void setContext(quorsdk::SharedPtr<tomecore::IExecutionContext> context) = 0;
    virtual quorsdk::SharedPtr<tomecore::IExecutionContext> getContext() = 0;
    virtual Error moveToStorage(quorsdk::SharedPtr<quorsdk::IDBStorage> storage) = 0;
    // A save stream: kError_Success; anything else (out empty) for a book that saves only
    // at once, with save.
    SILQ_EXPORT virtual Error beginSave(std::unique_ptr<ISilqSaveStream> &out);
};

class ISilqBookContent {
public:
    virtual Error getResource(int32_t name, quorsdk::SharedPtr<ISilqResource> &out) = 0;
    virtual Error getDocumentData(quorsdk::SharedPtr<ISilqDocumentData> &out) = 0;
    virtual Error getSection(uint32_t sectionId, quorsdk::SharedPtr<ISilqSection> &out) = 0;
    virtual Error listObjectIds(int32_t type, std::vector<std::string> &ids) = 0;
    virtual Error getAuxiliaryData(int32_t id, quorsdk::SharedPtr<ISilqAuxiliaryData> &out) = 0;
    SILQ_EXPORT virtual ~ISilqBookContent();
};

class ISilqReadingOrder {
public:
    SILQ_EXPORT virtual ~ISilqReadingOrder();
    virtual int32_t getSectionCount() = 0;
    virtual quorsdk::SharedPtr<ISilqSection> getSection(uint32_t sectionId) = 0;
    virtual quorsdk::SharedPtr<ISilqSection> getSectionAt(int32_t index) = 0;
    virtual int32_t indexOf(const quorsdk::SharedPtr<ISilqSection> &section) = 0;
    virtual quorsdk::SectionIdVector &getSectionIds() = 0;
    virtual Error addSection(const quorsdk::SharedPtr<ISilqSection> &section, int32_t index) = 0;
    virtual Error moveSection(int32_t from, int32_t to) = 0;
    virtual Error deleteSection(uint32_t sectionId) = 0;
    virtual Error deleteSection(const quorsdk::SharedPtr<ISilqSection> &section) = 0;
};

class ISilqSection : public virtual ISilqObject {
public:
    SILQ_EXPORT ~ISilqSection() override;
    virtual bool isValid() = 0;
    virtual const char *getName(int32_t *length = nullptr) = 0;
    virtual uint32_t getId() = 0;
    virtual Error getAuxiliaryString(const std::string &key, std::string &out) = 0;
    virtual Error setAuxiliaryString(const std::string &key, const std::string &value) = 0;
    // Operations kept for their places; they answer constants.
    virtual uint32_t reservedQuery() = 0;
    virtual uint32_t reservedPair(uint32_t first, uint32_t second) = 0;
    virtual uint32_t reservedTriple(uint32_t first, uint32_t second, uint32_t third) = 0;
    virtual uint32_t reservedSingle(uint32_t value) = 0;
    virtual SilqTemplateVector &getTemplates() = 0;
    virtual Error addTemplate(const quorsdk::SharedPtr<ISilqTemplate> &pageTemplate) = 0;
    virtual uint32_t reservedLast(uint32_t value) = 0;
};

class ISilqDocumentData {
public:
    virtual Error setProperty(int32_t symbol, const quorsdk::PropertyValue &value) = 0;
    virtual Error getProperty(int32_t symbol, quorsdk::PropertyValue &out, bool *fromParent = nullptr) = 0;
    virtual ~ISilqDocumentData() {}
};

class ISilqTemplate {
public:
    SILQ_EXPORT virtual ~ISilqTemplate();
    // The page template's property list, made when missing.
    virtual quorsdk::SharedPtr<quorsdk::__PropertyList> getProperties() = 0;
    // The property list as it is (null when there is none).
    virtual quorsdk::__PropertyList *peekProperties() = 0;
    virtual Error setStoryline(const quorsdk::SharedPtr<ISilqStoryline> &storyline) = 0;
    virtual Error getStoryline(quorsdk::SharedPtr<ISilqStoryline> &out) = 0;
    virtual Error setCondition(const quorsdk::PropertyValue &operand) = 0;
};

class ISilqStoryline : public virtual ISilqObject {
public:
    SILQ_EXPORT ~ISilqStoryline() override;
    virtual quorsdk::SharedPtr<quorsdk::IStructure> getStructure() = 0;
    virtual quorsdk::SharedPtr<quorsdk::__StructureIterator> createIterator(
        const quorsdk::SharedPtr<ISilqStoryline> &owner) = 0;
    virtual Error addContainer(const quorsdk::SharedPtr<ISilqContainer> &container) = 0;
};

class ISilqResource : public virtual ISilqObject {
public:
    SILQ_EXPORT ~ISilqResource() override;
    virtual Error setProperty(int32_t symbol, const quorsdk::PropertyValue &value) = 0;
    virtual Error getProperty(int32_t symbol, quorsdk::PropertyValue &out, bool *fromParent = nullptr) = 0;
    virtual Error getPropertyList(quorsdk::SharedPtr<quorsdk::__PropertyList> &out) = 0;
    virtual int32_t getName() = 0;
    virtual Error getLocation(std::string &out) = 0;
    virtual Error setLocation(const char *path, int32_t auxiliaryDataId) = 0;
};

class ISilqAuxiliaryData : public virtual ISilqObject {
public:
    SILQ_EXPORT ~ISilqAuxiliaryData() override;
    virtual Error getProperty(const std::string &key, quorsdk::PropertyValue &out) = 0;
    virtual Error setProperty(const std::string &key, const quorsdk::PropertyValue &value) = 0;
    virtual Error getString(const std::string &key, std::string &out) = 0;
    virtual Error getId(int32_t &out) = 0;
};

class ISilqContainer : public virtual ISilqObject {
public:
    SILQ_EXPORT ~ISilqContainer() override;
    virtual Error getType(int32_t &out) = 0;
    virtual Error setProperty(int32_t symbol, const quorsdk::PropertyValue &value, bool absolute) = 0;
    virtual Error getProperty(int32_t symbol, quorsdk::PropertyValue &out, bool *fromParent = nullptr) = 0;
    virtual Error addChild(const quorsdk::SharedPtr<ISilqContainer> &child) = 0;
    virtual Error setLayout(const quorsdk::PropertyValue &value) = 0;
    virtual Error getLayout(quorsdk::PropertyValue &out) = 0;
};

class ISilqImageContainer : public virtual ISilqContainer {
public:
    SILQ_EXPORT ~ISilqImageContainer() override;
    virtual Error setImage(const quorsdk::SharedPtr<ISilqResource> &resource) = 0;
    virtual Error getImage(quorsdk::SharedPtr<ISilqResource> &out) = 0;
};

class ISilqContainerIterator {
public:
    virtual quorsdk::SharedPtr<ISilqContainer> getCurrent() = 0;
    virtual Error next() = 0;
    virtual bool isAtEnd() = 0;
    SILQ_EXPORT virtual ~ISilqContainerIterator();
};

// Opens the book kept in the storage: 0; kError_CannotOpenBook for an empty storage or a
// book that cannot be opened; kError_BookOpenFailed for any other failure. The out is
// replaced in every case: the new book, or empty.
Error openDigitalBook(quorsdk::SharedPtr<quorsdk::IDBStorage> storage, quorsdk::SharedPtr<ISilqDigitalBook> &book);
// The same for a book file in the Ion text form.
Error openTextDigitalBook(const char *path, quorsdk::SharedPtr<ISilqDigitalBook> &book);

}  // namespace silq

#endif
