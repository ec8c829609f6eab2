// The book storage interface: where the document SDK reads the stored objects of one book
// and, for the authoring storage, writes them; and BookStorage, the base of every storage
// kind, which holds the book's Ion memory owner, symbol table, reader pool and string table.
#ifndef QUORSDK_IBOOKSTORAGE_H
#define QUORSDK_IBOOKSTORAGE_H

#include <atomic>
#include <vector>

#include "IObjectStream.h"
#include "SDKExport.h"
#include "SDKMemory.h"
#include "SharedPtr.h"
#include "SimpleIStream.h"
#include "SimpleOStream.h"
#include "StringTable.h"
#include "SymbolTable.h"
#include "UlxSymbols.h"

namespace quorsdk {

class IonReaderPool;

// Storage kinds, as getStorageType answers.
enum StorageType {
    kBinaryStorage = 0,
    kQuorTextStorage = 1,
    kOvrStorage = 2,
};

// Every operation answers an SDK result code (0 for success) unless said otherwise. A
// failed single-object lookup leaves the out argument as it was; lookups into a vector
// only append.
class QUORSDK_API IBookStorage {
public:
    QUORSDK_DECLARE_ALLOCATION

    virtual int getStorageType() = 0;
    virtual int getObjectsByType(ObjectStreamVector &out, SymbolID type) = 0;
    virtual int getObject(SharedPtr<IObjectStream> &out, SymbolID id) = 0;
    // 0 only when at least one stream was found.
    virtual int getObjects(ObjectStreamVector &out, SymbolID type, SymbolID id) = 0;
    // Not implemented here: 15.
    virtual int getObjectByName(SharedPtr<IObjectStream> &out, const char *name);
    // The first stream of getObjects; its result otherwise.
    virtual int getObjectOfType(SharedPtr<IObjectStream> &out, SymbolID type, SymbolID id);
    // The storage's pool, made on the first call.
    virtual IonReaderPool *createIonReaderPool() = 0;
    virtual IonOwnerHolder *getIonMemoryOwner() = 0;
    virtual VersionedSymbolTable *getSymbolTable() = 0;
    virtual IStringTable *getStringTable() = 0;
    // Null until createIonReaderPool.
    virtual IonReaderPool *getIonReaderPool() = 0;
    virtual int attachContainer(const char *path) = 0;
    // 0 when a container with that id is attached.
    virtual int isContainerAttached(const char *containerId) = 0;
    virtual int insertResource(const SharedPtr<__ISimpleIStream> &content, const char *name) = 0;
    // A new buffer (the SDK allocator's; the caller frees it) with the resource's bytes.
    virtual int readResource(unsigned char *&buffer, int &size, const ImmutableString &location) = 0;
    virtual int getResourceStream(SharedPtr<__ISimpleIStream> &out, const ImmutableString &location) = 0;
    virtual int resolveResourceLocation(ImmutableString &out, const ImmutableString &location) = 0;
    // Mode 0: mandatory dependencies, 1: optional ones, 2: both.
    virtual int getEntityDependencies(std::vector<ImmutableString> &out, SymbolID entityId, int mode) = 0;
    // The book's own symbol table, read as Ion from the stream.
    virtual int importSymbols(const SharedPtr<__ISimpleIStream> &symbols) = 0;
    virtual int putObjectData(const SharedPtr<ObjectRecord> &record, const SharedPtr<ByteVector> &data) = 0;
    // The storage takes over the buffer (from the SDK allocator).
    virtual int putObjectBytes(const SharedPtr<ObjectRecord> &record, void *data, int size, int payloadType) = 0;
    virtual int deleteObject(SymbolID id) = 0;
    virtual ~IBookStorage();
};

class QUORSDK_API BookStorage : public IBookStorage {
public:
    BookStorage();
    ~BookStorage() override;
    BookStorage(const BookStorage &) = delete;
    BookStorage &operator=(const BookStorage &) = delete;

    // A pool of 5 readers over the current Ion symbol table with the default options; a
    // second call hands out the pool made by the first.
    IonReaderPool *createIonReaderPool() override;
    IonOwnerHolder *getIonMemoryOwner() override;
    VersionedSymbolTable *getSymbolTable() override;
    IStringTable *getStringTable() override;
    IonReaderPool *getIonReaderPool() override;
    int importSymbols(const SharedPtr<__ISimpleIStream> &symbols) override;

private:
    IonOwnerHolder m_ionOwner;
    VersionedSymbolTable m_symbolTable;
    std::atomic<IonReaderPool *> m_readerPool;
    StringTable *m_stringTable;
};

}  // namespace quorsdk

#endif
