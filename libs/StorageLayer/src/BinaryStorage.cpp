/*
 * Presents a set of attached container files as one read-only book storage. attachContainer
 * registers a file, checks it, imports its symbols and enters its ids in m_entityContainers; the
 * lookups use that index or ask the containers in the order of attachment. m_containersLock guards
 * the containers, their indexes and the table of container ids: lookups hold it shared, while an
 * attach holds it exclusively for its changes. The entity map is loaded on first demand under a
 * lock of its own, which is taken before the containers' lock. Calls that would store or delete
 * objects are refused.
 */
#include "BinaryStorage.h"

#include <cstring>
#include <limits>
#include <mutex>
#include <new>

#include "IonReaderPool.h"
#include "SDKLog.h"
#include "SDKResult.h"
#include "StorageCapability.h"
#include "SymbolTable.h"

namespace quorsdk {

namespace {

// Shared for lookups, which may run side by side; the exclusive one below is for changes and waits
// until the readers are gone.
typedef boost::shared_lock<boost::shared_mutex> SharedLock;
typedef boost::unique_lock<boost::shared_mutex> ExclusiveLock;

}  // namespace

BinaryStorage::BinaryStorage(IContainerFileManager *fileManager)
    : m_containerIdTable(StringTable::create()), m_fileManager(fileManager), m_ownedFileManager(nullptr)
{
    // A manager passed in stays the caller's. One made here is remembered in m_ownedFileManager as
    // well, which is the pointer the destructor deletes.
    if (!m_fileManager) {
        m_ownedFileManager = new ContainerFileManager();
        m_fileManager = m_ownedFileManager;
    }
}

// The containers go first, while the storage they point back to still has its file manager.
BinaryStorage::~BinaryStorage()
{
    for (BinaryContainer *container : m_containers) delete container;
    m_containers.clear();
    if (m_containerIdTable) m_containerIdTable->release();
    m_entityMap.reset();
    delete m_ownedFileManager;
}

// out is set before the attach, so after a failed attach the caller still holds a storage, just
// one without containers. The result therefore has to be checked, not the pointer.
int BinaryStorage::create(SharedPtr<IBookStorage> &out, const char *path, IContainerFileManager *fileManager)
{
    BinaryStorage *storage = new BinaryStorage(fileManager);
    if (!storage) return kResultMissingArgument;
    try {
        out = SharedPtr<IBookStorage>(storage);
    } catch (const std::bad_alloc &) {
        return kResultMissingArgument;
    }
    return storage->attachContainer(path);
}

// ---- file access

int BinaryStorage::openFileRange(uint16_t fileId, uint64_t offset, uint64_t length, SharedPtr<__ISimpleIStream> &out)
{
    if (!m_fileManager) return kResultMissingArgument;
    return m_fileManager->openRange(fileId, offset, length, out);
}

int BinaryStorage::getFileSize(uint16_t fileId, uint64_t &size)
{
    if (!m_fileManager) return kResultMissingArgument;
    return m_fileManager->getFileSize(fileId, size);
}

// Compares the file's first bytes with the container magic. A file too short to hold them, or one
// that cannot be opened, is simply not a container.
bool BinaryStorage::isContainerFile(uint16_t fileId)
{
    SharedPtr<__ISimpleIStream> stream;
    if (openFileRange(fileId, 0, sizeof kContainerMagic, stream) != QUORSDK_OK) return false;
    char magic[sizeof kContainerMagic];
    return readFully(stream.get(), magic, sizeof magic) && std::memcmp(magic, kContainerMagic, sizeof magic) == 0;
}

void BinaryStorage::registerContainerFile(uint16_t fileId)
{
    if (m_fileManager) m_fileManager->addContainerFile(fileId);
}

// ---- attaching

bool BinaryStorage::knowsContainerId(const char *containerId)
{
    if (!containerId || !m_containerIdTable) return false;
    int32_t id = 0;
    return m_containerIdTable->getId(id, containerId, -1, false) != 0;
}

// Reads the container's index again and adds its ids to the shared one. Entries already present
// for this container are not removed, so callers that index again clear m_entityContainers first.
int BinaryStorage::indexContainer(BinaryContainer *container)
{
    int rc = container->readIndex();
    if (rc != QUORSDK_OK) return rc;
    try {
        for (const auto &entry : container->getIdIndex()) {
            // One row per location: an id listed twice in a container gets two rows. getObjects
            // allows for that.
            for (std::size_t i = 0; i < entry.second.size(); ++i) m_entityContainers.emplace(entry.first, container);
        }
    } catch (const std::bad_alloc &) {
        return kResultOutOfMemory;
    }
    return QUORSDK_OK;
}

// The checks that need no change to the storage, in the order of their needs: the header gives the
// offsets that the capabilities and the index are read from. The container is not listed yet, so a
// failure leaves nothing to undo here.
int BinaryStorage::prepareContainer(BinaryContainer *container, const char *path)
{
    int rc = container->readHeader();
    // The id is how an attached container is recognized later, so one without it cannot be taken
    // in.
    if (rc == QUORSDK_OK && !container->getInfo().hasContainerId) rc = kResultUnreadable;
    if (rc != QUORSDK_OK) {
        sdkLog(0, __FILE__, __LINE__, "%s:Container initialization for [%s] failed!\r", kLogError, path);
        return rc;
    }
    rc = container->checkFormatCapabilities();
    if (rc != QUORSDK_OK) {
        sdkLog(0, __FILE__, __LINE__, "%s:Container initialization for [%s] failed! as device has less capability\r",
               kLogError, path);
        return rc;
    }
    // The index must fit the file before anything of the container is taken in; it is
    // read again once the symbols are imported.
    rc = container->readIndex();
    if (rc != QUORSDK_OK) {
        sdkLog(0, __FILE__, __LINE__, "%s:Container initialization for [%s] failed!\r", kLogError, path);
        return rc;
    }
    return QUORSDK_OK;
}

// Works in two stages: checks under the shared lock, then the changes under the exclusive one. Two
// guards undo the registration and free the container on each early return; they are disarmed only
// once nothing can fail that would need them.
int BinaryStorage::attachContainer(const char *path)
{
    if (!m_fileManager) return kResultMissingArgument;
    const char *shownPath = path ? path : "";
    uint16_t fileId = 0;
    int rc = m_fileManager->registerFile(path, fileId);
    if (rc != QUORSDK_OK) {
        sdkLog(0, __FILE__, __LINE__, "%s:Container filePath [%s] couldn't be attached, ErrorCode %ld\r", kLogError,
               shownPath, static_cast<long>(rc));
        return rc;
    }
    // Every failure below gives the file back, so that failed attaches keep nothing open.
    struct Registration {
        IContainerFileManager *manager;
        uint16_t fileId;
        ~Registration()
        {
            if (manager) manager->releaseFile(fileId);
        }
    } registration{m_fileManager, fileId};

    // Looked at before a container object exists, so a file of another kind is refused for its
    // first bytes alone.
    if (!isContainerFile(fileId)) {
        sdkLog(0, __FILE__, __LINE__, "%s:Unsupported file passed to attach container, filePath %s\r", kLogError,
               shownPath);
        return kResultMissingArgument;
    }

    BinaryContainer *container = new BinaryContainer(fileId, this);
    if (!container) return kResultOutOfMemory;
    // Declared after the registration guard, so it is destroyed first: the container goes before
    // its file is given back.
    struct Owner {
        BinaryContainer *container;
        ~Owner() { delete container; }
    } owner{container};

    {
        // The symbol table does not change while the container's Ion is read.
        SharedLock lock(m_containersLock);
        // Lookups on other threads can go on during this reading, which is the slow part for a
        // large index.
        if ((rc = prepareContainer(container, shownPath)) != QUORSDK_OK) return rc;
        if (knowsContainerId(container->getInfo().containerId.c_str())) {
            sdkLog(0, __FILE__, __LINE__, "%s:Container with ACR [%s], is already attached!\r", kLogError,
                   container->getInfo().containerId.c_str());
            return kResultAlreadyAttached;
        }
    }

    // The shared lock ended with the block above. Asking for the exclusive lock while still
    // holding the shared one would make this thread wait for itself.
    ExclusiveLock lock(m_containersLock);
    // Points into the container's own info, so it is good only as long as the container lives and
    // its header is not read again.
    const char *containerId = container->getInfo().containerId.c_str();
    // Another attach of the same id may have finished since the check above.
    if (knowsContainerId(containerId)) {
        sdkLog(0, __FILE__, __LINE__, "%s:Container with ACR [%s], is already attached!\r", kLogError, containerId);
        return kResultAlreadyAttached;
    }

    SharedPtr<__ISimpleIStream> symbols;
    rc = container->getDocumentSymbolsStream(symbols);
    if (rc == QUORSDK_OK) {
        rc = importSymbols(symbols);
        if (rc != QUORSDK_OK) {
            sdkLog(0, __FILE__, __LINE__, "%s:SymbolTable loading from container: [%s] failed!\r", kLogError,
                   containerId);
            return rc;
        }
        // The pool's readers have to resolve symbols by the grown table from here on.
        if (IonReaderPool *pool = getIonReaderPool()) pool->setSymbolTable(getSymbolTable()->getIonSymbolTable());
        // The indexes hold ids mapped through the symbol table, which has just changed. The
        // containers attached so far are therefore read again and the shared index is rebuilt from
        // nothing.
        m_entityContainers.clear();
        for (BinaryContainer *attached : m_containers) indexContainer(attached);
    } else if (rc != kResultMissingArgument) {
        // The container names document symbols that cannot be read.
        sdkLog(0, __FILE__, __LINE__, "%s:SymbolTable loading from container: [%s] failed!\r", kLogError,
               containerId);
        return rc;
    }

    try {
        // Room is made while a failure can still be undone: the push_back below then needs no
        // memory and cannot throw after the registration guard has been disarmed.
        m_containers.reserve(m_containers.size() + 1);
        rc = indexContainer(container);
    } catch (const std::bad_alloc &) {
        rc = kResultOutOfMemory;
    }
    if (rc != QUORSDK_OK) {
        // Nothing of the new container stays in the index.
        m_entityContainers.clear();
        for (BinaryContainer *attached : m_containers) indexContainer(attached);
        sdkLog(0, __FILE__, __LINE__, "%s:Container initialization for [%s] failed!\r", kLogError, shownPath);
        return rc;
    }
    registerContainerFile(fileId);
    // From here the file stays registered. The container's guard is let go only after the list
    // holds the pointer.
    registration.manager = nullptr;
    m_containers.push_back(container);
    owner.container = nullptr;
    ImmutableString interned;
    // Makes the id known to knowsContainerId. The string handed back is not needed.
    m_containerIdTable->internString(interned, containerId, -1);
    return QUORSDK_OK;
}

int BinaryStorage::isContainerAttached(const char *containerId)
{
    SharedLock lock(m_containersLock);
    return knowsContainerId(containerId) ? QUORSDK_OK : kResultMissingArgument;
}

std::size_t BinaryStorage::containerCount()
{
    SharedLock lock(m_containersLock);
    return m_containers.size();
}

// ---- lookups

BinaryContainer *BinaryStorage::firstContainerFor(SymbolID id)
{
    // The earliest attached container that lists the id.
    auto range = m_entityContainers.equal_range(static_cast<uint32_t>(id));
    // No row for the id means that no attached container lists it.
    if (range.first == range.second) return nullptr;
    // The outer loop follows m_containers, so the order in which the index keeps equal ids has no
    // influence. With containers A and B both listing the id, A is the answer if it was attached
    // first.
    for (BinaryContainer *attached : m_containers) {
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second == attached) return attached;
        }
    }
    return nullptr;
}

// Asks each container in turn through a pointer to one of its lookup methods. The caller holds
// m_containersLock.
int BinaryStorage::collectFromContainers(ObjectStreamVector &out, ContainerLookup lookup, SymbolID key)
{
    for (BinaryContainer *container : m_containers) {
        int rc = (container->*lookup)(out, key);
        // A container without a match does not end the search, but any other failure does, and the
        // objects found before it stay in out.
        if (rc != QUORSDK_OK && rc != kResultNotFound) return rc;
    }
    return out.empty() ? kResultNotFound : QUORSDK_OK;
}

int BinaryStorage::getObjectsByType(ObjectStreamVector &out, SymbolID type)
{
    SharedLock lock(m_containersLock);
    return collectFromContainers(out, &BinaryContainer::getEntitiesByType, type);
}

// With the id in several containers, the earliest attached one answers alone; the later ones are
// not tried, even if it fails to open the entity.
int BinaryStorage::getObject(SharedPtr<IObjectStream> &out, SymbolID id)
{
    // The entity is read under the lock: an attach on another thread rebuilds the
    // containers' indexes.
    SharedLock lock(m_containersLock);
    BinaryContainer *container = firstContainerFor(id);
    if (!container) return kResultNotFound;
    return container->getEntityById(id, out);
}

int BinaryStorage::getObjects(ObjectStreamVector &out, SymbolID type, SymbolID id)
{
    SharedLock lock(m_containersLock);
    auto range = m_entityContainers.equal_range(static_cast<uint32_t>(id));
    // In the order of attachment, each container that lists the id once.
    for (BinaryContainer *container : m_containers) {
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second == container) {
                // Followed by a break because the index has one row per location: with an id at
                // two locations in one container, asking once per row would return four objects
                // instead of two.
                container->getEntities(out, type, id);
                break;
            }
        }
    }
    return out.empty() ? kResultNotFound : QUORSDK_OK;
}

int BinaryStorage::getObjectsById(ObjectStreamVector &out, SymbolID id)
{
    SharedLock lock(m_containersLock);
    return collectFromContainers(out, &BinaryContainer::getEntitiesById, id);
}

// ---- resources

int BinaryStorage::getResourceStream(SharedPtr<__ISimpleIStream> &out, const ImmutableString &location)
{
    const char *name = location.c_str();
    if (!name || !*name) return kResultNotFound;
    // A resource is an ordinary entity whose id is the symbol of its location text. A text that is
    // not in the symbol table cannot be the id of one, hence not found.
    SymbolID id = getSymbolTable()->findSymbol(name, -1);
    if (id == 0) return kResultNotFound;
    SharedPtr<IObjectStream> object;
    int rc = getObject(object, id);
    if (rc != QUORSDK_OK) return rc;
    return object->getStream(out);
}

// Reads a resource into a new buffer from sdkAlloc, which then belongs to the caller. buffer and
// size are left alone on failure.
int BinaryStorage::readResource(unsigned char *&buffer, int &size, const ImmutableString &location)
{
    SharedPtr<__ISimpleIStream> stream;
    int rc = getResourceStream(stream, location);
    if (rc != QUORSDK_OK) return rc;
    int64_t length = stream->getSize();
    // The size is handed out as an int, so larger resources are refused, and so are empty ones.
    // The bound also keeps the int cast in the loop below within range.
    if (length <= 0 || length > std::numeric_limits<int>::max()) return kResultMissingArgument;
    auto *bytes = static_cast<unsigned char *>(sdkAlloc(static_cast<std::size_t>(length), __FILE__, __LINE__));
    if (!bytes) return kResultMissingArgument;
    int total = 0;
    while (total < length) {
        // read may deliver less than asked for, so the loop goes on from where the last call
        // ended; total counts what really arrived.
        int count = stream->read(bytes + total, static_cast<int>(length - total));
        if (count <= 0) break;
        total += count;
    }
    buffer = bytes;
    size = total;
    return QUORSDK_OK;
}

// Attached containers are not written to, so this and the put and delete calls below refuse
// without looking at their arguments.
int BinaryStorage::insertResource(const SharedPtr<__ISimpleIStream> &, const char *)
{
    return kResultNotSupported;
}

int BinaryStorage::resolveResourceLocation(ImmutableString &, const ImmutableString &)
{
    return kResultNotFound;
}

int BinaryStorage::putObjectData(const SharedPtr<ObjectRecord> &, const SharedPtr<ByteVector> &)
{
    return kResultNotSupported;
}

int BinaryStorage::putObjectBytes(const SharedPtr<ObjectRecord> &, void *, int, int)
{
    return kResultNotSupported;
}

int BinaryStorage::deleteObject(SymbolID)
{
    return kResultNotSupported;
}

// ---- entity map

int BinaryStorage::getEntityDependencies(std::vector<ImmutableString> &out, SymbolID entityId, int mode)
{
    {
        SharedLock lock(m_entityMapLock);
        // The usual way once the map exists: callers share the lock and do not wait for one
        // another.
        if (m_entityMap) return m_entityMap->getContainersForEntity(out, entityId, mode);
    }
    ExclusiveLock lock(m_entityMapLock);
    // Asked again because another thread may have loaded the map between the two locks.
    if (!m_entityMap) {
        // The map is read under the containers' lock (after the map's, as everywhere), so
        // that no attach changes the symbol table meanwhile.
        SharedLock containers(m_containersLock);
        // Collected directly and not through getObjectsByType, which would lock m_containersLock a
        // second time on this thread and could block behind a waiting attach.
        ObjectStreamVector maps;
        if (collectFromContainers(maps, &BinaryContainer::getEntitiesByType, kSym_container_entity_map) != QUORSDK_OK)
            maps.clear();
        SharedPtr<__ISimpleIStream> payload;
        // Only the first map is used, the one from the earliest attached container that has any.
        if (!maps.empty() && maps.front()->getStream(payload) == QUORSDK_OK) {
            ContainerEntityMapCreator creator(this);
            SharedPtr<ContainerEntityMap> map;
            int parsed = creator.create(map, payload);
            if (parsed != QUORSDK_OK)
                sdkLog(0, __FILE__, __LINE__, "%s:ContainerEntityMap initialization failed! ErrorCode (%d)\r",
                       kLogWarn, parsed);
            else
                m_entityMap = map;
        }
    }
    // Reached without a map when no container has one or when it could not be parsed. Nothing is
    // remembered about that, so the next call looks again, and a container attached meanwhile can
    // supply it.
    if (!m_entityMap) return kResultMissingArgument;
    return m_entityMap->getContainersForEntity(out, entityId, mode);
}

}  // namespace quorsdk
