// Writing a symbol table as an annotated struct through a writer.
#include "ion_errors_internal.h"
#include "ion_symbol_table_impl.h"
#include "ion_writer.h"

namespace {

// Writes a symbol table to a writer as one annotated struct. ion_symbol_table_write chooses the
// annotation, opens the struct and lets the helpers add the fields, each as a field id followed at
// once by its value. Empty names, non-positive versions and empty lists are left out instead of
// being written as blanks.
iERR write_string_field(ION_WRITER *writer, SID field, ION_STRING *text)
{
    ION_CHECK(ion_writer_write_field_sid(writer, field));
    return ion_writer_write_string(writer, text);
}

iERR write_int_field(ION_WRITER *writer, SID field, int32_t value)
{
    ION_CHECK(ion_writer_write_field_sid(writer, field));
    return ion_writer_write_int(writer, value);
}

bool has_text(const ION_STRING *s)
{
    return s->value && s->length > 0;
}

// Emits one struct per import in list order, even if it ends up with no fields, so the positions
// of the imports are kept. Version and max_id are left out unless positive, which matches
// read_import, where a zero is an error.
iERR write_imports(ION_SYMBOL_TABLE *table, ION_WRITER *writer)
{
    ION_CHECK(ion_writer_write_field_sid(writer, ION_SYS_SID_IMPORTS));
    ION_CHECK(ion_writer_start_container(writer, tid_LIST));
    ION_COLLECTION_FOR_EACH(&table->import_list, node) {
        auto *imp = (ION_SYMBOL_TABLE_IMPORT *)ION_COLLECTION_NODE_DATA(node);
        ION_CHECK(ion_writer_start_container(writer, tid_STRUCT));
        if (has_text(&imp->name)) ION_CHECK(write_string_field(writer, ION_SYS_SID_NAME, &imp->name));
        if (imp->version > 0) ION_CHECK(write_int_field(writer, ION_SYS_SID_VERSION, imp->version));
        if (imp->max_id > 0) ION_CHECK(write_int_field(writer, ION_SYS_SID_MAX_ID, imp->max_id));
        ION_CHECK(ion_writer_finish_container(writer));
    }
    return ion_writer_finish_container(writer);
}

iERR write_own_symbols(ION_SYMBOL_TABLE *table, ION_WRITER *writer)
{
    bool started = false;
    ION_COLLECTION_FOR_EACH(&table->symbols, node) {
        auto *sym = (ION_SYMBOL *)ION_COLLECTION_NODE_DATA(node);
        // The collection can also hold symbols that belong to another table; only those owned by
        // this one are written.
        if (sym->owning_table != table) continue;
        // The field is opened at the first owned symbol, so a table without its own symbols gets
        // no symbols field at all.
        if (!started) {
            ION_CHECK(ion_writer_write_field_sid(writer, ION_SYS_SID_SYMBOLS));
            ION_CHECK(ion_writer_start_container(writer, tid_LIST));
            started = true;
        }
        ION_CHECK(ion_writer_write_string(writer, &sym->value));
    }
    if (started) ION_CHECK(ion_writer_finish_container(writer));
    return IERR_OK;
}

}  // namespace

iERR ion_symbol_table_write(ION_SYMBOL_TABLE *table, ION_WRITER *writer)
{
    if (!writer) return ion_fail(IERR_NO_HANDLE);
    if (!table) return ion_fail(IERR_INVALID_ARG);
    ION_SYMBOL_TABLE_TYPE type = ion_symbol_table_classify(table);
    SID annotation = type == ist_LOCAL ? ION_SYS_SID_SYMBOL_TABLE : ION_SYS_SID_SHARED_SYMBOL_TABLE;
    // The annotation applies to the next value, so it has to be added before the struct is
    // started.
    ION_CHECK(ion_writer_add_annotation_sid(writer, annotation));
    ION_CHECK(ion_writer_start_container(writer, tid_STRUCT));
    if (has_text(&table->name)) ION_CHECK(write_string_field(writer, ION_SYS_SID_NAME, &table->name));
    if (table->version > 0) ION_CHECK(write_int_field(writer, ION_SYS_SID_VERSION, table->version));
    if (table->max_id > 0 && type != ist_SHARED)
        ION_CHECK(write_int_field(writer, ION_SYS_SID_MAX_ID, table->max_id));
    if (table->import_list._count > 0) ION_CHECK(write_imports(table, writer));
    ION_CHECK(write_own_symbols(table, writer));
    return ion_writer_finish_container(writer);
}
