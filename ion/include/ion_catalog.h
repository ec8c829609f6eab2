/* Catalogs: the shared symbol tables that readers and writers may import. */
#ifndef ION_CATALOG_H
#define ION_CATALOG_H

#include "ion_types.h"
#include "ion_errors.h"
#include "ion_string.h"
#include "ion_symbol_table.h"

ION_BEGIN_DECLS

/* A new, empty catalog in owner, or its own owner when null. */
ION_API iERR ion_catalog_open(ION_CATALOG **p_catalog, hOWNER owner);
ION_API iERR ion_catalog_open_standalone(ION_CATALOG **p_catalog);
ION_API iERR ion_catalog_get_symbol_table_count(ION_CATALOG *catalog, int32_t *p_count);
/* Adds a shared table, copying it into the catalog's owner when it lives elsewhere;
   a name and version already present is left as it is. */
ION_API iERR ion_catalog_add_symbol_table(ION_CATALOG *catalog, ION_SYMBOL_TABLE *table);
/* The table with exactly this name and version, or null. */
ION_API iERR ion_catalog_find_symbol_table(ION_CATALOG *catalog, ION_STRING *name,
                                           int32_t version, ION_SYMBOL_TABLE **p_table);
/* The best table for the name and version (an exact version wins; version 0 or less:
   the highest), or null. */
ION_API iERR ion_catalog_find_best_match(ION_CATALOG *catalog, ION_STRING *name,
                                         int32_t version, ION_SYMBOL_TABLE **p_table);
/* Removes the table's entry (or its copy's); the memory stays with its owner. */
ION_API iERR ion_catalog_release_symbol_table(ION_CATALOG *catalog, ION_SYMBOL_TABLE *table);
/* Frees the catalog, and the tables in its owner, when it owns itself. */
ION_API iERR ion_catalog_close(ION_CATALOG *catalog);

ION_END_DECLS

#endif
