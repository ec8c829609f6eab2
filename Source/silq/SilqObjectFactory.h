// The factory of an authoring book's new objects: it asks the SDK book's own factory for
// each object, gives it the properties the authoring side relies on, registers it with the
// book when asked and hands it out wrapped. It also stores outside files in the book,
// reusing an earlier import of the same unchanged file. One belongs to each book, which
// owns it; the factory keeps only a plain pointer back.
#ifndef SILQ_SILQOBJECTFACTORY_H
#define SILQ_SILQOBJECTFACTORY_H

#include "ObjectFactory.h"
#include "SDKMemory.h"
#include "SilqInterfaces.h"

namespace quorsdk {
class IUlxObject;
class StringTable;
}  // namespace quorsdk

namespace silq {

class SilqDigitalBook;

class SilqObjectFactory : public ISilqObjectFactory {
public:
    QUORSDK_DECLARE_ALLOCATION
    explicit SilqObjectFactory(SilqDigitalBook *book);
    ~SilqObjectFactory() override;
    SilqObjectFactory(const SilqObjectFactory &) = delete;
    SilqObjectFactory &operator=(const SilqObjectFactory &) = delete;

    quorsdk::SharedPtr<quorsdk::IStructure> createStructure() override;
    // An unregistered page template (it is stored inside its section).
    Error createTemplate(quorsdk::SharedPtr<ISilqTemplate> &out) override;
    // A section with one vertical container template naming a new storyline; the storyline
    // is always registered, the section only when asked. kError_Section (out emptied) when
    // an object cannot be made; on any failure what this call registered is unregistered.
    Error createSection(quorsdk::SharedPtr<ISilqSection> &out, bool registerNow) override;
    Error createStoryline(quorsdk::SharedPtr<ISilqStoryline> &out, bool registerNow) override;
    Error createResource(quorsdk::SharedPtr<ISilqResource> &out, bool registerNow) override;
    Error createImageContainer(quorsdk::SharedPtr<ISilqImageContainer> &out, bool registerNow) override;
    Error createContainer(quorsdk::SharedPtr<ISilqContainer> &out, bool registerNow) override;
    Error createContainerIterator(quorsdk::SharedPtr<ISilqContainerIterator> &out,
                                  const quorsdk::SharedPtr<ISilqStoryline> &storyline,
                                  const quorsdk::SharedPtr<ISilqContainer> &container) override;
    Error createContainerIterator(quorsdk::SharedPtr<ISilqContainerIterator> &out,
                                  const quorsdk::SharedPtr<ISilqStoryline> &storyline) override;
    // Stores the bytes of the file at the absolute path in the book once: the same file,
    // unchanged (write time and size), imported again gives the stream of its first import
    // and the same record. kError_InvalidArgument for an empty path, kError_CannotRead when
    // the file cannot be opened or read, 1 for every other failure (a relative path too).
    Error importResourceFile(const char *path, std::string &streamName, int32_t &recordId) override;
    Error createAuxiliaryData(quorsdk::SharedPtr<ISilqAuxiliaryData> &out, bool registerNow) override;

    // A new string table of the SDK; the caller owns it.
    quorsdk::StringTable *createStringTable();
    // Enters the object into its book's object cache: 0, non-zero when it refused.
    int registerObject(const quorsdk::SharedPtr<quorsdk::IUlxObject> &object);

    const quorsdk::SharedPtr<quorsdk::IObjectFactory> &getSdkFactory() const { return fObjFactory; }

private:
    // The import record of the file (path, write time and size), found or made registered.
    Error findOrCreateRecord(const std::string &path, quorsdk::SharedPtr<ISilqAuxiliaryData> &record,
                             bool &created);

    SilqDigitalBook *book;
    quorsdk::SharedPtr<quorsdk::IObjectFactory> fObjFactory;
};

}  // namespace silq

#endif
