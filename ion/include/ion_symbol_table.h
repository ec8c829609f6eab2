/* Symbol tables: the system table, shared tables and local tables with imports. */
#ifndef ION_SYMBOL_TABLE_H
#define ION_SYMBOL_TABLE_H

#include "ion_types.h"
#include "ion_errors.h"
#include "ion_string.h"

/* Kinds of table. */
typedef int ION_SYMBOL_TABLE_TYPE;
#define ist_EMPTY  ((ION_SYMBOL_TABLE_TYPE)0)
#define ist_LOCAL  ((ION_SYMBOL_TABLE_TYPE)1)
#define ist_SHARED ((ION_SYMBOL_TABLE_TYPE)2)
#define ist_SYSTEM ((ION_SYMBOL_TABLE_TYPE)3)

/* The system symbols, version 1. */
#define ION_SYSTEM_VERSION 1
#define ION_SYS_SID_ION                 1
#define ION_SYS_SID_IVM                 2
#define ION_SYS_SID_SYMBOL_TABLE        3
#define ION_SYS_SID_NAME                4
#define ION_SYS_SID_VERSION             5
#define ION_SYS_SID_IMPORTS             6
#define ION_SYS_SID_SYMBOLS             7
#define ION_SYS_SID_MAX_ID              8
#define ION_SYS_SID_SHARED_SYMBOL_TABLE 9
#define ION_SYS_SYMBOL_MAX_ID           9

#define ION_SYS_STR_ION                 "$ion"
#define ION_SYS_STR_IVM                 "$ion_1_0"
#define ION_SYS_STR_SYMBOL_TABLE        "$ion_symbol_table"
#define ION_SYS_STR_NAME                "name"
#define ION_SYS_STR_VERSION             "version"
#define ION_SYS_STR_IMPORTS             "imports"
#define ION_SYS_STR_SYMBOLS             "symbols"
#define ION_SYS_STR_MAX_ID              "max_id"
#define ION_SYS_STR_SHARED_SYMBOL_TABLE "$ion_shared_symbol_table"

/* One symbol of a table. */
typedef struct _ion_symbol {
    SID sid;
    ION_STRING value;                /* the text, in the table's owner */
    ION_SYMBOL_TABLE *owning_table;  /* the table the symbol comes from (compared, never followed) */
    int32_t add_count;               /* how often ion_symbol_table_add_symbol asked for it */
} ION_SYMBOL;

/* One import of a local table. */
typedef struct _ion_symbol_table_import {
    ION_STRING name;
    int32_t version;
    int32_t max_id;
} ION_SYMBOL_TABLE_IMPORT;

ION_BEGIN_DECLS

/* A new local table holding the nine system symbols; in owner, or its own owner when null. */
ION_API iERR ion_symbol_table_open_local(ION_SYMBOL_TABLE **p_table, hOWNER owner);
/* The process-wide system table (created once); 37 for a version other than 1. */
ION_API iERR ion_symbol_table_get_system_table(ION_SYMBOL_TABLE **p_table, int32_t version);
/* A copy in owner (its own owner when null): unlocked, without lookup structures. */
ION_API iERR ion_symbol_table_clone(ION_SYMBOL_TABLE *original, ION_SYMBOL_TABLE **p_clone,
                                    hOWNER owner);
/* A copy in the original's owner. */
ION_API iERR ion_symbol_table_clone_in_place(ION_SYMBOL_TABLE *original,
                                             ION_SYMBOL_TABLE **p_clone);
/* Reads a table from the struct the reader is on, annotated "$ion_symbol_table" (local,
   imports resolved in the reader's catalog) or "$ion_shared_symbol_table" (shared);
   in owner, or its own owner when null. */
ION_API iERR ion_symbol_table_load(ION_READER *reader, hOWNER owner, ION_SYMBOL_TABLE **p_table);
/* Removes the table from its catalog and frees it when it owns itself. */
ION_API iERR ion_symbol_table_close(ION_SYMBOL_TABLE *table);
ION_API iERR ion_symbol_table_lock(ION_SYMBOL_TABLE *table);

ION_API iERR ion_symbol_table_is_locked(ION_SYMBOL_TABLE *table, BOOL *p_is_locked);
ION_API iERR ion_symbol_table_get_type(ION_SYMBOL_TABLE *table, ION_SYMBOL_TABLE_TYPE *p_type);
/* The name's bytes stay with the table. */
ION_API iERR ion_symbol_table_get_name(ION_SYMBOL_TABLE *table, ION_STRING *p_name);
ION_API iERR ion_symbol_table_get_version(ION_SYMBOL_TABLE *table, int32_t *p_version);
/* The table's own collection of ION_SYMBOL_TABLE_IMPORT records. */
ION_API iERR ion_symbol_table_get_imports(ION_SYMBOL_TABLE *table, ION_COLLECTION **p_imports);
/* The highest id, or the system table's when the table's own is 0 or less. */
ION_API iERR ion_symbol_table_get_max_sid(ION_SYMBOL_TABLE *table, SID *p_max_id);

ION_API iERR ion_symbol_table_set_name(ION_SYMBOL_TABLE *table, ION_STRING *name);
ION_API iERR ion_symbol_table_set_version(ION_SYMBOL_TABLE *table, int32_t version);
ION_API iERR ion_symbol_table_set_max_sid(ION_SYMBOL_TABLE *table, SID max_id);

/* Records an import of the shared table and imports its symbols. */
ION_API iERR ion_symbol_table_add_import(ION_SYMBOL_TABLE *table, ION_SYMBOL_TABLE *shared);
/* Imports the best match for the record from the table's catalog, recording it as an import. */
ION_API iERR ion_symbol_table_add_import_from_catalog(ION_SYMBOL_TABLE *table,
                                                      ION_SYMBOL_TABLE_IMPORT *import);

/* The id of a text, 0 when unknown; "$<digits>" names that id. */
ION_API iERR ion_symbol_table_find_by_name(ION_SYMBOL_TABLE *table, ION_STRING *name, SID *p_sid);
/* The text of an id; an id without a symbol gets the text "$<id>". Id 0 leaves *p_name alone. */
ION_API iERR ion_symbol_table_find_by_sid(ION_SYMBOL_TABLE *table, SID sid, ION_STRING *p_name);
/* The record of an id (0 to max id), or null. */
ION_API iERR ion_symbol_table_get_symbol(ION_SYMBOL_TABLE *table, SID sid, ION_SYMBOL **p_sym);
/* As get_symbol, but null unless the table itself owns the symbol. */
ION_API iERR ion_symbol_table_get_local_symbol(ION_SYMBOL_TABLE *table, SID sid,
                                               ION_SYMBOL **p_sym);
/* The id of a text, adding it when new; p_sid may be null. */
ION_API iERR ion_symbol_table_add_symbol(ION_SYMBOL_TABLE *table, ION_STRING *name, SID *p_sid);
/* Writes the table as an annotated struct through the writer's value calls. */
ION_API iERR ion_symbol_table_write(ION_SYMBOL_TABLE *table, ION_WRITER *writer);

/* 1 when the text must be written as a quoted symbol in Ion text; 0 for a missing text. */
ION_API BOOL ion_symbol_table_needs_quotes(const ION_STRING *text);
ION_API BOOL ion_symbol_table_needs_quotes_cstr(const char *text);

/* "ist_LOCAL" and so on; other values get the bad-value text. */
ION_API const char *ion_symbol_table_type_name(ION_SYMBOL_TABLE_TYPE type);

ION_END_DECLS

#endif
