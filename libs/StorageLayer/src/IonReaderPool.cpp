/*
 * Lends out Ion readers and keeps the returned ones for reuse, so that a new reader need not be
 * opened for each piece of data. Acquiring takes the most recently returned reader, or opens one
 * when none is waiting, points it at the caller's stream handler and then gives it a symbol table.
 * Releasing swaps that table for the system table and parks the reader, or closes it when the pool
 * is full. The public calls take one mutex, which guards both the parked readers and the pool's
 * own table; replacing that table empties the pool.
 */
#include "IonReaderPool.h"

#include <cstring>
#include <new>

#include "IonReaderDefaults.h"
#include "ion_reader_impl.h"
#include "ion_stream.h"
#include "ion_stream_impl.h"
#include "ion_symbol_table.h"

namespace quorsdk {

namespace {

// A pooled reader re-targeted at data of the other kind (text after binary, or the
// reverse) fails after it has pulled the data's first bytes from the handler. Those bytes
// are still in its stream: a new reader takes that stream over, so the data is read from
// its start. The old reader is closed either way; false when no new reader could be made.
bool reopenOnStream(ION_READER *&reader, void *handlerState, ION_READER_OPTIONS options)
{
    // The stream is taken over only if the reader owns it, it is fed by a user handler, and that
    // handler's state is the one just passed in. Otherwise it may still belong to earlier data.
    ION_STREAM *stream = reader->stream;
    bool ours = stream && reader->stream_owned && _ion_stream_is_user_controlled(stream) &&
                stream->_handler_state.handler_state == handlerState;
    if (ours) {
        // Detached before the close below, which would otherwise close the stream the new reader
        // is about to use.
        reader->stream = nullptr;
        reader->stream_owned = FALSE;
    }
    ion_reader_close(reader);
    reader = nullptr;
    if (!ours) return false;
    ION_READER *fresh = nullptr;
    // A reader opened on an existing stream does not own it. Hence the stream is closed by hand on
    // failure, and ownership is handed over explicitly on success, so that closing the new reader
    // closes the stream too.
    if (ion_reader_open(&fresh, stream, &options) != IERR_OK) {
        ion_stream_close(stream);
        return false;
    }
    fresh->stream_owned = TRUE;
    reader = fresh;
    return true;
}

}  // namespace

ION_READER_OPTIONS defaultIonReaderOptions()
{
    return ionreaderdefaults::options();
}

IonReaderPool::IonReaderPool(uint16_t limit, ION_SYMBOL_TABLE *symbolTable, const ION_READER_OPTIONS &options)
    : m_symbolTable(symbolTable), m_options(options), m_limit(limit)
{
    try {
        m_readers.reserve(limit);
    } catch (const std::bad_alloc &) {
        // Grows on release instead.
    }
}

IonReaderPool::~IonReaderPool()
{
    closeAll();
}

// Takes no lock itself: setSymbolTable and clear call it with m_mutex held. Readers out on loan
// are not in m_readers and stay open.
void IonReaderPool::closeAll()
{
    for (ION_READER *reader : m_readers) ion_reader_close(reader);
    m_readers.clear();
}

// Binary readers are left as they are. For text, a table given by the caller wins over the pool's;
// the pool's is borrowed when locked and otherwise handed over with the set call.
iERR IonReaderPool::applyTable(ION_READER *reader, ION_SYMBOL_TABLE *borrowed)
{
    if (reader->type != ion_type_text_reader) return IERR_OK;
    if (borrowed) return ion_reader_borrow_symbol_table(reader, borrowed);
    if (!m_symbolTable) return IERR_OK;
    BOOL locked = FALSE;
    if (ion_symbol_table_is_locked(m_symbolTable, &locked) == IERR_OK && locked)
        return ion_reader_borrow_symbol_table(reader, m_symbolTable);
    return ion_reader_set_symbol_table(reader, m_symbolTable);
}

int IonReaderPool::acquire(ION_READER **out, void *handlerState, ION_STREAM_HANDLER handler)
{
    return acquire(out, handlerState, handler, nullptr);
}

// Returns 0 with the reader in *out, or 1 with *out untouched and the reader closed.
int IonReaderPool::acquire(ION_READER **out, void *handlerState, ION_STREAM_HANDLER handler,
                           ION_SYMBOL_TABLE *borrowed)
{
    if (!out || !handler) return 1;
    ScopedMutexLock lock(&m_mutex);
    ION_READER *reader = nullptr;
    iERR err;
    if (!m_readers.empty()) {
        reader = m_readers.back();
        m_readers.pop_back();
        err = ion_reader_reset_stream_handler(reader, handlerState, handler);
        if (err == IERR_INVALID_STATE) {
            // On false the reader has already been closed, so this returns at once instead of
            // reaching the close further down.
            if (!reopenOnStream(reader, handlerState, m_options)) return 1;
            err = IERR_OK;
        }
    } else {
        ION_READER_OPTIONS options = m_options;
        err = ion_reader_open_stream(&reader, handlerState, handler, &options);
    }
    if (err == IERR_OK) err = applyTable(reader, borrowed);
    if (err != IERR_OK) {
        if (reader) ion_reader_close(reader);
        return 1;
    }
    *out = reader;
    return 0;
}

int IonReaderPool::release(ION_READER *reader)
{
    if (!reader) return 1;
    ScopedMutexLock lock(&m_mutex);
    ION_SYMBOL_TABLE *system = nullptr;
    // A parked reader borrows the system table, so that it does not go on pointing at a caller's
    // table that may be gone before the next acquire.
    if (m_readers.size() < m_limit && ion_symbol_table_get_system_table(&system, ION_SYSTEM_VERSION) == IERR_OK &&
        ion_reader_borrow_symbol_table(reader, system) == IERR_OK) {
        try {
            m_readers.push_back(reader);
            return 0;
        } catch (const std::bad_alloc &) {
        }
    }
    // Reached when the pool is full, the table swap failed or the vector could not grow. The
    // caller has given the reader up in each case, so the result is still 0.
    ion_reader_close(reader);
    return 0;
}

int IonReaderPool::setSymbolTable(ION_SYMBOL_TABLE *symbolTable)
{
    if (!symbolTable) return 1;
    ScopedMutexLock lock(&m_mutex);
    if (symbolTable == m_symbolTable) return 0;
    bool replace = m_symbolTable == nullptr;
    if (!replace) {
        int32_t newVersion = 0, oldVersion = 0;
        SID newMax = 0, oldMax = 0;
        ion_symbol_table_get_version(symbolTable, &newVersion);
        ion_symbol_table_get_version(m_symbolTable, &oldVersion);
        ion_symbol_table_get_max_sid(symbolTable, &newMax);
        ion_symbol_table_get_max_sid(m_symbolTable, &oldMax);
        // With equal versions, only a table that has grown replaces the old one: a maximum id of
        // 900 replaces 850, but 850 does not replace 900. A different version replaces it whatever
        // its size.
        replace = newVersion != oldVersion || newMax > oldMax;
    }
    if (replace) {
        m_symbolTable = symbolTable;
        closeAll();
    }
    return 0;
}

void IonReaderPool::clear()
{
    ScopedMutexLock lock(&m_mutex);
    closeAll();
}

std::size_t IonReaderPool::pooledCount()
{
    ScopedMutexLock lock(&m_mutex);
    return m_readers.size();
}

ION_SYMBOL_TABLE *IonReaderPool::getSymbolTable()
{
    // The lock covers reading the pointer, not the later use of the table.
    ScopedMutexLock lock(&m_mutex);
    return m_symbolTable;
}

}  // namespace quorsdk
