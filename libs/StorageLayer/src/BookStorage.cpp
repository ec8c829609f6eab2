/*
 * Supplies the common base of book storages: a stream object, fallback lookups, and the state a
 * BookStorage shares with its readers. The constructor sets up the symbol and string tables, while
 * the reader pool waits for the first createIonReaderPool call. Until then getIonReaderPool
 * returns null.
 */
#include "IBookStorage.h"

#include <new>

#include "IonReaderPool.h"
#include "StorageCapability.h"

namespace quorsdk {

IObjectStream::~IObjectStream() {}

StorageStream::StorageStream(SymbolID id, SymbolID type, const SharedPtr<__ISimpleIStream> &stream)
    : m_id(id), m_type(type), m_stream(stream)
{
}

StorageStream::~StorageStream() {}

int StorageStream::getStream(SharedPtr<__ISimpleIStream> &out)
{
    // An object without a stream answers 1 and leaves out as it was.
    if (!m_stream) return 1;
    out = m_stream;
    return 0;
}

// ---- IBookStorage

IBookStorage::~IBookStorage() {}

int IBookStorage::getObjectByName(SharedPtr<IObjectStream> &, const char *)
{
    return kResultNotImplemented;
}

int IBookStorage::getObjectOfType(SharedPtr<IObjectStream> &out, SymbolID type, SymbolID id)
{
    ObjectStreamVector found;
    int result;
    try {
        result = getObjects(found, type, id);
    } catch (const std::bad_alloc &) {
        return kResultOutOfMemory;
    }
    // The first match wins. A result of 0 with nothing found leaves out unchanged, so callers must
    // look at out as well as at the result.
    if (result == 0 && !found.empty()) out = found.front();
    return result;
}

// ---- BookStorage

BookStorage::BookStorage() : m_symbolTable(&m_ionOwner), m_readerPool(nullptr), m_stringTable(nullptr)
{
    m_symbolTable.importSharedTable(SymbolTable::getMasterSymbolTable());
    m_stringTable = StringTable::create();
}

BookStorage::~BookStorage()
{
    if (m_stringTable) m_stringTable->release();
    // The pool was built over m_symbolTable's Ion table, so it goes here in the body, before the
    // members are destroyed.
    delete m_readerPool.exchange(nullptr);
}

IonReaderPool *BookStorage::createIonReaderPool()
{
    IonReaderPool *current = m_readerPool.load(std::memory_order_acquire);
    if (current) return current;
    IonReaderPool *pool = new IonReaderPool(5, m_symbolTable.getIonSymbolTable(), defaultIonReaderOptions());
    if (!pool) return nullptr;
    // Two first calls at once: one pool wins, the other is dropped before anyone saw it.
    if (!m_readerPool.compare_exchange_strong(current, pool, std::memory_order_acq_rel)) {
        delete pool;
        // The failed exchange has loaded the winner's pointer into current, so both callers end up
        // with the same pool.
        return current;
    }
    return pool;
}

IonOwnerHolder *BookStorage::getIonMemoryOwner()
{
    return &m_ionOwner;
}

VersionedSymbolTable *BookStorage::getSymbolTable()
{
    return &m_symbolTable;
}

IStringTable *BookStorage::getStringTable()
{
    return m_stringTable;
}

IonReaderPool *BookStorage::getIonReaderPool()
{
    return m_readerPool.load(std::memory_order_acquire);
}

int BookStorage::importSymbols(const SharedPtr<__ISimpleIStream> &symbols)
{
    return m_symbolTable.importSymbols(symbols);
}

}  // namespace quorsdk
