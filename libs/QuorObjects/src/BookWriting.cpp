// Writing a book kept in a fragment database: objects by reference, the walk over the
// references between them, deletion marks, flush and commit, and moving the database.
#include <pthread.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "AuxiliaryData.h"
#include "BookContent.h"
#include "BookNavigationInfo.h"
#include "DigitalBook.h"
#include "DocSection.h"
#include "DocumentData.h"
#include "IDBStorage.h"
#include "IIonWriter.h"
#include "IMetadata.h"
#include "IStructure.h"
#include "ObjectManager.h"
#include "OvrStorage.h"
#include "QuorIonWriter.h"
#include "Resource.h"
#include "SDKLog.h"
#include "SDKResult.h"
#include "SerializerSettings.h"
#include "StorageCapability.h"
#include "StoryLine.h"
#include "SymbolTable.h"
#include "ion_alloc.h"

namespace quorsdk {

namespace {

enum { kResultWriterFailed = 20 };

typedef std::pair<int32_t, int32_t> ObjectKey;

ObjectKey keyOf(const UlxObjectInfo &reference)
{
    return ObjectKey(reference.id, reference.type);
}

// Upcasts the content's typed object; out stays empty for none.
template <class T>
void holdObject(SharedPtr<IUlxObject> &out, const SharedPtr<T> &object)
{
    if (object) out = SharedPtr<IUlxObject>(object);
}

// Reads a VarUInt at pos (advanced past it); false when the bytes end first.
bool readVarUInt(const ByteVector &bytes, std::size_t &pos, uint64_t &out)
{
    out = 0;
    for (int i = 0; i < 8 && pos < bytes.size(); ++i) {
        unsigned char byte = bytes[pos++];
        out = (out << 7) | (byte & 0x7F);
        if (byte & 0x80) return true;
    }
    return false;
}

// A stored fragment carries no symbol table: its symbol ids are those of the book's own
// table, which the reader is given. The binary writer puts the table it was given first,
// right after the version marker; that value is taken out here.
void dropLocalSymbolTable(ByteVector &bytes)
{
    static const unsigned char kVersionMarker[4] = {0xE0, 0x01, 0x00, 0xEA};
    if (bytes.size() < 5 || !std::equal(kVersionMarker, kVersionMarker + 4, bytes.begin())) return;
    std::size_t pos = 4;
    unsigned char descriptor = bytes[pos++];
    if ((descriptor >> 4) != 0xE) return;
    uint64_t length = descriptor & 0x0F;
    if (length == 15) return;
    if (length == 14 && !readVarUInt(bytes, pos, length)) return;
    if (length > bytes.size() - pos) return;
    std::size_t end = pos + static_cast<std::size_t>(length);
    uint64_t annotationsLength = 0, first = 0;
    if (!readVarUInt(bytes, pos, annotationsLength) || !readVarUInt(bytes, pos, first) || first != 3) return;
    bytes.erase(bytes.begin() + 4, bytes.begin() + static_cast<std::ptrdiff_t>(end));
}

// Closes a fragment's writer (plain: the same writer as an IonWriter, when it is one). The
// book's symbol table is not written into the fragment: the stored fragment carries none,
// and the whole table in every fragment made a save quadratic in the book's symbols.
int closeFragmentWriter(const SharedPtr<IIonWriter> &writer, IonWriter *plain)
{
    if (!writer) return kResultMissingArgument;
    return plain ? plain->closeWithoutSymbolTable() : writer->close();
}

// While it lives, the Ion pages the thread frees stay with it for its next writers.
struct ThreadPagesKept {
    ThreadPagesKept() { ion_allocation_keep_thread_pages(TRUE); }
    ~ThreadPagesKept() { ion_allocation_keep_thread_pages(FALSE); }
    ThreadPagesKept(const ThreadPagesKept &) = delete;
    ThreadPagesKept &operator=(const ThreadPagesKept &) = delete;
};

// Whether the written bytes hold a value besides the version marker.
bool holdsValue(const ByteVector &bytes)
{
    static const unsigned char kVersionMarker[4] = {0xE0, 0x01, 0x00, 0xEA};
    std::size_t start = bytes.size() >= 4 && std::equal(kVersionMarker, kVersionMarker + 4, bytes.begin()) ? 4 : 0;
    for (std::size_t i = start; i < bytes.size(); ++i)
        if (!std::isspace(bytes[i])) return true;
    return false;
}

}  // namespace

// ---- objects by reference

int DigitalBook::getObject(SharedPtr<IUlxObject> &out, const UlxObjectInfo &reference)
{
    SharedPtr<IUlxObject> found;
    if (m_objectManager && m_objectManager->findObject(reference.id, found) == 0 && found) {
        out = found;
        return 0;
    }
    SharedPtr<IBookContent> content;
    int rc = getBookContent(content);
    if (!content) return rc != 0 ? rc : kResultNotFound;
    // A content that loaded with a code other than "no document data" still answers.
    switch (reference.type) {
    case kSym_style:
    case kSym_auxiliary_data: {
        SharedPtr<IAuxiliaryData> data;
        if (content->getAuxiliaryData(data, reference.id) == 0) holdObject(found, data);
        break;
    }
    case kSym_external_resource: {
        SharedPtr<IResource> resource;
        if (content->lookupResource(resource, reference.id) == 0) holdObject(found, resource);
        break;
    }
    case kSym_storyline: {
        SharedPtr<IStoryLine> story;
        if (content->getStoryLine(story, reference.id) == 0) holdObject(found, story);
        break;
    }
    case kSym_section: {
        SharedPtr<IDocSection> section;
        if (content->getSection(section, reference.id) == 0) holdObject(found, section);
        break;
    }
    case kSym_structure: {
        SharedPtr<IStructure> structure;
        if (content->getStructure(structure, reference.id) == 0) holdObject(found, structure);
        break;
    }
    default:
        break;
    }
    if (!found) return kResultNotFound;
    out = found;
    return 0;
}

SymbolID DigitalBook::coverImageId(const SharedPtr<IMetadata> &metadata)
{
    if (!metadata || !m_symbolTable) return 0;
    // The title category names it by text, which need not be a symbol of the book yet.
    PropertyValue value;
    if (metadata->getValue("cover_image", value, true) == 0 && value.isString()) {
        const char *text = m_stringTable ? value.getCString(m_stringTable) : nullptr;
        return text && *text ? m_symbolTable->addSymbol(text, -1) : 0;
    }
    SymbolID id = 0;
    return metadata->getCoverImage(id) == 0 ? id : 0;
}

bool DigitalBook::symbolText(SymbolID id, std::string &out)
{
    int32_t length = 0;
    const char *name = m_symbolTable && id != 0 ? m_symbolTable->getSymbolName(id, &length) : nullptr;
    if (!name) return false;
    try {
        out.assign(name, static_cast<std::size_t>(length > 0 ? length : 0));
    } catch (const std::bad_alloc &) {
        return false;
    }
    return !out.empty();
}

int DigitalBook::collectReferences(VisitedObjectMap &visited, const SharedPtr<UlxObjectInfo> &reference)
{
    return walkReferences(visited, reference, false);
}

int DigitalBook::walkReferences(VisitedObjectMap &visited, const SharedPtr<UlxObjectInfo> &reference, bool heldOnly)
{
    if (!reference) return kResultMissingArgument;
    // A stack rather than recursion: a long chain of structures cannot exhaust the stack,
    // and the visited map ends every cycle.
    std::vector<SharedPtr<UlxObjectInfo>> pending;
    try {
        if (!visited.emplace(keyOf(*reference), reference).second) return 0;
        pending.push_back(reference);
        while (!pending.empty()) {
            SharedPtr<UlxObjectInfo> current = pending.back();
            pending.pop_back();
            SharedPtr<IUlxObject> object;
            if (heldOnly) {
                if (!m_objectManager || m_objectManager->findObject(current->id, object) != 0 || !object) continue;
            } else if (getObject(object, *current) != 0 || !object) {
                std::string type, id;
                symbolText(static_cast<SymbolID>(current->type), type);
                symbolText(static_cast<SymbolID>(current->id), id);
                sdkLog(0, __FILE__, __LINE__, "%s:Object not found:[%s]-[%s]\r", kLogError, type.c_str(), id.c_str());
                continue;
            }
            UlxObjectInfoList references;
            int rc = object->getReferences(references);
            if (rc != 0) return rc;
            std::size_t firstNew = pending.size();
            for (const SharedPtr<UlxObjectInfo> &next : references) {
                if (!next) continue;
                current->references.push_back(next->id);
                if (visited.emplace(keyOf(*next), next).second) pending.push_back(next);
            }
            // Walked in the order they were listed.
            std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(firstNew), pending.end());
        }
    } catch (const std::bad_alloc &) {
        return kResultOutOfMemory;
    }
    return 0;
}

int DigitalBook::markDeleted(const SharedPtr<IUlxObject> &object, bool recursive)
{
    if (!object) return kResultMissingArgument;
    int rc = object->registerObject();
    if (rc != 0) return rc;
    object->markAsDeleted();
    if (!recursive) return 0;

    SharedPtr<UlxObjectInfo> self;
    if ((rc = object->getObjectInfo(self)) != 0) return rc;
    if (!self) return kResultMissingArgument;
    VisitedObjectMap visited;
    if ((rc = collectReferences(visited, self)) != 0) return rc;

    // What the book's other roots reach without passing through the object stays: a
    // resource or style that another page uses is not deleted with this one.
    const ObjectKey selfKey = keyOf(*self);
    VisitedObjectMap shared;
    try {
        shared.emplace(selfKey, self);
        std::vector<SharedPtr<UlxObjectInfo>> roots;
        SharedPtr<IBookContent> content;
        if ((rc = getBookContent(content)) != 0) return rc;
        std::vector<int32_t> sections;
        if ((rc = readingOrderSections(sections)) != 0) return rc;
        for (int32_t section : sections) roots.push_back(SharedPtr<UlxObjectInfo>(new UlxObjectInfo(section, kSym_section)));
        SharedPtr<IMetadata> metadata;
        getMetadata(metadata);
        if (SymbolID cover = coverImageId(metadata))
            roots.push_back(SharedPtr<UlxObjectInfo>(new UlxObjectInfo(cover, kSym_external_resource)));
        std::vector<SharedPtr<IUlxObject>> held;
        if (m_objectManager) {
            SharedPtr<ObjectManager::ReadView> view = m_objectManager->getReadView();
            for (const ObjectManager::ObjectMap::value_type &entry : view->objects())
                if (entry.second) held.push_back(entry.second);
        }
        for (const SharedPtr<IUlxObject> &other : held) {
            SharedPtr<UlxObjectInfo> info;
            if (other->getObjectType() == kSym_section && !other->isDeleted() && other->getObjectInfo(info) == 0 && info)
                roots.push_back(info);
        }
        for (const SharedPtr<UlxObjectInfo> &root : roots) {
            if (keyOf(*root) == selfKey) continue;
            if ((rc = collectReferences(shared, root)) != 0) return rc;
        }
    } catch (const std::bad_alloc &) {
        return kResultOutOfMemory;
    }

    for (const VisitedObjectMap::value_type &entry : visited) {
        if (entry.first != selfKey && shared.count(entry.first)) continue;
        SharedPtr<IUlxObject> reached;
        if (getObject(reached, *entry.second) != 0 || !reached) continue;
        reached->registerObject();
        reached->markAsDeleted();
    }
    return 0;
}

int DigitalBook::relocateDatabase(const SharedPtr<IDBStorage> &target)
{
    if (!m_storage || m_storage->getStorageType() != kOvrStorage) return kResultNotSupported;
    std::unique_lock<boost::shared_mutex> lock(m_writeLock);
    OvrStorage *ovr = static_cast<OvrStorage *>(m_storage.get());
    SharedPtr<IDBStorage> current;
    ovr->getDBStorage(current);
    if (!current) return kResultNotSupported;
    SharedPtr<IDBStorage> copy = target;
    int rc = current->saveAs(copy);
    // The copy is reopened in a new object once it is complete; from then on this book's
    // own database is closed, so the book goes on with the copy even when the clean-up
    // after it failed.
    bool reopened = copy && copy != target;
    if (rc != 0 && !reopened) return mapStorageError(rc);
    if (ovr->setDBStorage(copy) != 0) return kResultMissingArgument;
    noteTransactionState();
    return rc != 0 ? mapStorageError(rc) : 0;
}

// ---- writing

int DigitalBook::createWriter(SharedPtr<IIonWriter> &out, const SharedPtr<__ISimpleOStream> &stream, bool binary)
{
    if (!m_storage || m_storage->getStorageType() != kOvrStorage || !m_symbolTable) return kResultMissingArgument;
    OvrStorage *ovr = static_cast<OvrStorage *>(m_storage.get());
    SharedPtr<SerializerSettings> settings;
    ovr->getSerializerSettings(settings);
    if (!settings || (settings->getWriterOptions().output_as_binary != 0) != binary) {
        int rc = ovr->setSerializerSettings(m_symbolTable, m_stringTable, ovr->getFolder(), binary);
        if (rc != 0) return rc;
        ovr->getSerializerSettings(settings);
        if (!settings) return kResultMissingArgument;
    }
    // Symbols the stored fragments do not declare (new since the book was read) are written
    // by their text.
    SymbolID limit = std::max<SymbolID>(m_highestSymbolId, kVocabularyMaxId + 1);
    return createQuorIonWriter(out, m_symbolTable->getIonSymbolTable(), m_stringTable, stream,
                               settings->getWriterOptions(), limit);
}

int DigitalBook::writeBookMetadata(const SharedPtr<IIonWriter> &writer)
{
    if (!writer) return kResultWriterFailed;
    ScopedMutexLock lock(&m_bookMutex);
    if (m_categories.empty()) return 0;
    int rc = writer->addAnnotationSymbol(kSym_book_metadata);
    if (rc == 0) rc = writer->startContainer(0, tid_STRUCT);
    if (rc == 0) rc = writer->startContainer(kSym_categorised_metadata, tid_LIST);
    if (rc != 0) return rc;
    for (const CategoryMap::value_type &entry : m_categories) {
        CategorisedMetadata *category = dynamic_cast<CategorisedMetadata *>(entry.second.get());
        if (category && (rc = category->writeTo(writer)) != 0) return rc;
    }
    if ((rc = writer->finishContainer()) != 0) return rc;
    return writer->finishContainer();
}

int DigitalBook::makeFragment(const UlxObjectInfo &reference, const SharedPtr<ByteVector> &buffer,
                              SharedPtr<IFragment> &out)
{
    if (!buffer || !m_storage || m_storage->getStorageType() != kOvrStorage) return kResultMissingArgument;
    dropLocalSymbolTable(*buffer);
    SharedPtr<ObjectRecord> record;
    try {
        record = SharedPtr<ObjectRecord>(new ObjectRecord(static_cast<SymbolID>(reference.id),
                                                          static_cast<SymbolID>(reference.type)));
        record->children.assign(reference.references.begin(), reference.references.end());
    } catch (const std::bad_alloc &) {
        return kResultOutOfMemory;
    }
    return static_cast<OvrStorage *>(m_storage.get())->makeObjectFragment(record, buffer, out);
}

namespace {

// Stores the fragments of a save in the order given: on the calling thread, or, once started,
// on a thread of its own, so that the next objects are serialised while the database writes
// the ones before (the database is then used by that thread alone until finish). After the
// first failure nothing more is stored; put and finish answer it.
class FragmentPipe {
public:
    explicit FragmentPipe(const SharedPtr<IDBStorage> &db) : m_db(db) {}
    ~FragmentPipe() { finish(); }
    FragmentPipe(const FragmentPipe &) = delete;
    FragmentPipe &operator=(const FragmentPipe &) = delete;

    // Writes on a thread of its own from now on; stays on the caller's when no thread can be
    // started.
    void start()
    {
        if (m_thread.joinable() || m_failed != 0) return;
        // A pipe finished before starts again open.
        m_closing = false;
        try {
            m_thread = std::thread([this] { run(); });
        } catch (const std::system_error &) {
        }
    }

    int put(const SharedPtr<IFragment> &fragment, const SharedPtr<ByteVector> &buffer)
    {
        if (!m_thread.joinable()) {
            if (m_failed == 0) m_failed = store(fragment);
            return m_failed;
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        m_room.wait(lock, [this] { return m_queue.size() < kQueueLimit || m_failed != 0; });
        if (m_failed != 0) return m_failed;
        m_queue.push_back(Item{fragment, buffer});
        // The thread is woken only when it waits for work, and only for a batch of it: a
        // wake per fragment costs the caller more than the storing saves (finish wakes it
        // for the rest).
        if (m_idle && m_queue.size() >= kWakeBatch) m_ready.notify_one();
        return 0;
    }

    // The first failure met so far (0 while none).
    int failed()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_failed;
    }

    // Every fragment put is stored (or the first failure met) and the thread has ended.
    int finish()
    {
        if (m_thread.joinable()) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_closing = true;
            }
            m_ready.notify_one();
            m_thread.join();
        }
        return m_failed;
    }

    // A buffer for the next fragment: one whose fragment is stored, else a new one; with it,
    // when nothing else holds them, that stored fragment (its payload the buffer), to be
    // filled again. The stored fragments are released here, on the thread that made them.
    SharedPtr<ByteVector> buffer(SharedPtr<IFragment> &fragment)
    {
        fragment.reset();
        if (m_spare.empty()) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_released.swap(m_done);
            }
            for (Item &item : m_released) {
                if (!reusableWithBytes(item.fragment, item.buffer)) item.fragment.reset();
                // Nothing but the item holds the buffer once its fragment is gone.
                if (item.fragment || (item.buffer && item.buffer.use_count() == 1)) m_spare.push_back(std::move(item));
            }
            m_released.clear();
        }
        if (!m_spare.empty()) {
            Item &reused = m_spare.back();
            SharedPtr<ByteVector> buffer;
            buffer.swap(reused.buffer);
            fragment.swap(reused.fragment);
            m_spare.pop_back();
            buffer->clear();
            return buffer;
        }
        return SharedPtr<ByteVector>(new ByteVector());
    }

private:
    struct Item {
        SharedPtr<IFragment> fragment;
        SharedPtr<ByteVector> buffer;
    };
    // Enough to keep the database busy, little enough to bound the memory held.
    static const std::size_t kQueueLimit = 256;
    static const std::size_t kWakeBatch = 32;

    int store(const SharedPtr<IFragment> &fragment)
    {
        // Nothing may leave the thread: a failure is an answer.
        try {
            int rc = m_db ? m_db->putFragment(fragment) : kDBFailure;
            return rc ? mapStorageError(rc) : 0;
        } catch (const std::bad_alloc &) {
            return kResultOutOfMemory;
        } catch (...) {
            return kResultStorageFailure;
        }
    }

    // Takes what is queued at once and stores it, then hands the items back to be released
    // by the thread that made them (a release here would contend for its allocator).
    void run()
    {
        // Named, so that profiles and debuggers tell it from the thread making the book.
        pthread_setname_np(pthread_self(), "book-save");
        // The lists are swapped, never freed: their storage goes round between them.
        std::vector<Item> taken;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_idle = true;
            m_ready.wait(lock, [this] { return !m_queue.empty() || m_closing; });
            m_idle = false;
            if (m_queue.empty()) return;
            taken.swap(m_queue);
            m_room.notify_one();
            lock.unlock();
            int rc = 0;
            for (Item &item : taken) {
                if ((rc = store(item.fragment)) != 0) break;
            }
            lock.lock();
            if (m_done.empty())
                m_done.swap(taken);
            else
                for (Item &item : taken) m_done.push_back(std::move(item));
            taken.clear();
            if (rc != 0) {
                m_failed = rc;
                for (Item &item : m_queue) m_done.push_back(std::move(item));
                m_queue.clear();
                m_room.notify_all();
                return;
            }
        }
    }

    SharedPtr<IDBStorage> m_db;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::condition_variable m_room;
    std::vector<Item> m_queue;
    std::vector<Item> m_done;
    // Only the calling thread's: the stored items being released, and their buffers (with
    // their fragments when those can be filled again).
    std::vector<Item> m_released;
    std::vector<Item> m_spare;
    bool m_closing = false;
    bool m_idle = false;
    int m_failed = 0;
};

// Saves with fewer dirty objects than this store them on the calling thread.
const std::size_t kPipedObjects = 64;

// A fresh buffer and a writer over it (plain: the writer as an IonWriter, when it is one),
// and a stored fragment to fill again (or none).
struct FragmentOutput {
    SharedPtr<ByteVector> buffer;
    SharedPtr<IIonWriter> writer;
    IonWriter *plain = nullptr;
    SharedPtr<IFragment> fragment;
};

}  // namespace

// One save: the write lock, the database's transaction, the pipe to it and what has been
// written. Every failure rolls an owned transaction back whole: the fragments need no undo
// of their own.
class DigitalBook::SaveRun {
public:
    SaveRun(DigitalBook &book, bool binary) : m_book(book), m_binary(binary), m_lock(book.m_writeLock, std::defer_lock)
    {
    }
    ~SaveRun()
    {
        if (!m_done) fail(0);
    }
    SaveRun(const SaveRun &) = delete;
    SaveRun &operator=(const SaveRun &) = delete;

    // The transaction (10: a transaction of the caller's is open; it commits or rolls back
    // itself) and the storage capabilities. With streamed, only a transaction of its own
    // will do: anything else answers 19 and leaves the database as it was. With
    // mergeBranch, an open edit transaction is merged first, under the write lock.
    int begin(bool streamed, bool mergeBranch = false)
    {
        DigitalBook &book = m_book;
        // A save asked for on the thread whose stream is open would wait for itself.
        if (book.m_streamThread.load() == std::this_thread::get_id()) return finished(kResultNotSupported);
        m_lock.lock();
        if (!book.m_storage || book.m_storage->getStorageType() != kOvrStorage) return finished(kResultMissingArgument);
        m_db = book.database();
        if (!m_db) return finished(kResultMissingArgument);
        // What the save before let go of is freed before this one begins: one at a time.
        book.waitForRelease();
        if (mergeBranch && book.isInTransaction()) {
            int merged = m_db->commitBranch();
            book.noteTransactionState();
            if (merged != 0) return finished(mapStorageError(merged));
        }
        if (streamed && book.isInTransaction()) return finished(kResultNotSupported);
        int rc = m_db->beginBatchTransaction();
        if (rc != 0 && rc != kDBNotSupported) return finished(mapStorageError(rc));
        m_owned = rc == 0;
        if (streamed && !m_owned) return finished(kResultNotSupported);
        m_pipe.reset(new FragmentPipe(m_db));
        try {
            if (!book.m_capabilitiesWritten) {
                std::vector<StorageCapability> capabilities;
                StorageCapabilityManager::getCapabilities(capabilities);
                rc = m_db->setCapabilities(capabilities);
                if (rc != 0 && rc != kDBNotSupported) return fail(mapStorageError(rc));
                m_capabilitiesNow = true;
            }
        } catch (const std::bad_alloc &) {
            return fail(kResultOutOfMemory);
        }
        // The database is the pipe thread's from the first object handed over on; until then
        // the caller may still write to it (a resource file's row).
        m_streamed = streamed;
        if (streamed) book.m_streamThread.store(std::this_thread::get_id());
        return 0;
    }

    // The dirty objects the object reaches through the manager's objects, not stored by
    // this save yet.
    int writeReached(const SharedPtr<IUlxObject> &object)
    {
        if (m_done) return kResultMissingArgument;
        if (!object) return kResultMissingArgument;
        int rc = m_pipe->failed();
        if (rc != 0) return fail(rc);
        if (m_streamed) m_pipe->start();
        try {
            SharedPtr<UlxObjectInfo> info;
            if ((rc = object->getObjectInfo(info)) != 0) return fail(rc);
            if (!info) return fail(kResultMissingArgument);
            VisitedObjectMap visited;
            if ((rc = m_book.walkReferences(visited, info, true)) != 0) return fail(rc);
            if ((rc = writeDirty(visited)) != 0) return fail(rc);
        } catch (const std::bad_alloc &) {
            return fail(kResultOutOfMemory);
        }
        return 0;
    }

    // The rest of the save, and the commit.
    int finish(bool commit)
    {
        if (m_done) return kResultMissingArgument;
        try {
            return finishWrites(commit);
        } catch (const std::bad_alloc &) {
            return fail(kResultOutOfMemory);
        }
    }

private:
    // Nothing of this save is kept: the pipe ends, an owned transaction is rolled back and
    // the objects stored by it count as not stored.
    int fail(int code)
    {
        if (m_pipe) m_pipe->finish();
        if (m_owned) m_db->rollbackTransaction();
        for (const Written &written : m_written) written.plain->setWritten(false);
        return finished(code);
    }
    // The save is over: the write lock goes (a finished stream may outlive its book).
    int finished(int code)
    {
        m_done = true;
        m_owned = false;
        if (m_streamed) m_book.m_streamThread.store(std::thread::id());
        if (m_lock.owns_lock()) m_lock.unlock();
        return code;
    }

    // A fresh buffer and a writer over it. The buffer of a stored fragment is used again: a
    // save does not grow a new buffer from nothing per fragment. So is the writer object of
    // the fragment before, once closed: opened again it makes a new Ion writer with the
    // same settings over the new stream, so the bytes are those of a new writer.
    int newOutput()
    {
        m_output.writer.reset();
        m_output.plain = nullptr;
        m_output.buffer = m_pipe->buffer(m_output.fragment);
        SharedPtr<__ISimpleOStream> stream(new __SimpleOStream_SharedBuffer(m_output.buffer));
        if (m_sparePlain && !m_sparePlain->isOpen() && m_spareWriter.use_count() == 1) {
            m_output.writer.swap(m_spareWriter);
            std::swap(m_output.plain, m_sparePlain);
            return m_output.plain->open(stream);
        }
        m_spareWriter.reset();
        m_sparePlain = nullptr;
        int rc = m_book.createWriter(m_output.writer, stream, m_binary);
        // Cast once for all the fragments the writer object serves.
        if (rc == 0) m_output.plain = dynamic_cast<IonWriter *>(m_output.writer.get());
        return rc;
    }

    // Finishes the output's writer and hands its fragment to the pipe; the output lets go
    // of the buffer.
    int send(const UlxObjectInfo &reference)
    {
        SharedPtr<IFragment> fragment;
        fragment.swap(m_output.fragment);
        int sent = closeFragmentWriter(m_output.writer, m_output.plain);
        if (sent == 0) sent = m_book.makeFragment(reference, m_output.buffer, fragment);
        if (sent == 0) {
            m_spareWriter = m_output.writer;
            m_sparePlain = m_output.plain;
        }
        m_output.writer.reset();
        m_output.plain = nullptr;
        if (sent == 0) sent = m_pipe->put(fragment, m_output.buffer);
        m_output.buffer.reset();
        return sent;
    }

    // Serialises the walked objects that are dirty and not stored by this save yet, in the
    // order of their ids; they become clean only once the save has landed.
    int writeDirty(const VisitedObjectMap &visited)
    {
        int rc = 0;
        // Each fragment's writer is made and freed in turn: the pages of one serve the next.
        ThreadPagesKept pagesKept;
        ObjectManager *manager = m_book.m_objectManager.get();
        for (const VisitedObjectMap::value_type &entry : visited) {
            SharedPtr<IUlxObject> object;
            if (!manager || manager->findObject(entry.second->id, object) != 0 || !object) continue;
            if (!object->isDirty() || object->isDeleted()) continue;
            UlxObject *serializable = dynamic_cast<UlxObject *>(object.get());
            if (!serializable || serializable->isWritten()) continue;
            if ((rc = newOutput()) != 0 || (rc = serializable->serialize(m_output.writer, false)) != 0 ||
                (rc = send(*entry.second)) != 0)
                return rc;
            serializable->setWritten(true);
            m_written.push_back(Written{object, serializable});
        }
        return 0;
    }

    int finishWrites(bool commit)
    {
        DigitalBook &book = m_book;
        // The walk below may read objects from the database: what was streamed is stored
        // first, and the thread started again only for many objects.
        int rc = m_pipe->finish();
        if (rc != 0) return fail(rc);

        SharedPtr<IMetadata> metadata;
        if ((rc = book.getMetadata(metadata)) != 0) return fail(rc);
        SharedPtr<IBookContent> content;
        if ((rc = book.getBookContent(content)) != 0) return fail(rc);
        if (!book.m_content) return fail(kResultMissingArgument);

        // The whole-book entities.
        SharedPtr<IDocumentData> documentData;
        if ((rc = book.m_content->getDocumentData(documentData)) != 0) return fail(rc);
        UlxObject *documentObject = dynamic_cast<UlxObject *>(documentData.get());
        if (!documentObject) return fail(kResultMissingArgument);
        if ((rc = newOutput()) != 0 || (rc = documentObject->serialize(m_output.writer, false)) != 0 ||
            (rc = send(UlxObjectInfo(kSym_document_data, kSym_document_data))) != 0)
            return fail(rc);
        if ((rc = newOutput()) != 0 || (rc = book.writeBookMetadata(m_output.writer)) != 0 ||
            (rc = send(UlxObjectInfo(kSym_book_metadata, kSym_book_metadata))) != 0)
            return fail(rc);
        SharedPtr<IBookNavigationInfo> navigation;
        if (book.getBookNavigationInfo(navigation) == 0 && navigation) {
            if ((rc = newOutput()) != 0 || (rc = navigation->serialize(m_output.writer, true)) != 0 ||
                (rc = closeFragmentWriter(m_output.writer, m_output.plain)) != 0)
                return fail(rc);
            // A navigation that wrote nothing (none, or one that could not be read) leaves
            // the stored one as it is.
            dropLocalSymbolTable(*m_output.buffer);
            if (holdsValue(*m_output.buffer)) {
                SharedPtr<IFragment> fragment;
                fragment.swap(m_output.fragment);
                if ((rc = book.makeFragment(UlxObjectInfo(kSym_book_navigation, kSym_book_navigation),
                                            m_output.buffer, fragment)) != 0 ||
                    (rc = m_pipe->put(fragment, m_output.buffer)) != 0)
                    return fail(rc);
            }
            m_output.writer.reset();
            m_output.plain = nullptr;
            m_output.buffer.reset();
            m_output.fragment.reset();
        }

        // What the manager holds, taken once: its lock is not held while objects are read.
        std::vector<SharedPtr<IUlxObject>> held;
        {
            SharedPtr<ObjectManager::ReadView> view =
                book.m_objectManager ? book.m_objectManager->getReadView() : SharedPtr<ObjectManager::ReadView>();
            if (view) {
                for (const ObjectManager::ObjectMap::value_type &entry : view->objects())
                    if (entry.second) held.push_back(entry.second);
            }
        }

        // Roots: the registered sections, then the cover image. A streamed save whose every
        // dirty object is stored and unchanged since has nothing left to look for.
        VisitedObjectMap visited;
        std::vector<SharedPtr<UlxObjectInfo>> roots;
        // The objects this save stored are found by address, without a cast each.
        bool unstored = !m_streamed;
        std::vector<Stored> stored;
        if (!unstored) {
            stored.reserve(m_written.size());
            for (const Written &written : m_written) stored.push_back(Stored{written.object.get(), written.plain});
            std::sort(stored.begin(), stored.end(),
                      [](const Stored &a, const Stored &b) { return std::less<const IUlxObject *>()(a.object, b.object); });
        }
        for (std::size_t i = 0; i < held.size() && !unstored; ++i) {
            IUlxObject *object = held[i].get();
            if (!object->isDirty() || object->isDeleted()) continue;
            auto found = std::lower_bound(stored.begin(), stored.end(), object, [](const Stored &a, const IUlxObject *b) {
                return std::less<const IUlxObject *>()(a.object, b);
            });
            UlxObject *serializable =
                found != stored.end() && found->object == object ? found->plain : dynamic_cast<UlxObject *>(object);
            unstored = serializable && !serializable->isWritten();
        }
        std::vector<Stored>().swap(stored);
        for (const SharedPtr<IUlxObject> &object : held) {
            if (!unstored) break;
            if (object->getObjectType() != kSym_section) continue;
            SharedPtr<UlxObjectInfo> info;
            if (object->getObjectInfo(info) == 0 && info) roots.push_back(info);
        }
        SymbolID cover = unstored ? book.coverImageId(metadata) : 0;
        if (cover != 0)
            roots.push_back(SharedPtr<UlxObjectInfo>(new UlxObjectInfo(cover, kSym_external_resource)));
        for (const SharedPtr<UlxObjectInfo> &root : roots)
            if ((rc = book.collectReferences(visited, root)) != 0) return fail(rc);

        // Many objects: each is serialised while the database stores the ones before.
        if (visited.size() >= kPipedObjects + m_written.size()) m_pipe->start();
        if ((rc = writeDirty(visited)) != 0) return fail(rc);

        if (book.m_noLocalSymbols) {
            if ((rc = newOutput()) != 0 ||
                (rc = m_output.writer->writeInt(0, static_cast<int32_t>(book.m_highestSymbolId))) != 0 ||
                (rc = send(UlxObjectInfo(kSym_max_id, kSym_max_id))) != 0)
                return fail(rc);
        }
        // The walk is done with: it is let go while the database takes the last fragments.
        VisitedObjectMap().swap(visited);
        std::vector<SharedPtr<UlxObjectInfo>>().swap(roots);
        if ((rc = m_pipe->finish()) != 0) return fail(rc);

        // Deletions last, so that as little as possible can fail after a resource file went.
        // A name equal to the database's own would delete every fragment: it is refused.
        const char *databaseName = m_db->getName();
        std::vector<SymbolID> forget;
        for (const SharedPtr<IUlxObject> &object : held) {
            SharedPtr<IUlxId> id;
            SymbolID value = 0;
            if (object->getId(id) != 0 || !id || id->getValue(value) != 0) continue;
            if (object->isDeleted()) {
                std::string name;
                if (book.symbolText(value, name) && databaseName && name == databaseName) {
                    sdkLog(0, __FILE__, __LINE__, "%s:Object %s has the database's name and cannot be deleted\r",
                           kLogError, name.c_str());
                    return fail(kResultStorageFailure);
                }
                if ((rc = book.m_storage->deleteObject(value)) != 0) return fail(rc);
            }
            if (commit) forget.push_back(value);
        }

        if (m_owned && (rc = m_db->commitTransaction()) != 0) {
            m_owned = false;
            return fail(mapStorageError(rc));
        }
        m_owned = false;
        if (m_capabilitiesNow) book.m_capabilitiesWritten = true;
        for (const Written &written : m_written) written.object->resetState();
        std::vector<Written>().swap(m_written);
        if (book.m_objectManager)
            for (SymbolID id : forget) book.m_objectManager->removeObject(id);
        // A streamed save's objects (a whole converted book) are freed beside what the caller
        // does next, and so is its finished pipe with the fragments it kept to fill again.
        if (m_streamed && commit) {
            SharedPtr<void> pipe;
            try {
                pipe = SharedPtr<void>(m_pipe.release());
            } catch (const std::bad_alloc &) {
                // The pipe went with the failed hand-over: it is freed here.
            }
            book.releaseInBackground(held, std::move(pipe));
        }
        return finished(0);
    }

    DigitalBook &m_book;
    const bool m_binary;
    std::unique_lock<boost::shared_mutex> m_lock;
    SharedPtr<IDBStorage> m_db;
    // The fragments go to the database through the pipe; it is finished before anything
    // else uses the database.
    std::unique_ptr<FragmentPipe> m_pipe;
    FragmentOutput m_output;
    SharedPtr<IIonWriter> m_spareWriter;
    IonWriter *m_sparePlain = nullptr;
    // The objects this save stored, with their common part; they become clean once it has
    // landed.
    struct Written {
        SharedPtr<IUlxObject> object;
        UlxObject *plain;
    };
    std::vector<Written> m_written;
    struct Stored {
        const IUlxObject *object;
        UlxObject *plain;
    };
    bool m_owned = false;
    bool m_streamed = false;
    bool m_capabilitiesNow = false;
    bool m_done = false;
};

void DigitalBook::releaseInBackground(std::vector<SharedPtr<IUlxObject>> &objects, SharedPtr<void> alongside)
{
    waitForRelease();
    try {
        std::vector<SharedPtr<IUlxObject>> taken;
        taken.swap(objects);
        m_releaser = std::thread([](std::vector<SharedPtr<IUlxObject>> released, SharedPtr<void> rest) {
            pthread_setname_np(pthread_self(), "book-release");
            released.clear();
            rest.reset();
        }, std::move(taken), std::move(alongside));
    } catch (const std::system_error &) {
    } catch (const std::bad_alloc &) {
    }
    // Without a thread the objects go here, with the vector, and what came alongside.
    std::vector<SharedPtr<IUlxObject>>().swap(objects);
    alongside.reset();
}

void DigitalBook::waitForRelease()
{
    if (m_releaser.joinable()) m_releaser.join();
}

int DigitalBook::writeObjects(bool binary, bool commit)
{
    SaveRun run(*this, binary);
    int rc = run.begin(false);
    return rc != 0 ? rc : run.finish(commit);
}

int DigitalBook::beginSaveStream(bool binary, std::unique_ptr<SaveStream> &out)
{
    out.reset();
    std::unique_ptr<SaveRun> run;
    try {
        run.reset(new SaveRun(*this, binary));
    } catch (const std::bad_alloc &) {
        return kResultOutOfMemory;
    }
    int rc = run->begin(true);
    if (rc != 0) return rc;
    out.reset(new SaveStream(std::move(run)));
    return 0;
}

DigitalBook::SaveStream::SaveStream(std::unique_ptr<SaveRun> run) : m_run(std::move(run)) {}

DigitalBook::SaveStream::~SaveStream() {}

int DigitalBook::SaveStream::write(const SharedPtr<IUlxObject> &object)
{
    return m_run->writeReached(object);
}

int DigitalBook::SaveStream::finish(bool commit)
{
    return m_run->finish(commit);
}

int DigitalBook::flush(bool binary)
{
    return writeObjects(binary, false);
}

int DigitalBook::commit(bool binary)
{
    // The edit transaction is looked at and merged under the save's write lock: a save or a
    // commit on another thread is over first.
    SaveRun run(*this, binary);
    int rc = run.begin(false, true);
    return rc != 0 ? rc : run.finish(true);
}

}  // namespace quorsdk
