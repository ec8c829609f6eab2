// The book storage of a book in binary container files: containers are attached one at a
// time, their document symbols imported into the book's symbol table, and lookups answered
// from the containers through one index from entity id to container. Read-only.
#ifndef QUORSDK_BINARYSTORAGE_H
#define QUORSDK_BINARYSTORAGE_H

#include <cstdint>
#include <unordered_map>
#include <vector>

#include <boost/thread/shared_mutex.hpp>

#include "BinaryContainer.h"
#include "ContainerEntityMap.h"
#include "ContainerFileManager.h"
#include "IBookStorage.h"

namespace quorsdk {

class QUORSDK_API BinaryStorage : public BookStorage {
public:
    // Null: the storage makes a ContainerFileManager of its own.
    explicit BinaryStorage(IContainerFileManager *fileManager = nullptr);
    ~BinaryStorage() override;

    // A new storage in out (also when the attach fails) and the result of attaching path.
    static int create(SharedPtr<IBookStorage> &out, const char *path, IContainerFileManager *fileManager = nullptr);

    int getStorageType() override { return kBinaryStorage; }
    int getObjectsByType(ObjectStreamVector &out, SymbolID type) override;
    int getObject(SharedPtr<IObjectStream> &out, SymbolID id) override;
    int getObjects(ObjectStreamVector &out, SymbolID type, SymbolID id) override;
    int attachContainer(const char *path) override;
    int isContainerAttached(const char *containerId) override;
    int insertResource(const SharedPtr<__ISimpleIStream> &content, const char *name) override;
    int readResource(unsigned char *&buffer, int &size, const ImmutableString &location) override;
    int getResourceStream(SharedPtr<__ISimpleIStream> &out, const ImmutableString &location) override;
    int resolveResourceLocation(ImmutableString &out, const ImmutableString &location) override;
    int getEntityDependencies(std::vector<ImmutableString> &out, SymbolID entityId, int mode) override;
    int putObjectData(const SharedPtr<ObjectRecord> &record, const SharedPtr<ByteVector> &data) override;
    // 19; the buffer stays the caller's.
    int putObjectBytes(const SharedPtr<ObjectRecord> &record, void *data, int size, int payloadType) override;
    int deleteObject(SymbolID id) override;

    // Every entity with the id in every container; 13 when none.
    int getObjectsById(ObjectStreamVector &out, SymbolID id);
    // 1 without a file manager, else the file manager's answer.
    int openFileRange(uint16_t fileId, uint64_t offset, uint64_t length, SharedPtr<__ISimpleIStream> &out);
    int getFileSize(uint16_t fileId, uint64_t &size);
    // True only when the file begins with the four bytes "CONT".
    bool isContainerFile(uint16_t fileId);

    IContainerFileManager *getFileManager() const { return m_fileManager; }
    // Containers attached so far.
    std::size_t containerCount();

private:
    // Under containersLock held exclusively.
    int indexContainer(BinaryContainer *container);
    void registerContainerFile(uint16_t fileId);
    typedef int (BinaryContainer::*ContainerLookup)(ObjectStreamVector &, SymbolID);

    // Under containersLock held (shared or exclusive).
    bool knowsContainerId(const char *containerId);
    // Every attached container's answer, in attachment order: a result other than 0 and 13
    // at once, else 13 when out is empty.
    int collectFromContainers(ObjectStreamVector &out, ContainerLookup lookup, SymbolID key);
    BinaryContainer *firstContainerFor(SymbolID id);
    // Reads the header, information, capabilities and index of a new container: 0 or the
    // failure (logged).
    int prepareContainer(BinaryContainer *container, const char *path);

    std::unordered_multimap<uint32_t, BinaryContainer *> m_entityContainers;
    std::vector<BinaryContainer *> m_containers;
    StringTable *m_containerIdTable;
    boost::shared_mutex m_containersLock;
    SharedPtr<ContainerEntityMap> m_entityMap;
    boost::shared_mutex m_entityMapLock;
    IContainerFileManager *m_fileManager;
    IContainerFileManager *m_ownedFileManager;
};

}  // namespace quorsdk

#endif
