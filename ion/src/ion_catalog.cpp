// Catalogs of shared symbol tables, looked up by name and version.
#include <cstring>

#include "ion_alloc.h"
#include "ion_catalog_impl.h"
#include "ion_errors_internal.h"
#include "ion_symbol_table_impl.h"

namespace {

// Keeps pointers to shared symbol tables in a list, in the order added, next to a system table
// held in a field of its own. Adding and exact lookup both go through one search that tries the
// system table first, so an added table cannot shadow it. Best-match lookup scans the list itself
// and can settle for another version of the same name. Tables under a different owner are cloned
// on adding, so listed tables share the catalog's owner, and release has to allow for that.
bool name_is_empty(const ION_STRING *s) { return !s || !s->value || s->length <= 0; }

ION_SYMBOL_TABLE *table_at(ION_COLLECTION_NODE *node)
{
    // The node's data is itself a pointer, hence the double indirection.
    return *(ION_SYMBOL_TABLE **)ION_COLLECTION_NODE_DATA(node);
}

bool matches(const ION_SYMBOL_TABLE *t, const ION_STRING *name, int32_t version)
{
    return t->version == version && ion_string_equals(&t->name, name);
}

// The added table with this name and version, not counting the system table.
ION_COLLECTION_NODE *find_added(ION_CATALOG *catalog, const ION_STRING *name, int32_t version)
{
    ION_COLLECTION_FOR_EACH(&catalog->table_list, node) {
        if (matches(table_at(node), name, version)) return node;
    }
    return nullptr;
}

// The system table is not in the list, so it needs its own test. Null means no match.
ION_SYMBOL_TABLE *find_exact(ION_CATALOG *catalog, const ION_STRING *name, int32_t version)
{
    ION_SYMBOL_TABLE *system = catalog->system_symbol_table;
    if (system && matches(system, name, version)) return system;
    ION_COLLECTION_NODE *node = find_added(catalog, name, version);
    return node ? table_at(node) : nullptr;
}

}  // namespace

iERR ion_catalog_open(ION_CATALOG **p_catalog, hOWNER owner)
{
    if (!p_catalog) return ion_fail(IERR_INVALID_ARG);
    ION_SYMBOL_TABLE *system = nullptr;
    // Fetched before anything is allocated, so a failure here needs no cleanup.
    ION_CHECK(ion_symbol_table_get_system_table(&system, ION_SYSTEM_VERSION));
    ION_CATALOG *catalog;
    if (owner) {
        catalog = (ION_CATALOG *)ion_allocation_alloc_with_owner(owner, sizeof(ION_CATALOG));
    } else {
        // Without an owner the catalog becomes its own; closing tests for exactly this.
        catalog = (ION_CATALOG *)ion_allocation_alloc_owner(sizeof(ION_CATALOG));
        owner = catalog;
    }
    if (!catalog) return ion_fail(IERR_NO_MEMORY);
    std::memset(catalog, 0, sizeof(*catalog));
    catalog->owner = owner;
    catalog->system_symbol_table = system;
    iERR err = ion_collection_open(owner, &catalog->table_list, sizeof(ION_SYMBOL_TABLE *));
    if (err) {
        // Under a caller's owner the memory stays with that owner, so only a self-owned catalog is
        // freed.
        if (owner == catalog) ion_free_owner(catalog);
        return ion_fail(err);
    }
    *p_catalog = catalog;
    return IERR_OK;
}

iERR ion_catalog_open_standalone(ION_CATALOG **p_catalog)
{
    return ion_catalog_open(p_catalog, nullptr);
}

// The system table is not counted.
iERR ion_catalog_get_symbol_table_count(ION_CATALOG *catalog, int32_t *p_count)
{
    if (!catalog || !p_count) return ion_fail(IERR_INVALID_ARG);
    *p_count = catalog->table_list._count;
    return IERR_OK;
}

iERR ion_catalog_add_symbol_table(ION_CATALOG *catalog, ION_SYMBOL_TABLE *table)
{
    if (!catalog || !table) return ion_fail(IERR_INVALID_ARG);
    // only named (shared) tables can ever be found again
    if (ion_symbol_table_classify(table) == ist_LOCAL) return ion_fail(IERR_INVALID_ARG);
    // A duplicate name and version counts as success and the earlier table stays; contents are not
    // compared.
    if (find_exact(catalog, &table->name, table->version)) return IERR_OK;
    // From here on the variable means the clone, so the caller's own table is neither listed nor
    // given the back pointer.
    if (table->owner != catalog->owner)
        ION_CHECK(ion_symbol_table_clone(table, &table, catalog->owner));
    auto *slot = (ION_SYMBOL_TABLE **)ion_collection_append(&catalog->table_list);
    if (!slot) return ion_fail(IERR_NO_MEMORY);
    *slot = table;
    table->catalog = catalog;
    return IERR_OK;
}

// A missing table is not an error: the result is IERR_OK with a null table.
iERR ion_catalog_find_symbol_table(ION_CATALOG *catalog, ION_STRING *name, int32_t version,
                                   ION_SYMBOL_TABLE **p_table)
{
    if (!catalog || name_is_empty(name) || !p_table) return ion_fail(IERR_INVALID_ARG);
    *p_table = find_exact(catalog, name, version);
    return IERR_OK;
}

iERR ion_catalog_find_best_match(ION_CATALOG *catalog, ION_STRING *name, int32_t version,
                                 ION_SYMBOL_TABLE **p_table)
{
    if (!catalog || name_is_empty(name) || !p_table) return ion_fail(IERR_INVALID_ARG);
    ION_SYMBOL_TABLE *system = catalog->system_symbol_table;
    if (system && matches(system, name, version)) {
        *p_table = system;
        return IERR_OK;
    }
    ION_SYMBOL_TABLE *best = nullptr;
    ION_COLLECTION_FOR_EACH(&catalog->table_list, node) {
        ION_SYMBOL_TABLE *candidate = table_at(node);
        if (!ion_string_equals(&candidate->name, name)) continue;
        // An exact version wins wherever it stands in the list, so the search can stop.
        if (candidate->version == version) {
            best = candidate;
            break;
        }
        if (!best) {
            best = candidate;
        } else if (version <= 0 || candidate->version < version) {
            if (candidate->version > best->version) best = candidate;
        } else if (candidate->version <= best->version) {
            best = candidate;
        }
    }
    *p_table = best;
    return IERR_OK;
}

iERR ion_catalog_release_symbol_table(ION_CATALOG *catalog, ION_SYMBOL_TABLE *table)
{
    if (!catalog || !table) return ion_fail(IERR_INVALID_ARG);
    ION_COLLECTION_NODE *entry = nullptr;
    // A table under another owner was cloned when added, so its address is not in the list and
    // name and version must identify it. One with the same owner is matched by address.
    if (table->owner != catalog->owner) {
        entry = find_added(catalog, &table->name, table->version);
    } else {
        ION_COLLECTION_FOR_EACH(&catalog->table_list, node) {
            if (table_at(node) == table) {
                entry = node;
                break;
            }
        }
    }
    // Releasing a table that is not listed succeeds and changes nothing.
    if (!entry) return IERR_OK;
    // Read before the node goes to the free list, where a later append may reuse it.
    ION_SYMBOL_TABLE *released = table_at(entry);
    ion_collection_remove_node(&catalog->table_list, entry);
    // The table is only unlinked, not freed. A back pointer to some other catalog is left alone.
    if (released->catalog == catalog) released->catalog = nullptr;
    return IERR_OK;
}

// With an outside owner this frees nothing; the catalog lives until that owner is freed.
iERR ion_catalog_close(ION_CATALOG *catalog)
{
    if (!catalog) return ion_fail(IERR_INVALID_ARG);
    if (catalog->owner == catalog) ion_free_owner(catalog);
    return IERR_OK;
}
