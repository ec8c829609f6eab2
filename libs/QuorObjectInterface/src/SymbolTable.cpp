/*
 * Turns symbol names into ids and back, and maps ids stored in a book to the ids this SDK uses.
 * SymbolTable::initialize builds the master table from the vocabulary, names and locks it, and
 * publishes it through atomics; terminate takes everything down again. A VersionedSymbolTable is a
 * book's own table: importSymbols reads it from a stream, with the master in the catalog, and
 * works out the shift that mapSymbolID applies. Name lookups run under the table's m_lock, and
 * imports take the global import mutex after it. The Ion memory of the tables belongs to the
 * IonOwnerHolder, which must outlive them.
 */
#include "SymbolTable.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>

#include "PropertyList.h"
#include "SDKResult.h"
#include "SimpleIStream.h"
#include "StringTable.h"
#include "UlxVocabulary.h"
#include "ion_alloc.h"
#include "ion_catalog.h"
#include "ion_reader.h"
#include "ion_symbol_table.h"
#include "ion_symbol_table_impl.h"

namespace quorsdk {

namespace {

// Held while a book table imports from or copies the master's Ion table.
Mutex &importMutex()
{
    // Built in static storage and never destroyed, so the mutex still works while other static
    // objects are being torn down.
    alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
    static Mutex *mutex = new (storage) Mutex();
    return *mutex;
}
const bool g_importMutexReady = (importMutex(), true);

// One flag per id from 0 to the last vocabulary id, so an id indexes the array directly.
constexpr int kFlagCount = kUlxLastVocabularyId + 1;

std::atomic<StringTable *> g_stringTable{nullptr};
std::atomic<IonOwnerHolder *> g_holder{nullptr};
std::atomic<MasterSymbolTable *> g_master{nullptr};
std::atomic<SymbolID> g_masterMaxId{-1};

// Borrows the bytes without a copy; they must stay valid while the ION_STRING is in use.
ION_STRING ionText(const char *bytes, int32_t length)
{
    ION_STRING s;
    s.length = length;
    s.value = reinterpret_cast<BYTE *>(const_cast<char *>(bytes));
    return s;
}

// use(table, text) under the lock for the name (length 0 or less: up to its NUL); 0 without
// a name or a table.
template <class Use>
SymbolID withSymbolName(std::mutex &lock, ION_SYMBOL_TABLE *const &table, const char *name, int32_t length,
                        Use use)
{
    if (!name) return 0;
    if (length <= 0) length = static_cast<int32_t>(std::strlen(name));
    std::unique_lock<std::mutex> held(lock);
    // The table arrives as a reference to the pointer so that it is read here, under the lock.
    // importSymbols can replace m_table, and a pointer passed by value would have been read too
    // early.
    if (!table) return 0;
    ION_STRING text = ionText(name, length);
    return use(table, &text);
}

// Reads the stream into the Ion reader through one 2048-byte buffer.
struct ReadState {
    __ISimpleIStream *stream;
    BYTE buffer[2048];
    int64_t start;
    int64_t current;
    int64_t size;
};

iERR fillFromStream(ION_USER_STREAM *user)
{
    auto *state = static_cast<ReadState *>(user->handler_state);
    // For a stream starting at 100 with size 5000, the calls ask for 2048, 2048 and then 904
    // bytes, if each read is filled.
    int64_t remaining = state->start + state->size - state->current;
    int count = 0;
    if (remaining > 0) {
        int wanted = static_cast<int>(remaining < int64_t(sizeof state->buffer) ? remaining : int64_t(sizeof state->buffer));
        count = state->stream->read(state->buffer, wanted);
        // A failed read counts as no data and so ends the input.
        if (count < 0) count = 0;
    }
    user->curr = state->buffer;
    // The position comes from the stream itself, so a short read is accounted for in the next
    // call.
    state->current = state->stream->tell();
    // A stream that gives nothing more ends the data, whatever its size said.
    if (count > 0) {
        user->limit = state->buffer + count;
        return IERR_OK;
    }
    user->limit = nullptr;
    return IERR_EOF;
}

}  // namespace

// The text is not copied: out points into the table's memory and is good only while the table is.
// On false, out is left as it was.
bool ionSymbolText(ION_SYMBOL_TABLE *table, SymbolID id, ION_STRING *out)
{
    // The symbol lookup itself refuses ids beyond the table's max id.
    ION_SYMBOL *symbol = nullptr;
    if (!table || !out || id <= 0 || ion_symbol_table_get_symbol(table, id, &symbol) != IERR_OK || !symbol ||
        !symbol->value.value)
        return false;
    *out = symbol->value;
    return true;
}

// ---- IonOwnerHolder

IonOwnerHolder::IonOwnerHolder() : m_owner(nullptr) {}

IonOwnerHolder::~IonOwnerHolder()
{
    // Frees at once the memory of whatever was allocated under this owner, including the symbol
    // tables, so none of them may be in use any more.
    hOWNER owner = m_owner.exchange(nullptr);
    if (owner) ion_free_owner(owner);
}

hOWNER IonOwnerHolder::getOwner()
{
    hOWNER owner = m_owner.load(std::memory_order_acquire);
    if (owner) return owner;
    ScopedMutexLock lock(&m_mutex);
    // Checked again because another thread may have made the owner while this one waited for the
    // lock. A failed allocation stores null, so the next call tries again.
    owner = m_owner.load(std::memory_order_acquire);
    if (!owner) {
        owner = ion_allocation_alloc_owner(0);
        m_owner.store(owner, std::memory_order_release);
    }
    return owner;
}

// ---- MasterSymbolTable

ISymbolTable::~ISymbolTable() {}

ReadSymbolTable ISymbolTable::getReadTable(bool)
{
    return ReadSymbolTable();
}

MasterSymbolTable::MasterSymbolTable(IonOwnerHolder *holder, bool withSystemSymbols)
    : m_table(nullptr), m_owner(holder ? holder->getOwner() : nullptr)
{
    // Without an owner m_table stays null, and adding or finding a name then returns 0.
    if (!m_owner) return;
    ION_SYMBOL_TABLE *table = nullptr;
    iERR err = withSystemSymbols ? ion_symbol_table_open_local(&table, m_owner)
                                 : ion_symbol_table_open(&table, m_owner, nullptr);
    if (err == IERR_OK) m_table = table;
}

// The Ion memory goes with the holder's owner.
MasterSymbolTable::~MasterSymbolTable() {}

ION_SYMBOL_TABLE *MasterSymbolTable::getIonSymbolTable()
{
    // Whoever gets the raw table can change it without m_lock. The count lets getReadTable notice
    // that this may have happened and drop its cached copy.
    m_handedOut.fetch_add(1, std::memory_order_acq_rel);
    return m_table;
}

ReadSymbolTable MasterSymbolTable::getReadTable(bool aByText)
{
    // Gives a locked table that readers can share, reusing the last one where possible. After a
    // copy made at max id 700, adding symbol 701 still lets a call with aByText false reuse that
    // copy, while a call with true makes a new one.
    std::unique_lock<std::mutex> lock(m_lock);
    if (!m_table) return ReadSymbolTable();
    // Tables only grow: the same table with as many symbols and the same max id is unchanged.
    // Symbols added since (the ids of objects as they are read) are in no data yet.
    SID maxId = 0;
    ion_symbol_table_get_max_sid(m_table, &maxId);
    const int32_t count = m_table->symbols._count;
    // Read before the clone, so a table handed out during cloning makes the cached copy count as
    // outdated next time.
    const uint64_t handedOut = m_handedOut.load(std::memory_order_acquire);
    if (m_readTable && m_readSource == m_table && m_readHandedOut == handedOut &&
        (!aByText || (m_readMaxId == maxId && m_readCount == count)))
        return m_readTable;
    ReadSymbolTable made;
    try {
        if (m_table->is_locked) {
            // Locked tables never change; the holder's memory keeps this one.
            made = ReadSymbolTable(m_table, [](ION_SYMBOL_TABLE *) {});
        } else {
            ION_SYMBOL_TABLE *copy = nullptr;
            if (ion_symbol_table_clone(m_table, &copy, nullptr) != IERR_OK || !copy) return ReadSymbolTable();
            // Should the count not be made, the copy is closed by its deleter.
            made = ReadSymbolTable(copy, [](ION_SYMBOL_TABLE *table) { ion_symbol_table_close(table); });
            // Locked before it is shared, so no reader can alter it. On failure made lets go of
            // the copy.
            if (ion_symbol_table_lock(copy) != IERR_OK) return ReadSymbolTable();
        }
    } catch (const std::bad_alloc &) {
        return ReadSymbolTable();
    }
    // The cache changes only once the new table is complete; a failed attempt leaves the former
    // one in place.
    m_readTable = made;
    m_readSource = m_table;
    m_readHandedOut = handedOut;
    m_readMaxId = maxId;
    m_readCount = count;
    return made;
}

SymbolID MasterSymbolTable::findSymbol(const char *name, int32_t length)
{
    return withSymbolName(m_lock, m_table, name, length, [](ION_SYMBOL_TABLE *table, ION_STRING *text) -> SymbolID {
        SID sid = 0;
        if (ion_symbol_table_find_by_name(table, text, &sid) != IERR_OK) return 0;
        return sid;
    });
}

SymbolID MasterSymbolTable::addSymbol(const char *name, int32_t length)
{
    return withSymbolName(m_lock, m_table, name, length, [](ION_SYMBOL_TABLE *table, ION_STRING *text) -> SymbolID {
        SID sid = 0;
        // A known name gives its existing id. Ion refuses additions to a locked table, so on the
        // master a name it lacks gives 0 after initialize.
        if (ion_symbol_table_find_or_add_symbol(table, text, &sid) != IERR_OK) return 0;
        return sid;
    });
}

SymbolID MasterSymbolTable::mapSymbolID(SymbolID id)
{
    // Ids of this table are already the SDK's own; VersionedSymbolTable overrides this for ids
    // stored in books.
    return id;
}

const char *MasterSymbolTable::getSymbolName(SymbolID id, int32_t *length)
{
    if (id <= 0) return nullptr;
    std::unique_lock<std::mutex> lock(m_lock);
    // Ids without a symbol are unknown: no made-up "$id" text.
    ION_STRING text;
    if (!ionSymbolText(m_table, id, &text)) return nullptr;
    // Ion text need not end in a NUL, so callers should rely on this length.
    if (length) *length = text.length;
    return reinterpret_cast<const char *>(text.value);
}

void MasterSymbolTable::dumpLocalSymbols()
{
    SID maxId = 0;
    {
        // The lock ends with this block because getSymbolName takes it again for each id, and
        // std::mutex must not be locked twice by one thread.
        std::unique_lock<std::mutex> lock(m_lock);
        if (!m_table || ion_symbol_table_get_max_sid(m_table, &maxId) != IERR_OK) return;
    }
    for (SID id = kUlxLastVocabularyId + 1; id <= maxId; ++id) {
        int32_t length = 0;
        const char *name = getSymbolName(id, &length);
        std::printf("%d:    %.*s\n", static_cast<int>(id), name ? static_cast<int>(length) : 0, name ? name : "");
    }
    std::fflush(stdout);
}

// ---- VersionedSymbolTable

VersionedSymbolTable::VersionedSymbolTable(IonOwnerHolder *holder)
    : MasterSymbolTable(holder, false),
      m_sharedVersion(-1),
      m_idShift(0),
      m_importMaxId(SymbolTable::getMasterMaxId()),
      m_tableMaxId(SymbolTable::getMasterMaxId())
{
}

VersionedSymbolTable::~VersionedSymbolTable() {}

// idShift is the master's max id less the one the book imported. With master 609 and import 600 it
// is 9: stored 600 stays and 601 becomes 610. With import 620 and table max 650 it is -11: local
// id 621 becomes 610, while shared id 615, unknown here, becomes 615 + 41 = 656, beyond the
// shifted local ids 610 to 639.
SymbolID VersionedSymbolTable::mapStoredId(SymbolID id, int32_t idShift, SymbolID importMaxId,
                                           SymbolID tableMaxId, SymbolID masterMaxId)
{
    if (id <= 0) return 0;
    if (idShift == 0) return id;
    // Summed in 64 bits so that an overflow is caught by the range check below, which turns it
    // into 0.
    int64_t mapped = id;
    if (idShift > 0) {
        if (id > importMaxId) mapped += idShift;
    } else if (id > masterMaxId) {
        if (id > importMaxId)
            mapped += idShift;
        else
            mapped += int64_t(tableMaxId) - masterMaxId;  // shared symbols this SDK does not know
    }
    if (mapped <= 0 || mapped > std::numeric_limits<SymbolID>::max()) return 0;
    return static_cast<SymbolID>(mapped);
}

SymbolID VersionedSymbolTable::mapSymbolID(SymbolID id)
{
    // Reads these fields without m_lock, so importSymbols has to be finished before ids are
    // mapped. Until an import the shift is 0 and ids pass unchanged.
    return mapStoredId(id, m_idShift, m_importMaxId, m_tableMaxId, SymbolTable::getMasterMaxId());
}

void VersionedSymbolTable::importSharedTable(MasterSymbolTable *master)
{
    if (!master) return;
    std::unique_lock<std::mutex> lock(m_lock);
    // Taken after m_lock, as in importSymbols; keep this order in both, or two threads could block
    // each other.
    ScopedMutexLock importLock(&importMutex());
    ION_SYMBOL_TABLE *shared = master->getIonSymbolTable();
    if (m_table && shared) ion_symbol_table_add_import(m_table, shared);
}

int VersionedSymbolTable::importSymbols(const SharedPtr<__ISimpleIStream> &stream)
{
    std::unique_lock<std::mutex> lock(m_lock);
    ScopedMutexLock importLock(&importMutex());
    if (!stream || !m_owner) return kResultSymbolImportSetup;

    ReadState *state = static_cast<ReadState *>(sdkAlloc(sizeof(ReadState), __FILE__, __LINE__));
    if (!state) return kResultSymbolImportSetup;
    // Frees the state on each way out. The reader calls fillFromStream with it, so it has to last
    // until the reader is closed.
    struct StateRelease {
        ReadState *state;
        ~StateRelease() { sdkFree(state); }
    } release{state};
    state->stream = stream.get();
    state->start = stream->tell();
    state->current = stream->tell();
    state->size = stream->getSize();
    // A stream without bytes holds no symbol table.
    if (state->size <= 0) return kResultSymbolImportRead;

    ION_SYMBOL_TABLE *master = SymbolTable::getIonTable();
    ION_CATALOG *catalog = nullptr;
    if (ion_catalog_open(&catalog, m_owner) != IERR_OK || !catalog) return kResultSymbolImportSetup;
    // The catalog lets the reader resolve the book's import of the shared table by name, so that
    // shared ids have their text.
    if (!master || ion_catalog_add_symbol_table(catalog, master) != IERR_OK) return kResultSymbolImportSetup;

    ION_READER_OPTIONS options;
    std::memset(&options, 0, sizeof options);
    // Makes the reader also return system values such as symbol tables, which it would otherwise
    // process without showing them.
    options.return_system_values = 1;
    options.pcatalog = catalog;
    ION_READER *reader = nullptr;
    if (ion_reader_open_stream(&reader, state, fillFromStream, &options) != IERR_OK || !reader)
        return kResultSymbolImportSetup;

    ION_TYPE type = 0;
    ION_SYMBOL_TABLE *read = nullptr;
    ION_SYMBOL_TABLE *copy = nullptr;
    // The table read belongs to the reader, so it is cloned under m_owner to survive the close. On
    // failure m_table and the shift keep their earlier values.
    if (ion_reader_next(reader, &type) != IERR_OK || ion_reader_get_symbol_table(reader, &read) != IERR_OK ||
        !read || ion_symbol_table_clone(read, &copy, m_owner) != IERR_OK || !copy) {
        ion_reader_close(reader);
        return kResultSymbolImportRead;
    }

    SymbolID masterMaxId = SymbolTable::getMasterMaxId();
    int32_t sharedVersion = kUlxSharedTableVersion;
    // A book that does not import the shared table keeps this default, which makes the shift 0.
    SymbolID importMaxId = masterMaxId;
    SID tableMaxId = 0;
    ion_symbol_table_get_max_sid(copy, &tableMaxId);
    ION_COLLECTION *imports = nullptr;
    if (ion_symbol_table_get_imports(copy, &imports) == IERR_OK && imports) {
        const int32_t nameLength = static_cast<int32_t>(std::strlen(kUlxSharedTableName));
        ION_COLLECTION_FOR_EACH(imports, node)
        {
            auto *import = static_cast<ION_SYMBOL_TABLE_IMPORT *>(ION_COLLECTION_NODE_DATA(node));
            if (import->name.length == nameLength && import->name.value &&
                std::memcmp(import->name.value, kUlxSharedTableName, static_cast<std::size_t>(nameLength)) == 0) {
                sharedVersion = import->version;
                importMaxId = import->max_id;
                break;
            }
        }
    }

    m_table = copy;
    m_sharedVersion = sharedVersion;
    m_tableMaxId = tableMaxId;
    m_importMaxId = importMaxId;
    // A book made with fewer shared symbols gives a positive shift, one with more a negative
    // shift; see mapStoredId.
    m_idShift = masterMaxId - importMaxId;

    return ion_reader_close(reader) == IERR_OK ? QUORSDK_OK : kResultSymbolImportSetup;
}

// ---- SymbolTable

void SymbolTable::initialize()
{
    // A repeated call does nothing, but this check is no lock: first calls from two threads must
    // not overlap.
    if (g_master.load(std::memory_order_acquire)) return;
    g_stringTable.store(StringTable::create(), std::memory_order_release);
    IonOwnerHolder *holder = new IonOwnerHolder();
    g_holder.store(holder, std::memory_order_release);
    MasterSymbolTable *master = holder ? new MasterSymbolTable(holder, true) : nullptr;

    auto *flags = static_cast<unsigned char *>(sdkAlloc(kFlagCount, __FILE__, __LINE__));
    if (flags) std::memset(flags, 1, kFlagCount);

    if (master) {
        master->addSymbol(nullptr, 0);  // the null name: id 0, nothing added
        if (flags) flags[0] = 0;
        // Ids are given out in the order names are added, so the loop has to run upward from the
        // first vocabulary id for each name to get the id that the flags and constants use.
        for (SymbolID id = kUlxFirstVocabularyId; id <= kUlxLastVocabularyId; ++id) {
            master->addSymbol(ulxVocabularyName(id), -1);
            if (flags) flags[id] = ulxVocabularyInheritable(id) ? 1 : 0;
        }
        if (ION_SYMBOL_TABLE *table = master->getIonSymbolTable()) {
            const char *name = kUlxSharedTableName;
            ION_STRING text = ionText(name, static_cast<int32_t>(std::strlen(name)));
            // Name and version are what a book's import refers to. They are set before the lock,
            // since a locked table takes no changes.
            ion_symbol_table_set_name(table, &text);
            ion_symbol_table_set_version(table, kUlxSharedTableVersion);
            ion_symbol_table_lock(table);
        }
    }
    // Stored before g_master, so a thread that sees the master also sees the flags.
    SymbolTable::s_inheritable.store(flags, std::memory_order_release);
    g_master.store(master, std::memory_order_release);

    SID maxId = kUlxLastVocabularyId;
    if (master && master->getIonSymbolTable()) ion_symbol_table_get_max_sid(master->getIonSymbolTable(), &maxId);
    g_masterMaxId.store(maxId, std::memory_order_release);
    // Comes last, when symbols and max id are in place; terminate releases these defaults first.
    buildDefaultProperties();
}

// Pointers from the getters below are not counted, so nobody may still be using them here. The
// holder goes after the master because freeing it also frees the memory of the master's Ion table.
void SymbolTable::terminate()
{
    __PropertyList::releaseDefaultProperties();
    sdkFree(s_inheritable.exchange(nullptr));
    delete g_master.exchange(nullptr);
    if (StringTable *strings = g_stringTable.exchange(nullptr)) strings->release();
    delete g_holder.exchange(nullptr);
    g_masterMaxId.store(-1, std::memory_order_release);
}

MasterSymbolTable *SymbolTable::getMasterSymbolTable()
{
    return g_master.load(std::memory_order_acquire);
}

ION_SYMBOL_TABLE *SymbolTable::getIonTable()
{
    MasterSymbolTable *master = getMasterSymbolTable();
    return master ? master->getIonSymbolTable() : nullptr;
}

StringTable *SymbolTable::getStringTable()
{
    return g_stringTable.load(std::memory_order_acquire);
}

SymbolID SymbolTable::getMasterMaxId()
{
    // It is -1 outside initialize and terminate. VersionedSymbolTable copies it when constructed,
    // so create those after initialize.
    return g_masterMaxId.load(std::memory_order_acquire);
}

std::atomic<unsigned char *> SymbolTable::s_inheritable{nullptr};

}  // namespace quorsdk
