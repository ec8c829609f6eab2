// A small pool of open Ion readers that a book storage re-targets from object to object,
// and the SDK's default reader options.
#ifndef QUORSDK_IONREADERPOOL_H
#define QUORSDK_IONREADERPOOL_H

#include <cstdint>

#include "Mutex.h"
#include "SDKExport.h"
#include "SDKMemory.h"
#include "ion_reader.h"
#include "ion_stream.h"

namespace quorsdk {

// The options the SDK opens its readers with.
QUORSDK_API ION_READER_OPTIONS defaultIonReaderOptions();

class QUORSDK_API IonReaderPool {
public:
    QUORSDK_DECLARE_ALLOCATION
    // The symbol table is not owned; text readers get it when opened.
    IonReaderPool(uint16_t limit, ION_SYMBOL_TABLE *symbolTable, const ION_READER_OPTIONS &options);
    ~IonReaderPool();
    IonReaderPool(const IonReaderPool &) = delete;
    IonReaderPool &operator=(const IonReaderPool &) = delete;

    // A reader on the handler's data: the most recently returned one re-targeted, or a new
    // one. 0 with the reader (the caller's until released); 1 on any failure. A text
    // reader borrows the pool's table when it is locked and gets a copy otherwise.
    int acquire(ION_READER **out, void *handlerState, ION_STREAM_HANDLER handler);
    // The same, the reader borrowing the given locked table (which the caller keeps alive
    // until it releases the reader) instead of the pool's.
    int acquire(ION_READER **out, void *handlerState, ION_STREAM_HANDLER handler, ION_SYMBOL_TABLE *borrowed);
    // Keeps the reader while the pool is below its limit, else closes it. 1 for null. A kept
    // reader lets go of its table, so the table may go before the reader is used again.
    int release(ION_READER *reader);
    // A table of another version or with more symbols replaces the current one and closes
    // the pooled readers; otherwise nothing changes. 1 for null.
    int setSymbolTable(ION_SYMBOL_TABLE *symbolTable);
    // Closes every pooled reader.
    void clear();

    // Readers waiting in the pool.
    std::size_t pooledCount();
    ION_SYMBOL_TABLE *getSymbolTable();
    uint16_t getLimit() const { return m_limit; }

private:
    void closeAll();
    // Gives a text reader its table: the borrowed one, else the pool's.
    iERR applyTable(ION_READER *reader, ION_SYMBOL_TABLE *borrowed);

    ION_SYMBOL_TABLE *m_symbolTable;
    ION_READER_OPTIONS m_options;
    Vector<ION_READER *> m_readers;
    Mutex m_mutex;
    uint16_t m_limit;
};

}  // namespace quorsdk

#endif
