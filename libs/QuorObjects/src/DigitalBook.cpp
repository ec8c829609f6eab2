/*
 * Ties an open book together: it opens the storage from a file or a database, builds the services
 * for content, positions, navigation and notification on top of it, and forwards calls to them.
 * One of the two init methods must succeed before the rest is of use; until then most calls return
 * 1. Metadata and document data are loaded on first request, and the metadata step also checks
 * whether the client supports the book's features. m_bookMutex guards metadata, categories and
 * client capabilities, while m_writeLock keeps transactions apart from saves. Transactions work
 * only on a local SQLite database.
 */
#include "DigitalBook.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "BookContent.h"
#include "BookFileDetection.h"
#include "ContentFeatures.h"
#include "MetadataCreator.h"
#include "BookNotifier.h"
#include "BookPositionInfo.h"
#include "IBookStorage.h"
#include "IDBStorage.h"
#include "IonReaderPool.h"
#include "ObjectFactory.h"
#include "ObjectManager.h"
#include "OvrStorage.h"
#include "Resource.h"
#include "SDKLog.h"
#include "SDKResult.h"
#include "StorageCapability.h"
#include "StreamParser.h"
#include "SymbolTable.h"
#include "Validator.h"
#include "ion_reader.h"

namespace quorsdk {

namespace {

enum {
    kResultBadIon = 22,
    kResultUncommittedChanges = 26,
    kResultUnsupportedFeature = 18,
    kFirstTemporaryId = 1000000,
};

// Stands in for the real names of local symbols: loadLocalSymbols appends the id, because only the
// highest id is read, not the names.
const char *const kLocalSymbolPrefix = "zuno_quorsdk_sym_";

}  // namespace

DigitalBook::DigitalBook()
    : m_contentFeaturesLoaded(false), m_symbolTable(nullptr), m_stringTable(nullptr), m_ionOwner(nullptr), m_readerPool(nullptr),
      m_temporaryId(kFirstTemporaryId), m_highestSymbolId(kVocabularyMaxId), m_noLocalSymbols(true),
      m_capabilitiesWritten(false), m_metadataLoadResult(0)
{
    m_bookFolder[0] = '\0';
    m_bookFileName[0] = '\0';
}

DigitalBook::~DigitalBook()
{
    // Has to come first, while all members are still in place.
    waitForRelease();
    // Services with a back pointer to the book go before the book's own members.
    m_navigationInfo.reset();
    m_positionInfo.reset();
    m_categories.clear();
    m_metadata.reset();
    m_content.reset();
    // The content was built on this storage, so the storage is released after it.
    m_storage.reset();
    m_objectManager.reset();
    m_objectFactory.reset();
    m_notifier.reset();
}

// Needs m_storage to be set, and has to run before loadLocalSymbols, which fails without a symbol
// table.
void DigitalBook::takeStorageServices()
{
    m_symbolTable = m_storage->getSymbolTable();
    m_stringTable = m_storage->getStringTable();
    m_ionOwner = m_storage->getIonMemoryOwner();
}

// Needs m_storage, which goes to the content service. All but the notifier receive a pointer back
// to this book, which is why the destructor releases them by hand.
void DigitalBook::createServices()
{
    adoptShared<BookContent>(m_content, new BookContent(this, m_storage));
    adoptShared<BookPositionInfo>(m_positionInfo, new BookPositionInfo(this));
    adoptShared<BookNavigationInfo>(m_navigationInfo, new BookNavigationInfo(this));
    adoptShared<IObjectFactory>(m_objectFactory, new ObjectFactory(this));
    adoptShared<IBookNotifier>(m_notifier, new BookNotifier());
}

int DigitalBook::initFromFile(const char *path)
{
    if (!path) return kResultMissingArgument;
    int rc = openStorageForFile(m_storage, path, nullptr);
    if (rc != 0) return rc;
    // A successful open that yields no storage is still reported as a failure, so the lines below
    // can use m_storage freely.
    if (!m_storage) return kResultMissingArgument;
    takeStorageServices();
    // The pool has to be created before the pointer to it is fetched on the next line.
    m_storage->createIonReaderPool();
    m_readerPool = m_storage->getIonReaderPool();
    // No object manager is created on this path, so getObjectManager returns 1 for a book opened
    // from a file.
    createServices();
    // A path part too long for its buffer leaves both parts empty.
    if (!splitPath(path, m_bookFolder, m_bookFileName)) {
        m_bookFolder[0] = '\0';
        m_bookFileName[0] = '\0';
    }
    // loadMetadata passes this namespace to the feature check.
    if (m_stringTable) m_stringTable->internString(m_sdkNamespace, "ulx.sdk", -1);
    return 0;
}

int DigitalBook::initFromDatabase(const SharedPtr<IDBStorage> &database, const char *name)
{
    m_storageName = name ? name : "";
    int rc = createOvrStorage(m_storage, m_storageName.c_str(), database);
    if (rc != 0) return rc;
    if (!m_storage) return kResultMissingArgument;
    takeStorageServices();
    // Defaults for a database without a max_id object; loadLocalSymbols replaces both when there
    // is one.
    m_noLocalSymbols = true;
    m_highestSymbolId = kVocabularyMaxId;

    SharedPtr<IObjectStream> maxId;
    if (m_storage->getObject(maxId, kSym_max_id) == 0 && maxId) {
        SharedPtr<__ISimpleIStream> stream;
        if (maxId->getStream(stream) != 0 || !stream) return kResultBadIon;
        // The symbols are added before the reader pool and the services are created, so none of
        // these starts out with an incomplete table.
        if ((rc = loadLocalSymbols(stream)) != 0) return rc;
    }

    m_storage->createIonReaderPool();
    m_readerPool = m_storage->getIonReaderPool();
    createServices();
    adoptShared<ObjectManager>(m_objectManager, new ObjectManager(this));

    // Picks up a branch left open in the database by an earlier session, so that the transaction
    // flag is right from the start.
    noteTransactionState();
    bool pending = false;
    rc = database ? database->hasPendingChanges(pending) : kDBFailure;
    // A database that cannot tell about pending changes is accepted, and pending then keeps its
    // false. A missing database is an error.
    if (rc != 0 && rc != kDBNotSupported) return mapStorageError(rc);
    // All services exist by now, so kResultUncommittedChanges tells about the state of the
    // database and does not mean that building the book failed.
    return pending ? kResultUncommittedChanges : 0;
}

// Reads one integer, the maximum symbol id, and fills the symbol table with made-up names so that
// the ids up to it exist.
int DigitalBook::loadLocalSymbols(const SharedPtr<__ISimpleIStream> &stream)
{
    if (!stream || !m_symbolTable) return kResultBadIon;
    StreamParser parser(stream, m_stringTable, m_symbolTable, nullptr);
    ION_READER *reader = parser.getReader();
    if (!reader) return kResultBadIon;

    int64_t maximum = 0;
    int rc = parser.next();
    // An end of stream, or a first value that is not an integer, leaves the maximum at 0, and no
    // symbols are added. Any other read error is refused.
    if (rc == 0) {
        if (parser.getType() == tid_INT) {
            if (ion_reader_read_int64(reader, &maximum) != IERR_OK) return kResultBadIon;
        }
    } else if (rc != IERR_EOF) {
        return kResultBadIon;
    }
    // The count comes from the file: a huge one is refused rather than added.
    if (maximum > kVocabularyMaxId + kMaxLocalSymbols) {
        sdkLog(0, __FILE__, __LINE__, "%s:max_id %lld exceeds the local symbol limit\r", kLogError,
               static_cast<long long>(maximum));
        return kResultBadIon;
    }

    // Large enough: the prefix has 17 characters, a 64-bit number at most 20 with its sign, and
    // the terminator makes 38.
    char name[48];
    // The maximum itself is not added. If it lies 4 above kVocabularyMaxId, the loop adds the
    // three ids at 1, 2 and 3 above it.
    for (int64_t id = kVocabularyMaxId + 1; id < maximum; ++id) {
        std::snprintf(name, sizeof name, "%s%lld", kLocalSymbolPrefix, static_cast<long long>(id));
        // The table hands out ids itself, so each one is checked. A table that already held local
        // symbols would give other numbers, and ids used in the book would then point to the wrong
        // names.
        if (m_symbolTable->addSymbol(name, -1) != id) {
            sdkLog(0, __FILE__, __LINE__, "%s:Local symbol %s did not get id %lld\r", kLogError, name,
                   static_cast<long long>(id));
            return kResultBadIon;
        }
    }
    m_highestSymbolId = maximum > kVocabularyMaxId ? static_cast<SymbolID>(maximum) : kVocabularyMaxId;
    m_noLocalSymbols = maximum < kVocabularyMaxId;
    return 0;
}

int DigitalBook::getBookStorage(SharedPtr<IBookStorage> &out)
{
    if (!m_storage) return 1;
    out = m_storage;
    return 0;
}

// Uses only the first entity of the type. False covers a missing storage, a failed lookup and an
// absent entity alike, and the callers treat all of these as nothing to load.
bool DigitalBook::firstEntityStream(SymbolID type, SharedPtr<__ISimpleIStream> &out)
{
    ObjectStreamVector entities;
    if (!m_storage || m_storage->getObjectsByType(entities, type) != 0 || entities.empty() || !entities[0])
        return false;
    return entities[0]->getStream(out) == 0 && out;
}

int DigitalBook::loadContentFeatures()
{
    if (m_contentFeaturesLoaded) return 0;
    // Set before the attempt, so the features are parsed at most once; an error code reaches only
    // the call that made the attempt.
    m_contentFeaturesLoaded = true;
    SharedPtr<__ISimpleIStream> stream;
    if (!firstEntityStream(kSym_content_features, stream)) return 0;
    ContentFeaturesCreator creator(this);
    return creator.create(m_contentFeatures, stream);
}

int DigitalBook::loadMetadata()
{
    ScopedMutexLock lock(&m_bookMutex);
    if (!m_contentFeaturesLoaded) {
        int rc = loadContentFeatures();
        if (rc != 0) {
            sdkLog(0, __FILE__, __LINE__, "%s:Error while initializing content features Error code: %d\r", kLogError,
                   rc);
            return rc;
        }
    }
    // Runs before the check for loaded metadata, so every call tests the features again. This
    // matters because setClientCapabilities can change them between two calls.
    if (checkFeatureSupport(m_contentFeatures, m_clientFeatures, m_sdkNamespace) == 1 ||
        checkFeatureSupportForNamespaces(m_contentFeatures, m_clientFeatures, m_checkedNamespaces) == 1)
        return kResultUnsupportedFeature;
    if (m_metadata) return 0;

    int rc = 0;
    SharedPtr<__ISimpleIStream> stream;
    if (firstEntityStream(kSym_metadata, stream)) {
        MetadataCreator creator(this);
        rc = creator.create(m_metadata, stream);
    }
    // Read even if the plain metadata failed, so one broken part does not hide the other. The
    // first error is the one returned.
    if (firstEntityStream(kSym_book_metadata, stream)) {
        CategorisedMetadataCreator creator(this);
        int categorised = creator.create(m_categories, stream);
        if (rc == 0) rc = categorised;
    }
    // Keeps the first failure, since getMetadata may cover it with empty metadata and return 0.
    if (rc != 0 && m_metadataLoadResult == 0) m_metadataLoadResult = rc;
    if (m_stringTable) {
        ImmutableString title;
        m_stringTable->internString(title, kTitleCategory, -1);
        // Makes sure the title category exists even if the book has none. An existing one is left
        // alone.
        if (m_categories.find(title.id()) == m_categories.end())
            m_categories.emplace(title.id(), SharedPtr<ICategorisedMetadata>(new CategorisedMetadata(this, title)));
    }
    return rc;
}

int DigitalBook::getMetadata(SharedPtr<IMetadata> &out)
{
    ScopedMutexLock lock(&m_bookMutex);
    int rc = 0;
    // loadMetadata locks m_bookMutex again on the same thread, so the mutex has to be recursive.
    if (!m_metadata) rc = loadMetadata();
    // An unsupported feature is passed on as an error instead of being covered by the empty
    // metadata below.
    if (m_metadata || rc == kResultUnsupportedFeature) {
        out = m_metadata;
        return rc;
    }
    // Missing or unreadable metadata is replaced by an empty object, which is kept, so later calls
    // return the same one and do not load again.
    m_metadata = SharedPtr<IMetadata>(new BookMetadata(this));
    out = m_metadata;
    return 0;
}

int DigitalBook::getCategorisedMetadata(const char *name, SharedPtr<ICategorisedMetadata> &out)
{
    ScopedMutexLock lock(&m_bookMutex);
    if (!m_metadata) loadMetadata();
    if (!m_stringTable) return 1;
    ImmutableString key;
    m_stringTable->internString(key, name ? name : "", -1);
    CategoryMap::iterator found = m_categories.find(key.id());
    if (found == m_categories.end())
        found = m_categories.emplace(key.id(), SharedPtr<ICategorisedMetadata>(new CategorisedMetadata(this, key))).first;
    out = found->second;
    return 0;
}

int DigitalBook::addReadingOrder(SymbolID name, const ImmutableString &title, const Vector<int32_t> &sections)
{
    if (!m_content) return 1;
    return m_content->addReadingOrder(name, title, sections);
}

int DigitalBook::addResourcePath(const char *path, int32_t resourceId)
{
    if (!m_content) return 1;
    m_content->addResourcePath(path, resourceId);
    return 0;
}

// Goes from the resource id to its location string, from there to the symbol id of that string,
// and with that id to the containers in the entity map. A gap at any step returns 1 and leaves out
// as it was.
int DigitalBook::getResourceContainerName(ImmutableString &out, SymbolID resourceId)
{
    SharedPtr<IResource> resource;
    if (!m_content || m_content->lookupResource(resource, resourceId) != 0 || !resource) return 1;
    const char *location = resource->getLocation();
    if (!location || !m_symbolTable) return 1;
    SymbolID id = m_symbolTable->findSymbol(location, -1);
    if (id == 0) return 1;
    std::vector<ImmutableString> containers;
    if (queryEntityMap(containers, id, 2) != 0 || containers.empty()) return 1;
    // If several containers are listed, the first one is taken.
    out = containers.front();
    return 0;
}

// Only stores the values; the check happens in loadMetadata. Call this before getMetadata or
// getBookContent, because neither runs the check again once metadata is present.
int DigitalBook::setClientCapabilities(const SharedPtr<IContentFeatures> &features,
                                       const Vector<ImmutableString> &namespaces,
                                       const SharedPtr<IClientVersionProvider> &provider)
{
    ScopedMutexLock lock(&m_bookMutex);
    m_clientFeatures = features;
    m_checkedNamespaces = namespaces;
    m_versionProvider = provider;
    return 0;
}

SharedPtr<IClientVersionProvider> DigitalBook::getClientVersionProvider()
{
    ScopedMutexLock lock(&m_bookMutex);
    return m_versionProvider;
}

int DigitalBook::getBookContent(SharedPtr<IBookContent> &out)
{
    if (!m_content) return 1;
    int rc = 0;
    if (!m_content->isDocumentDataLoaded()) {
        bool noMetadata;
        {
            // The lock covers only this look at m_metadata and is released before the loading
            // below, so document data is not loaded under a lock taken here.
            ScopedMutexLock lock(&m_bookMutex);
            noMetadata = !m_metadata;
        }
        if (noMetadata) {
            int loaded = loadMetadata();
            // Only an unsupported feature stops the content from loading. Other metadata errors
            // are passed over, as a book can be read without its metadata.
            if (loaded == kResultUnsupportedFeature) {
                sdkLog(0, __FILE__, __LINE__, "%s:Warning: metadata creation failed! errorCode(%d)\r", kLogWarn, loaded);
                return kResultUnsupportedFeature;
            }
        }
        // Two threads can both get here, because no lock is held since the check above; running
        // the load a single time is left to loadDocumentDataOnce.
        rc = m_content->loadDocumentDataOnce();
    }
    // Set even when loading the document data failed, so callers have to look at the return code
    // as well.
    out = m_content;
    return rc;
}

int DigitalBook::getBookPositionInfo(SharedPtr<IBookPositionInfo> &out)
{
    if (!m_positionInfo) return 1;
    out = m_positionInfo;
    return 0;
}

int DigitalBook::getLocation(uint32_t location, Position &out)
{
    // Without position info, which createServices builds, this returns 1 and does not write out.
    return m_positionInfo ? m_positionInfo->getPositionForLocation(location, out) : 1;
}

int DigitalBook::getLocationForPosition(const Position &position, uint32_t &out)
{
    return m_positionInfo ? m_positionInfo->getLocationForPosition(position, out) : 1;
}

int DigitalBook::getLocationCount(uint32_t &out)
{
    return m_positionInfo ? m_positionInfo->getLocationCount(out) : 1;
}

int DigitalBook::getPositionFromPid(uint32_t pid, Position &out)
{
    return m_positionInfo ? m_positionInfo->getPositionFromPositionId(pid, out) : 1;
}

int DigitalBook::getPidFromPosition(const Position &position, uint32_t &out)
{
    return m_positionInfo ? m_positionInfo->getPositionIdFromPosition(position, out) : 1;
}

int DigitalBook::getMaxPid(uint32_t &out)
{
    return m_positionInfo ? m_positionInfo->getMaxPositionId(out) : 1;
}

uint32_t DigitalBook::getPositionIdEntry(uint32_t sectionId)
{
    return m_positionInfo ? m_positionInfo->getSectionStartLocation(sectionId) : 1;
}

int DigitalBook::getBookNavigationInfo(SharedPtr<IBookNavigationInfo> &out)
{
    if (!m_navigationInfo) return 1;
    // Initialized on the first request and not when the book is opened, so a book whose navigation
    // is never asked for does not pay for it.
    if (!m_navigationInfo->isInitialized()) m_navigationInfo->initialize();
    out = m_navigationInfo;
    return 0;
}

const char *DigitalBook::resolvePath(char *out, const char *relativePath)
{
    // The folder is set only by initFromFile. For a database book, or a path too long to split, it
    // is empty.
    return joinPath(out, m_bookFolder, relativePath);
}

int DigitalBook::attachContainer(const char *path)
{
    if (!m_storage) return 1;
    int rc = m_storage->attachContainer(path);
    // Listeners hear of failures too, as the result code is part of the notification.
    if (m_notifier) m_notifier->notify(rc, kBookEventContainerAttached);
    return rc;
}

int DigitalBook::isContainerAttached(const char *name)
{
    if (!name) return 1;
    if (!m_storage) return 1;
    return m_storage->isContainerAttached(name);
}

int DigitalBook::queryEntityMap(std::vector<ImmutableString> &out, SymbolID entityId, int relation)
{
    if (!m_storage) return 1;
    return m_storage->getEntityDependencies(out, entityId, relation);
}

int DigitalBook::getObjectFactory(SharedPtr<IObjectFactory> &out)
{
    // Returns 0 even before the book is initialized, so callers have to test the pointer.
    out = m_objectFactory;
    return 0;
}

int DigitalBook::getBookNotifier(SharedPtr<IBookNotifier> &out)
{
    if (!m_notifier) return 1;
    out = m_notifier;
    return 0;
}

int DigitalBook::getObjectManager(SharedPtr<ObjectManager> &out)
{
    // Only initFromDatabase creates the object manager.
    if (!m_objectManager) return 1;
    out = m_objectManager;
    return 0;
}

int DigitalBook::purgeObjects(int mode)
{
    if (m_objectManager) m_objectManager->purge(mode);
    return 0;
}

void DigitalBook::dumpObjects()
{
    if (m_objectManager) m_objectManager->dumpObjects();
}

bool DigitalBook::isClean()
{
    // A book without an object manager has no objects to check, so the transaction state alone
    // decides.
    if (m_objectManager && !m_objectManager->checkAllObjects()) return false;
    return !isInTransaction();
}

SharedPtr<IDBStorage> DigitalBook::database()
{
    // The type test is what makes the downcast below valid; any other storage gives a null
    // pointer.
    if (!m_storage || m_storage->getStorageType() != kOvrStorage) return SharedPtr<IDBStorage>();
    SharedPtr<IDBStorage> db;
    static_cast<OvrStorage *>(m_storage.get())->getDBStorage(db);
    return db;
}

bool DigitalBook::supportsTransactions()
{
    SharedPtr<IDBStorage> db = database();
    return db && db->type() == kLocalSqlLiteDB;
}

// Copies the branch state of the database into an atomic flag that can be read without asking the
// database. It has to run after each change to the branch. If the state cannot be determined, the
// flag says that no transaction is open.
void DigitalBook::noteTransactionState()
{
    SharedPtr<IDBStorage> db = database();
    bool open = false;
    const bool known = db && db->type() == kLocalSqlLiteDB && db->hasBranch(open) == 0;
    m_inTransaction.store(known && open, std::memory_order_release);
}

int DigitalBook::beginTransaction()
{
    if (!supportsTransactions()) return kResultNotSupported;
    // Under the save's write lock: a save or commit on another thread is over first. On the
    // thread whose save stream is open it would wait for itself.
    if (m_streamThread.load() == std::this_thread::get_id()) return kResultNotSupported;
    std::unique_lock<boost::shared_mutex> lock(m_writeLock);
    const int rc = database()->createBranch();
    // Asks the database instead of assuming success, so the flag is right even if the branch could
    // not be created. It runs before the write lock is released.
    noteTransactionState();
    return mapStorageError(rc);
}

int DigitalBook::rollback()
{
    if (!supportsTransactions()) return kResultNotSupported;
    // The same guard as in beginTransaction, and it has to stand before the lock: a thread with an
    // open save stream would otherwise block on itself.
    if (m_streamThread.load() == std::this_thread::get_id()) return kResultNotSupported;
    std::unique_lock<boost::shared_mutex> lock(m_writeLock);
    // Dropping the branch discards what was written since beginTransaction. database() is not null
    // here, as supportsTransactions has just tested it.
    const int rc = database()->dropBranch();
    noteTransactionState();
    return mapStorageError(rc);
}

int DigitalBook::validate(int unused)
{
    Validator validator;
    return validator.validate(this, unused);
}

int32_t DigitalBook::nextTemporaryId()
{
    // Increments before returning, so the first id handed out is 1000001 and kFirstTemporaryId
    // itself is not used.
    return ++m_temporaryId;
}

}  // namespace quorsdk
