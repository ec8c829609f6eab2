// Catalog record.
#ifndef ION_CATALOG_IMPL_H
#define ION_CATALOG_IMPL_H

#include "ion_catalog.h"
#include "ion_collection_impl.h"

struct _ion_catalog {
    hOWNER owner;                            // the catalog owns itself when this is its own address
    ION_SYMBOL_TABLE *system_symbol_table;   // the system table, version 1
    ION_COLLECTION table_list;               // ION_SYMBOL_TABLE *, in the order added
};

#endif
