// Reading a symbol table from the annotated struct a reader is on.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ion_alloc.h"
#include "ion_catalog.h"
#include "ion_errors_internal.h"
#include "ion_reader.h"
#include "ion_symbol_table_impl.h"

namespace {

// Turns the annotated struct a reader is positioned on into an in-memory symbol table.
// ion_symbol_table_load picks local or shared from the annotation, read_fields and its helpers
// gather the content into a Loaded, and build then fills the table from it once the reader has
// stepped out. Splitting the work this way lets imports follow symbols in the struct, because
// build applies imports before it numbers symbols. A failing call ends the load with its error
// code, and the caller's p_table is set only on success.
struct Import {
    std::string name;
    int32_t version = 0;
    int32_t max_id = 0;
};

// Holds its own copies of all text, so nothing here depends on the reader's position. The
// ION_STRINGs that build makes point into these strings, so the record has to stay alive and
// unchanged until build returns.
struct Loaded {
    bool shared = false;
    bool have_name = false;   // the first string name field was seen
    std::string name;
    int32_t version = 0;
    bool have_max_id = false;
    int32_t max_id = 0;
    std::vector<Import> imports;
    std::vector<std::pair<std::string, SID>> symbols;   // id 0: numbered after max_id
};

// Borrows the characters of s without copying; the result is valid only while s lives and is not
// modified.
ION_STRING text_of(const std::string &s)
{
    ION_STRING str;
    str.value = (BYTE *)s.data();
    str.length = (int32_t)s.size();
    return str;
}

iERR has_annotation(ION_READER *reader, const char *text, BOOL *p_found)
{
    ION_STRING str;
    str.value = (BYTE *)text;
    str.length = (int32_t)std::strlen(text);
    return ion_reader_has_annotation(reader, &str, p_found);
}

iERR read_text(ION_READER *reader, std::string *out)
{
    ION_STRING str = ION_STRING_INIT;
    ION_CHECK(ion_reader_read_string(reader, &str));
    // Uses the reported length rather than a NUL, so text with embedded NULs is kept whole; a null
    // pointer becomes the empty string.
    out->assign(str.value ? (const char *)str.value : "", str.value ? (size_t)str.length : 0);
    return IERR_OK;
}

// The next value of the container that is not a null; tid_EOF at its end.
iERR next_non_null(ION_READER *reader, ION_TYPE *p_type)
{
    for (;;) {
        ION_CHECK(ion_reader_next(reader, p_type));
        if (*p_type == tid_EOF) return IERR_OK;
        BOOL is_null = FALSE;
        ION_CHECK(ion_reader_is_null(reader, &is_null));
        if (!is_null) return IERR_OK;
    }
}

iERR read_import(ION_READER *reader, Import *imp)
{
    // A second usable name, version or max_id in one import makes the whole table invalid. Nulls
    // and values of another type are skipped before these flags are set, so they do not count as
    // duplicates.
    bool seen_name = false, seen_version = false, seen_max_id = false;
    ION_CHECK(ion_reader_step_in(reader));
    for (;;) {
        ION_TYPE type = tid_none;
        ION_CHECK(next_non_null(reader, &type));
        if (type == tid_EOF) break;
        SID fid = 0;
        ION_CHECK(ion_reader_get_field_sid(reader, &fid));
        if (fid == ION_SYS_SID_NAME && type == tid_STRING) {
            if (seen_name) return ion_fail(IERR_INVALID_SYMBOL_TABLE);
            seen_name = true;
            ION_CHECK(read_text(reader, &imp->name));
        } else if ((fid == ION_SYS_SID_VERSION || fid == ION_SYS_SID_MAX_ID) && type == tid_INT) {
            bool &seen = fid == ION_SYS_SID_VERSION ? seen_version : seen_max_id;
            if (seen) return ion_fail(IERR_INVALID_SYMBOL_TABLE);
            seen = true;
            int32_t v = 0;
            ION_CHECK(ion_reader_read_int32(reader, &v));
            // Because zero and negative numbers are refused here, a 0 left in version or max_id
            // means the import did not give that field.
            if (v <= 0) return ion_fail(IERR_INVALID_SYMBOL_TABLE);
            (fid == ION_SYS_SID_VERSION ? imp->version : imp->max_id) = v;
        }
    }
    return ion_reader_step_out(reader);
}

iERR read_imports(ION_READER *reader, Loaded *t)
{
    ION_CHECK(ion_reader_step_in(reader));
    for (;;) {
        ION_TYPE type = tid_none;
        ION_CHECK(next_non_null(reader, &type));
        if (type == tid_EOF) break;
        if (type != tid_STRUCT) continue;
        Import imp;
        ION_CHECK(read_import(reader, &imp));
        t->imports.push_back(std::move(imp));
    }
    return ion_reader_step_out(reader);
}

// Takes both forms of the symbols field: a list of texts, or a struct whose field ids are the
// symbol ids. Entries that are null or not strings are dropped and take up no id.
iERR read_symbols(ION_READER *reader, ION_TYPE container, Loaded *t)
{
    ION_CHECK(ion_reader_step_in(reader));
    for (;;) {
        ION_TYPE type = tid_none;
        ION_CHECK(next_non_null(reader, &type));
        if (type == tid_EOF) break;
        if (type != tid_STRING) continue;
        SID sid = 0;
        // In a list sid stays 0, which tells build to choose the id. In a struct, a field id that
        // is not positive is stored as 0 and handled the same way.
        if (container == tid_STRUCT) ION_CHECK(ion_reader_get_field_sid(reader, &sid));
        std::string text;
        ION_CHECK(read_text(reader, &text));
        t->symbols.emplace_back(std::move(text), sid > 0 ? sid : 0);
    }
    return ion_reader_step_out(reader);
}

iERR read_fields(ION_READER *reader, Loaded *t)
{
    for (;;) {
        ION_TYPE type = tid_none;
        ION_CHECK(next_non_null(reader, &type));
        if (type == tid_EOF) return IERR_OK;
        SID fid = 0;
        ION_CHECK(ion_reader_get_field_sid(reader, &fid));
        switch (fid) {
        case ION_SYS_SID_NAME:
            // Name, version and max_id are read only for a shared table; in a local one they are
            // passed over like unknown fields.
            if (t->shared && type == tid_STRING && !t->have_name) {
                t->have_name = true;
                ION_CHECK(read_text(reader, &t->name));
            }
            break;
        case ION_SYS_SID_VERSION:
            if (t->shared && type == tid_INT) ION_CHECK(ion_reader_read_int32(reader, &t->version));
            break;
        case ION_SYS_SID_IMPORTS:
            if (type == tid_LIST) ION_CHECK(read_imports(reader, t));
            break;
        case ION_SYS_SID_SYMBOLS:
            if (type == tid_STRUCT || type == tid_LIST) ION_CHECK(read_symbols(reader, type, t));
            break;
        case ION_SYS_SID_MAX_ID:
            if (t->shared && type == tid_INT && !t->have_max_id) {
                t->have_max_id = true;
                ION_CHECK(ion_reader_read_int32(reader, &t->max_id));
                if (t->max_id <= 0) return ion_fail(IERR_INVALID_SYMBOL_TABLE);
            }
            break;
        default:
            break;
        }
    }
}

iERR build(ION_READER *reader, const Loaded &loaded, ION_SYMBOL_TABLE *table)
{
    if (!loaded.shared) {
        ION_CATALOG *catalog = nullptr;
        ION_CHECK(ion_reader_get_catalog(reader, &catalog));
        for (const Import &imp : loaded.imports) {
            if (imp.name.empty()) continue;   // nothing to look up
            ION_SYMBOL_TABLE_IMPORT record;
            record.name = text_of(imp.name);
            record.version = imp.version;
            record.max_id = imp.max_id;
            ION_CHECK(ion_symbol_table_import_from_catalog(table, catalog, &record));
        }
    } else {
        for (const Import &imp : loaded.imports) {
            ION_STRING name = text_of(imp.name);
            ION_CHECK(ion_symbol_table_append_import(table, imp.name.empty() ? nullptr : &name, imp.version,
                                                     imp.max_id));
        }
    }
    for (const auto &sym : loaded.symbols) {
        // Imports are already in place, so table->max_id covers their ids. With max_id at 14, a
        // symbol stored with id 0 gets 15, while one stored with id 40 keeps 40.
        int64_t sid = sym.second > 0 ? sym.second : (int64_t)table->max_id + 1;
        // The sum is done in 64 bits so that a max_id of 2147483647 gives 2147483648 and is caught
        // here instead of wrapping.
        if (sid > INT32_MAX) return ion_fail(IERR_NUMERIC_OVERFLOW);
        ION_STRING text = text_of(sym.first);
        ION_CHECK(ion_symbol_table_append_symbol(table, &text, (SID)sid, table, nullptr));
    }
    if (loaded.shared) {
        table->version = loaded.version > 0 ? loaded.version : 1;
        // Lowering max_id has to wait until the symbols are in, since the numbering above counts
        // on from it.
        if (loaded.have_max_id && loaded.max_id < table->max_id) table->max_id = loaded.max_id;
        if (!loaded.name.empty()) {
            ION_STRING name = text_of(loaded.name);
            ION_CHECK(ion_symbol_table_set_name(table, &name));
        }
    }
    // Comes last so that the lookup is built from the final set of symbols and the final max_id.
    return ion_symbol_table_build_lookup(table);
}

}  // namespace

iERR ion_symbol_table_load(ION_READER *reader, hOWNER owner, ION_SYMBOL_TABLE **p_table)
{
    if (!reader || !p_table) return ion_fail(IERR_INVALID_ARG);
    Loaded loaded;
    BOOL found = FALSE;
    // The shared annotation is tested first, so a struct carrying both annotations loads as
    // shared.
    ION_CHECK(has_annotation(reader, ION_SYS_STR_SHARED_SYMBOL_TABLE, &found));
    if (found) {
        loaded.shared = true;
    } else {
        ION_CHECK(has_annotation(reader, ION_SYS_STR_SYMBOL_TABLE, &found));
        if (!found) return ion_fail(IERR_NOT_A_SYMBOL_TABLE);
    }

    ION_CHECK(ion_reader_step_in(reader));
    iERR err = read_fields(reader, &loaded);
    if (err) {
        // Steps out so the reader is not left inside the struct; the result is ignored to keep the
        // first error for the caller.
        ion_reader_step_out(reader);
        return ion_fail(err);
    }
    ION_CHECK(ion_reader_step_out(reader));

    ION_SYMBOL_TABLE *system = nullptr;
    ION_CHECK(ion_symbol_table_get_system_table(&system, ION_SYSTEM_VERSION));
    ION_SYMBOL_TABLE *table = nullptr;
    ION_CHECK(ion_symbol_table_open(&table, owner, loaded.shared ? nullptr : system));
    // Set for both kinds, since a shared table is opened with no system table to start from.
    table->system_symbol_table = system;
    err = build(reader, loaded, table);
    if (err) {
        // Only a table that is its own owner is released here. One opened under another owner
        // shares that owner's memory, which is not this function's to free.
        if (table->owner == table) ion_free_owner(table);
        return ion_fail(err);
    }
    *p_table = table;
    return IERR_OK;
}
