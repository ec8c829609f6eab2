// One opened book. Made empty by the book factory, then initialised either from a book file
// (read-only, no object manager) or from a fragment database (editable, with object manager
// and edit transactions). It owns the storage and every per-book service; each service has
// a plain back pointer to the book, which outlives it.
#ifndef QUORSDK_DIGITALBOOK_H
#define QUORSDK_DIGITALBOOK_H

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/thread/shared_mutex.hpp>

#include "BookMetadata.h"
#include "IDigitalBook.h"
#include "Mutex.h"
#include "PathUtils.h"
#include "SimpleOStream.h"
#include "UlxObject.h"

namespace quorsdk {

class BookContent;
class BookNavigationInfo;
class BookPositionInfo;
class IDBStorage;
class IFragment;
class IIonWriter;
class IonOwnerHolder;
class IonReaderPool;
class ObjectManager;
class __ISimpleIStream;

// The last id of the shared vocabulary, and the most local symbols a book database may
// declare.
constexpr SymbolID kVocabularyMaxId = 609;
constexpr int64_t kMaxLocalSymbols = int64_t(1) << 24;

// The objects a walk over references has met, by (object id, type), each with the ids of
// the objects it refers to.
typedef std::map<std::pair<int32_t, int32_t>, SharedPtr<UlxObjectInfo>> VisitedObjectMap;

class QUORSDK_API DigitalBook : public IDigitalBook {
    class SaveRun;

public:
    // A save written while the caller is still making the book's objects: each finished
    // part is serialised on the caller's thread and stored by a thread of the save's own,
    // so that making the next part and storing the last one overlap. Everything goes into
    // one SQL transaction, committed by finish; a stream let go of unfinished rolls it back
    // (the objects stay dirty). The objects handed over must be finished: one changed after
    // is stored again only when it is marked dirty again. From the first object handed over
    // until the stream ends, the book's database is the stream's thread's: the caller makes
    // objects in memory only (before it, the caller's writes, such as a resource file's row,
    // go into the stream's transaction). The caller saves nothing else: another save asked
    // for meanwhile waits for the stream's end, one asked for on the stream's own thread is
    // refused (19). An unfinished stream is let go of before its book.
    class QUORSDK_API SaveStream {
    public:
        ~SaveStream();
        SaveStream(const SaveStream &) = delete;
        SaveStream &operator=(const SaveStream &) = delete;
        // Stores the dirty objects that the object (registered) reaches and that this save
        // has not stored yet, as far as the object manager holds them: 0, or the first
        // failure of either side, after which nothing more is stored and the save can only
        // be let go of.
        int write(const SharedPtr<IUlxObject> &object);
        // Stores whatever else a save stores (the whole-book entities, objects changed or
        // made since they were written, deletions) and commits: what writeObjects answers.
        // The stream is spent either way.
        int finish(bool commit);

    private:
        friend class DigitalBook;
        explicit SaveStream(std::unique_ptr<SaveRun> run);
        std::unique_ptr<SaveRun> m_run;
    };

    DigitalBook();
    ~DigitalBook() override;
    DigitalBook(const DigitalBook &) = delete;
    DigitalBook &operator=(const DigitalBook &) = delete;

    // The storage of the book file (text or binary form) and every service: 0, or the
    // storage's code.
    int initFromFile(const char *path);
    // The storage over the database, its local symbols (from the max_id fragment), every
    // service and the object manager: 0; 22 for a max_id that cannot be read or is too
    // large; 26 when the database holds uncommitted changes; a translated storage code.
    int initFromDatabase(const SharedPtr<IDBStorage> &database, const char *name);
    // Adds the book's local symbols "zuno_quorsdk_sym_<id>" for ids from 610 below the
    // maximum stored (an integer) in the stream: 0, or 22.
    int loadLocalSymbols(const SharedPtr<__ISimpleIStream> &stream);

    // Loads the content features, checks them against the client's, then reads the
    // metadata and categorised metadata, once.
    int getMetadata(SharedPtr<IMetadata> &out) override;
    int getCategorisedMetadata(const char *name, SharedPtr<ICategorisedMetadata> &out) override;
    int addReadingOrder(SymbolID name, const ImmutableString &title, const Vector<int32_t> &sections) override;
    int addResourcePath(const char *path, int32_t resourceId) override;
    int getResourceContainerName(ImmutableString &out, SymbolID resourceId) override;
    int setClientCapabilities(const SharedPtr<IContentFeatures> &features, const Vector<ImmutableString> &namespaces,
                              const SharedPtr<IClientVersionProvider> &provider) override;
    SharedPtr<IClientVersionProvider> getClientVersionProvider() override;
    int getBookStorage(SharedPtr<IBookStorage> &out) override;
    // The content; on the first call the metadata is loaded first, and a book whose
    // features the client does not support gives 18 (out untouched).
    int getBookContent(SharedPtr<IBookContent> &out) override;
    int getBookPositionInfo(SharedPtr<IBookPositionInfo> &out) override;
    int getBookNavigationInfo(SharedPtr<IBookNavigationInfo> &out) override;
    ISymbolTable *getSymbolTable() override { return m_symbolTable; }
    IStringTable *getStringTable() override { return m_stringTable; }
    int getLocation(uint32_t location, Position &out) override;
    int getLocationForPosition(const Position &position, uint32_t &out) override;
    int getLocationCount(uint32_t &out) override;
    int getPositionFromPid(uint32_t pid, Position &out) override;
    int getPidFromPosition(const Position &position, uint32_t &out) override;
    int getMaxPid(uint32_t &out) override;
    uint32_t getPositionIdEntry(uint32_t sectionId) override;
    const char *getBookFolder() override { return m_bookFolder; }
    const char *getBookFileName() override { return m_bookFileName; }
    const char *resolvePath(char *out, const char *relativePath) override;
    int attachContainer(const char *path) override;
    int isContainerAttached(const char *name) override;
    int queryEntityMap(std::vector<ImmutableString> &out, SymbolID entityId, int relation) override;
    int getObjectFactory(SharedPtr<IObjectFactory> &out) override;
    int getBookNotifier(SharedPtr<IBookNotifier> &out) override;
    // Without an object manager (a book file): nothing to purge, dump or check.
    int purgeObjects(int mode) override;
    void dumpObjects() override;
    bool isClean() override;
    // 19 unless supportsTransactions; else the database's branch operation, translated.
    int beginTransaction() override;
    int rollback() override;
    // A book database of the SQLite kind.
    bool supportsTransactions() override;
    int validate(int unused) override;

    // Writing, serialisation and clean-up of a book kept in a fragment database.
    int flush(bool binary) override;
    int commit(bool binary) override;
    int serialize(const char *path, bool copyResources) override;
    int findOrphans(int32_t &count) override;
    int collectGarbage(const std::set<std::string> &extraRoots) override;
    int markDeleted(const SharedPtr<IUlxObject> &object, bool recursive) override;
    int relocateDatabase(const SharedPtr<IDBStorage> &target) override;

    // The object of the reference: the object manager's, else the content's by type. 0;
    // 13 when there is none; the content's code when the content cannot be had.
    int getObject(SharedPtr<IUlxObject> &out, const UlxObjectInfo &reference);
    // Walks everything the reference reaches (cycles and long chains included) into the
    // map, recording each object's references; an object that cannot be found is logged.
    int collectReferences(VisitedObjectMap &visited, const SharedPtr<UlxObjectInfo> &reference);
    // Writes the dirty objects reachable from the registered sections and the cover image
    // and deletes the deleted ones, in one SQL transaction: on failure nothing is kept.
    int writeObjects(bool binary, bool commit);
    // Opens a save stream: 0; 19 for a book not kept in a database, one with an open edit
    // transaction or with a transaction of the caller's on its database (then it saves at
    // the end, as before); the storage's code when the transaction cannot begin.
    int beginSaveStream(bool binary, std::unique_ptr<SaveStream> &out);
    // The categorised metadata as one book_metadata struct (nothing when there is none).
    int writeBookMetadata(const SharedPtr<IIonWriter> &writer);
    // The fragment of the reference holding the written bytes (to be stored).
    int makeFragment(const UlxObjectInfo &reference, const SharedPtr<ByteVector> &buffer, SharedPtr<IFragment> &out);
    // The names every root depends on (with the whole-book entities) into keep.
    int markReachable(const std::set<std::string> &extraRoots, std::set<std::string> &keep);
    // Deletes every stored fragment not in keep: 0, or the first failure.
    int deleteUnreachable(const std::set<std::string> &keep);

    // 0 with the object manager; 1 for a book without one (a book file).
    int getObjectManager(SharedPtr<ObjectManager> &out) override;
    // An edit transaction is open (false when that cannot be asked). Read without the write
    // lock, on any thread, also inside a save that holds it: the answer is kept by the
    // branch operations, which run under the lock.
    bool isInTransaction() const { return m_inTransaction.load(std::memory_order_acquire); }
    IonReaderPool *getIonReaderPool() { return m_readerPool; }
    IonOwnerHolder *getIonMemoryOwner() { return m_ionOwner; }
    std::string getStorageName() const { return m_storageName; }
    SymbolID getHighestSymbolId() const { return m_highestSymbolId; }
    bool hasNoLocalSymbols() const { return m_noLocalSymbols; }
    const ImmutableString &getSdkNamespace() const { return m_sdkNamespace; }
    // The next id of a structure stored without one (1000001 first).
    int32_t nextTemporaryId();

private:
    // Under the book mutex: content features, feature check, metadata, categories.
    int loadMetadata();
    int loadContentFeatures();
    // The stream of the first entity of the type; false when there is none.
    bool firstEntityStream(SymbolID type, SharedPtr<__ISimpleIStream> &out);
    // The storage's tables, owner and pool.
    void takeStorageServices();
    void createServices();
    // The database of a book kept in one; empty otherwise.
    SharedPtr<IDBStorage> database();
    // A writer of the storage's settings over the stream (book symbols as strings).
    int createWriter(SharedPtr<IIonWriter> &out, const SharedPtr<__ISimpleOStream> &stream, bool binary);
    // The cover image's id (its name added as a symbol when the metadata gives it as text);
    // 0 without one.
    SymbolID coverImageId(const SharedPtr<IMetadata> &metadata);
    // The text of a symbol; false when it has none.
    bool symbolText(SymbolID id, std::string &out);
    // The section ids of every reading order of the content (the default one when none).
    int readingOrderSections(std::vector<int32_t> &out);
    // collectReferences; with heldOnly, only through objects the object manager holds (no
    // object is read from the database), and those missing are not logged.
    int walkReferences(VisitedObjectMap &visited, const SharedPtr<UlxObjectInfo> &reference, bool heldOnly);
    // Lets go of the objects on a thread of its own (a streamed save's book objects, no
    // longer in the manager: many, freed while the caller goes on), and after them of what
    // comes alongside (the save's spare fragments), waiting for the one before first; on
    // this thread when none can be started.
    void releaseInBackground(std::vector<SharedPtr<IUlxObject>> &objects, SharedPtr<void> alongside = SharedPtr<void>());
    // The objects handed to the background are freed.
    void waitForRelease();
    // Writes the book's text form into the open writer (the caller holds the write lock).
    int serializeInto(const SharedPtr<IIonWriter> &writer, const std::string &folder, bool copyResources);

    SharedPtr<IBookStorage> m_storage;
    SharedPtr<BookContent> m_content;
    SharedPtr<BookPositionInfo> m_positionInfo;
    SharedPtr<BookNavigationInfo> m_navigationInfo;
    SharedPtr<IObjectFactory> m_objectFactory;
    SharedPtr<IBookNotifier> m_notifier;
    SharedPtr<IMetadata> m_metadata;
    SharedPtr<IContentFeatures> m_clientFeatures;
    SharedPtr<IContentFeatures> m_contentFeatures;
    SharedPtr<IClientVersionProvider> m_versionProvider;
    CategoryMap m_categories;
    Mutex m_bookMutex;
    bool m_contentFeaturesLoaded;
    Vector<ImmutableString> m_checkedNamespaces;
    SharedPtr<ObjectManager> m_objectManager;
    ISymbolTable *m_symbolTable;
    IStringTable *m_stringTable;
    IonOwnerHolder *m_ionOwner;
    IonReaderPool *m_readerPool;
    char m_bookFolder[kPathBufferSize];
    char m_bookFileName[kPathBufferSize];
    std::string m_storageName;
    std::atomic<int32_t> m_temporaryId;
    ImmutableString m_sdkNamespace;
    SymbolID m_highestSymbolId;
    bool m_noLocalSymbols;
    boost::shared_mutex m_writeLock;
    bool m_capabilitiesWritten;
    std::thread m_releaser;
    // The thread whose save stream is open (none while no stream is).
    std::atomic<std::thread::id> m_streamThread{};
    // Whether the database holds an edit transaction: read at opening and after each branch
    // operation (under the write lock), answered by isInTransaction.
    std::atomic<bool> m_inTransaction{false};
    // Reads the database's answer into m_inTransaction; under the write lock or while no
    // other thread has the book.
    void noteTransactionState();
    // The code of the first metadata load (a failed categorised metadata parse included).
    int m_metadataLoadResult;
};

}  // namespace quorsdk

#endif
