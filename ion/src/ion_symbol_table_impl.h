// Symbol table record and the operations readers, writers and catalogs build on.
#ifndef ION_SYMBOL_TABLE_IMPL_H
#define ION_SYMBOL_TABLE_IMPL_H

#include "ion_collection_impl.h"
#include "ion_symbol_table.h"

struct _ion_symbol_table {
    hOWNER owner;                  // the table owns itself when this is its own address
    ION_CATALOG *catalog;          // the catalog holding the table, or null
    BOOL is_locked;
    BOOL has_local_symbols;        // the table defines symbols of its own
    ION_STRING name;
    int32_t version;
    SID max_id;
    ION_COLLECTION import_list;    // ION_SYMBOL_TABLE_IMPORT, in import order
    ION_COLLECTION symbols;        // ION_SYMBOL, in definition order
    ION_SYMBOL_TABLE *system_symbol_table;
    SID by_id_max;                 // highest index of by_id; 0 until the lookup is built
    ION_SYMBOL **by_id;            // null until the lookup is built
    ION_INDEX by_name;             // keyed by ION_SYMBOL, hashing the text
    int32_t sparse_count;          // symbols whose id lies beyond by_id (looked up linearly)
};

ION_BEGIN_DECLS

// A new empty table; with a system table it records it and imports its symbols.
iERR ion_symbol_table_open(ION_SYMBOL_TABLE **p_table, hOWNER owner, ION_SYMBOL_TABLE *system);
// Defines text with the id: 0 when it already has that id, 30 when it has another.
// p_sym (optional) receives the record.
iERR ion_symbol_table_define_symbol(ION_SYMBOL_TABLE *table, ION_STRING *text, SID sid,
                                    ION_SYMBOL_TABLE *owning_table, ION_SYMBOL **p_sym);
// Appends a record without looking the text up (sid 0: no id yet; a loader numbers it later).
// Checks UTF-8 (15), raises max_id, enters the lookup when built (41 for a repeated text).
iERR ion_symbol_table_append_symbol(ION_SYMBOL_TABLE *table, ION_STRING *text, SID sid,
                                    ION_SYMBOL_TABLE *owning_table, ION_SYMBOL **p_sym);
// Appends an import record; the name is copied into the table's owner.
iERR ion_symbol_table_append_import(ION_SYMBOL_TABLE *table, ION_STRING *name, int32_t version,
                                    int32_t max_id);
// Imports the shared table's symbols, numbering on from the symbols already held.
iERR ion_symbol_table_import_symbols(ION_SYMBOL_TABLE *table, ION_SYMBOL_TABLE *shared);
// Record and id of a text ("$<digits>" gives that id); 0 and null when unknown.
iERR ion_symbol_table_find_symbol_by_name(ION_SYMBOL_TABLE *table, ION_STRING *name,
                                          SID *p_sid, ION_SYMBOL **p_sym);
// Record and id of exactly this text ("$<digits>" is a text like any other); 0 and null
// when the table does not hold it.
iERR ion_symbol_table_find_symbol_by_text(ION_SYMBOL_TABLE *table, ION_STRING *text, SID *p_sid,
                                          ION_SYMBOL **p_sym);
// The id that "$<digits>" names (0 for "$0"); -1 for any other text or an id beyond range.
SID ion_symbol_table_sid_of_id_text(const ION_STRING *text);
// ion_symbol_table_add_symbol that also takes the empty text (a field name '' in data).
iERR ion_symbol_table_add_text(ION_SYMBOL_TABLE *table, ION_STRING *name, SID *p_sid);
// As ion_symbol_table_add_text, but "$<digits>" is interned as a text, never taken as an id.
iERR ion_symbol_table_intern_text(ION_SYMBOL_TABLE *table, ION_STRING *name, SID *p_sid);
// As ion_symbol_table_add_symbol in one look-up, but a symbol found is not counted: only a
// symbol it adds has its add count raised.
iERR ion_symbol_table_find_or_add_symbol(ION_SYMBOL_TABLE *table, ION_STRING *name, SID *p_sid);
// Record of an id, or null.
iERR ion_symbol_table_find_symbol_by_sid(ION_SYMBOL_TABLE *table, SID sid, ION_SYMBOL **p_sym);
// Builds the by-id array and the by-name index; 41 when a text occurs twice.
iERR ion_symbol_table_build_lookup(ION_SYMBOL_TABLE *table);
// Creates the process-wide system table on the first call; later calls return it.
iERR ion_symbol_table_make_system(ION_SYMBOL_TABLE **p_table);
// As ion_symbol_table_find_by_sid, with a made-up "$<id>" text allocated in owner
// (null: the table's owner, or a process-wide store for locked tables, which are shared).
iERR ion_symbol_table_find_by_sid_in_owner(ION_SYMBOL_TABLE *table, SID sid, hOWNER owner,
                                           ION_STRING *p_name);
// Best match for the import in the catalog, its symbols imported and the import recorded.
iERR ion_symbol_table_import_from_catalog(ION_SYMBOL_TABLE *table, ION_CATALOG *catalog,
                                          ION_SYMBOL_TABLE_IMPORT *import);
ION_SYMBOL_TABLE_TYPE ion_symbol_table_classify(const ION_SYMBOL_TABLE *table);

ION_END_DECLS

#endif
