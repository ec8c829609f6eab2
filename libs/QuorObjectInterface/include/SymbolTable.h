// SDK symbol tables: the process-wide master table holding the Ulx vocabulary (the shared
// Ion table "Quor_symbols" version 10), per-book versioned tables that read a book's own
// symbol table and translate its ids, and the process-wide start and end.
#ifndef QUORSDK_SYMBOLTABLE_H
#define QUORSDK_SYMBOLTABLE_H

#include <atomic>
#include <cstdint>
#include <mutex>

#include <boost/thread/shared_mutex.hpp>

#include "Mutex.h"
#include "SDKExport.h"
#include "SDKMemory.h"
#include "SharedPtr.h"
#include "UlxSymbols.h"
#include "UlxVocabulary.h"
#include "ion_string.h"
#include "ion_types.h"

namespace quorsdk {

class __ISimpleIStream;
class StringTable;

// The text of an id in an Ion symbol table (not terminated; valid as long as the table);
// false for a null table or out, ids out of the table's range and ids without text.
QUORSDK_API bool ionSymbolText(ION_SYMBOL_TABLE *table, SymbolID id, ION_STRING *out);

// A lazily created Ion memory owner; freed with the holder.
class QUORSDK_API IonOwnerHolder {
public:
    QUORSDK_DECLARE_ALLOCATION
    IonOwnerHolder();
    ~IonOwnerHolder();
    IonOwnerHolder(const IonOwnerHolder &) = delete;
    IonOwnerHolder &operator=(const IonOwnerHolder &) = delete;

    // The owner, created on first use; null when it cannot be created.
    hOWNER getOwner();

private:
    std::atomic<hOWNER> m_owner;
    Mutex m_mutex;
};

// A locked Ion table that readers share (null for none).
typedef SharedPtr<ION_SYMBOL_TABLE> ReadSymbolTable;

class QUORSDK_API ISymbolTable {
public:
    QUORSDK_DECLARE_ALLOCATION
    virtual ~ISymbolTable();

    // The wrapped Ion table (may be null).
    virtual ION_SYMBOL_TABLE *getIonSymbolTable() = 0;
    // A locked copy of the table for Ion readers to borrow, shared by every reader on any
    // thread; the holders keep it alive. With aByText (Ion text, whose symbols are looked up
    // by their text) it holds every symbol of the table; otherwise at least every symbol the
    // table had when it was last handed out raw (getIonSymbolTable), since only a writer
    // holding it puts ids into data. Null when there is no table or no memory for the copy.
    virtual ReadSymbolTable getReadTable(bool aByText);
    // The id of the name, 0 when unknown. A length of 0 or less: a terminated name.
    virtual SymbolID findSymbol(const char *name, int32_t length) = 0;
    // The id of the name, adding it when unknown; 0 on failure.
    virtual SymbolID addSymbol(const char *name, int32_t length) = 0;
    // The name's bytes (not terminated; valid as long as the table), null when unknown.
    virtual const char *getSymbolName(SymbolID id, int32_t *length) = 0;
    // The SDK's id for an id as stored in the book.
    virtual SymbolID mapSymbolID(SymbolID id) = 0;
    // Prints the symbols above the vocabulary to standard output, one "id:    name" a line.
    virtual void dumpLocalSymbols() = 0;
};

class QUORSDK_API MasterSymbolTable : public ISymbolTable {
public:
    // With system symbols the table starts with the nine Ion system symbols, else empty.
    MasterSymbolTable(IonOwnerHolder *holder, bool withSystemSymbols);
    ~MasterSymbolTable() override;
    MasterSymbolTable(const MasterSymbolTable &) = delete;
    MasterSymbolTable &operator=(const MasterSymbolTable &) = delete;

    ION_SYMBOL_TABLE *getIonSymbolTable() override;
    ReadSymbolTable getReadTable(bool aByText) override;
    SymbolID findSymbol(const char *name, int32_t length) override;
    SymbolID addSymbol(const char *name, int32_t length) override;
    const char *getSymbolName(SymbolID id, int32_t *length) override;
    SymbolID mapSymbolID(SymbolID id) override;
    void dumpLocalSymbols() override;

protected:
    ION_SYMBOL_TABLE *m_table;
    hOWNER m_owner;
    // Every use holds it alone: a plain mutex.
    std::mutex m_lock;

private:
    // Times the raw table was handed out.
    std::atomic<uint64_t> m_handedOut{0};
    // The last copy made for readers and what the table was when it was made.
    ReadSymbolTable m_readTable;
    ION_SYMBOL_TABLE *m_readSource = nullptr;
    uint64_t m_readHandedOut = 0;
    SID m_readMaxId = -1;
    int32_t m_readCount = -1;
};

class QUORSDK_API VersionedSymbolTable : public MasterSymbolTable {
public:
    explicit VersionedSymbolTable(IonOwnerHolder *holder);
    ~VersionedSymbolTable() override;

    SymbolID mapSymbolID(SymbolID id) override;

    // Imports the master's symbols into this (empty) table.
    void importSharedTable(MasterSymbolTable *master);
    // Replaces this table by the book's own symbol table read (as binary Ion) from the
    // stream: 0; 22 when the catalog or reader cannot be set up or closed; 23 when the table
    // cannot be read or copied (the table is then unchanged).
    int importSymbols(const SharedPtr<__ISimpleIStream> &stream);

    int32_t sharedVersion() const { return m_sharedVersion; }
    int32_t idShift() const { return m_idShift; }
    SymbolID importMaxId() const { return m_importMaxId; }
    SymbolID tableMaxId() const { return m_tableMaxId; }

    // The translation behind mapSymbolID; 0 for ids of 0 or less and results out of range.
    static SymbolID mapStoredId(SymbolID id, int32_t idShift, SymbolID importMaxId, SymbolID tableMaxId,
                                SymbolID masterMaxId);

private:
    int32_t m_sharedVersion;
    int32_t m_idShift;
    SymbolID m_importMaxId;
    SymbolID m_tableMaxId;
};

// The process-wide symbol state: master table, global string table, inheritance flags.
class QUORSDK_API SymbolTable {
public:
    // Builds the state; once per SDK start, under the SDK's start-up mutex.
    static void initialize();
    // Releases it; once per SDK end.
    static void terminate();
    // Builds the global default property list (the last step of initialize).
    static void buildDefaultProperties();

    static MasterSymbolTable *getMasterSymbolTable();
    static ION_SYMBOL_TABLE *getIonTable();
    static StringTable *getStringTable();
    // The master's max id: -1 before start-up, 609 after.
    static SymbolID getMasterMaxId();
    // Whether an unset property of this name comes from the parent list: true above 609,
    // false for 0 and negative ids, else the vocabulary's flag. Inline: every look-up that
    // misses a list asks it.
    static bool isInheritable(SymbolID id)
    {
        if (static_cast<uint32_t>(id) > static_cast<uint32_t>(kUlxLastVocabularyId)) return id > 0;
        const unsigned char *flags = s_inheritable.load(std::memory_order_acquire);
        return flags ? flags[id] != 0 : ulxVocabularyInheritable(id);
    }

private:
    // The vocabulary's inheritance flags by id, built at start-up; null before and after.
    static std::atomic<unsigned char *> s_inheritable;
};

}  // namespace quorsdk

#endif
