// The writer front end: options, symbol table, field name, annotations, argument checks,
// and dispatch to the text or binary back end.
#include <cstring>

#include "ion_alloc.h"
#include "ion_alloc_internal.h"
#include "ion_catalog.h"
#include "ion_errors_internal.h"
#include "ion_helpers.h"
#include "ion_stream.h"
#include "ion_symbol_table_impl.h"
#include "ion_writer_impl.h"

namespace {

// Passed as the size when an owner is allocated, and again when the annotation owner is rewound,
// so both calls agree on the same figure.
const SIZE kTempOwnerSeed = 16;

bool is_text_or_binary(const ION_WRITER *w)
{
    // ION_WRITER_KIND_BUILDING fails this test, which is how a writer that is still being opened
    // is kept away from back end calls.
    return w->kind == ION_WRITER_KIND_TEXT || w->kind == ION_WRITER_KIND_BINARY;
}

// Back end of a writer that can take values; 2 for a writer of no known kind.
iERR backend_of(ION_WRITER *w, const ION_WRITER_BACKEND **p_backend)
{
    if (!is_text_or_binary(w) || !w->backend) return ion_fail(IERR_INVALID_ARG);
    *p_backend = w->backend;
    return IERR_OK;
}

// Returns from the enclosing function on every path, so no statement placed after it runs. The
// call argument is pasted behind be_->, turning write_int64(writer, value) into a call through the
// back end's table. A null writer gives IERR_NO_HANDLE before its kind is looked at.
#define DISPATCH(w, call)                              \
    do {                                               \
        if (!(w)) return ion_fail(IERR_NO_HANDLE);     \
        const ION_WRITER_BACKEND *be_ = nullptr;       \
        ION_CHECK(backend_of((w), &be_));              \
        return be_->call;                              \
    } while (0)

// A zero option counts as not set. The defaults go into the writer's own copy, so the caller's
// structure is unchanged, and a writer opened without options starts from zeroed fields and
// receives every default here.
void apply_defaults(ION_WRITER_OPTIONS *o)
{
    if (o->indent_size == 0) o->indent_size = 2;
    if (o->max_container_depth == 0) o->max_container_depth = 10;
    if (o->max_annotation_count == 0) o->max_annotation_count = 10;
    if (o->temp_buffer_size == 0) o->temp_buffer_size = 1024;
    if (o->allocation_page_size == 0) o->allocation_page_size = 32768;
}

// The temporary owner is separate from the writer so that ion_writer_finish can free everything in
// it and start a new one while the writer lives on.
iERR new_temp_owner(ION_WRITER *w)
{
    w->temp_owner = ion_allocation_alloc_owner(kTempOwnerSeed);
    if (!w->temp_owner) return ion_fail(IERR_NO_MEMORY);
    return IERR_OK;
}

iERR system_table(ION_SYMBOL_TABLE **p_table)
{
    return ion_symbol_table_get_system_table(p_table, ION_SYSTEM_VERSION);
}

// A new local table in the temporary owner, holding the system symbols.
iERR open_local_table(ION_WRITER *w, ION_SYMBOL_TABLE **p_table)
{
    // The new table lives no longer than the temporary owner. A caller that installs it in the
    // writer must also set table_in_temp_owner, or finish would leave a pointer to freed memory.
    ION_SYMBOL_TABLE *system = nullptr;
    ION_CHECK(system_table(&system));
    return ion_symbol_table_open(p_table, w->temp_owner, system);
}

// A local table importing the shared table: resolved through the catalog when one knows
// it, else the table in hand is imported.
iERR wrap_shared_table(ION_WRITER *w, ION_SYMBOL_TABLE *shared, ION_CATALOG *catalog,
                       ION_SYMBOL_TABLE **p_local)
{
    ION_SYMBOL_TABLE *local = nullptr;
    ION_CHECK(open_local_table(w, &local));
    // Starting from "not found" sends three cases down the same path to the direct import: no
    // catalog, a table without a name, and a catalog that does not know the table.
    iERR err = IERR_IMPORT_NOT_FOUND;
    if (catalog && shared->name.value && shared->name.length > 0) {
        ION_SYMBOL_TABLE_IMPORT import;
        import.name = shared->name;
        import.version = shared->version;
        import.max_id = shared->max_id;
        err = ion_symbol_table_import_from_catalog(local, catalog, &import);
        // Failures other than a miss stop here. The half-built local table needs no cleanup of its
        // own, since it goes with the temporary owner.
        if (err && err != IERR_IMPORT_NOT_FOUND) return ion_fail(err);
    }
    if (err == IERR_IMPORT_NOT_FOUND) ION_CHECK(ion_symbol_table_add_import(local, shared));
    *p_local = local;
    return IERR_OK;
}

// The pending annotation slots, reserved on first use.
iERR reserve_annotations(ION_WRITER *w, SIZE limit)
{
    void *mem = nullptr;
    // Both factors are widened before multiplying, so a large limit is refused by the space check
    // instead of overflowing first. The slots are carved from the writer's temp buffer, not from
    // the temporary owner, and so survive ion_writer_finish.
    ION_CHECK(ion_writer_temp_alloc(w, (int64_t)limit * (int64_t)sizeof(ION_WRITER_ANNOTATION_SLOT), &mem));
    w->annotations = (ION_WRITER_ANNOTATION_SLOT *)mem;
    w->annotation_limit = limit;
    return IERR_OK;
}

iERR ensure_annotation_slots(ION_WRITER *w)
{
    // Slots already reserved are kept, so a limit chosen through
    // ion_writer_set_max_annotation_count before the first annotation wins over the default.
    if (w->annotations) return IERR_OK;
    return reserve_annotations(w, ION_WRITER_ANNOTATION_LIMIT_DEFAULT);
}

// A text, possibly empty ('' is a valid field name and annotation).
bool valid_text(const ION_STRING *s)
{
    return s && s->value && s->length >= 0;
}

iERR copy_annotation_text(ION_WRITER *w, ION_STRING *src, ION_STRING *dst)
{
    // Annotation texts have an owner of their own, made when the first text arrives, because they
    // are released when the annotations are cleared, which can be long before the temporary owner
    // is freed.
    if (!w->annotation_owner) {
        w->annotation_owner = ion_allocation_alloc_owner(kTempOwnerSeed);
        if (!w->annotation_owner) return ion_fail(IERR_NO_MEMORY);
    }
    return ion_string_copy_to_owner(w->annotation_owner, dst, src);  // always a fresh copy
}

// Text of an id through the writer's table (the system table when it has none).
iERR text_of_sid(ION_WRITER *w, SID sid, ION_STRING *p_text)
{
    if (sid <= 0) return ion_fail(IERR_INVALID_SYMBOL);
    ION_SYMBOL_TABLE *table = w->symbol_table;
    if (!table) ION_CHECK(system_table(&table));
    // Text allocated in the temporary owner is gone after the next ion_writer_finish, so a caller
    // that needs it for longer has to copy it.
    return ion_symbol_table_find_by_sid_in_owner(table, sid, w->temp_owner, p_text);
}

// The table texts are interned into: the current one, or a new local table of the writer's
// own when it has none or has the system table.
iERR table_to_intern(ION_WRITER *w, ION_SYMBOL_TABLE **p_table)
{
    bool need_local = !w->symbol_table;
    // A table owned by the writer was opened as a local one, so the comparison with the system
    // table is needed just for tables it does not own.
    if (!need_local && !w->owns_symbol_table) {
        ION_SYMBOL_TABLE *system = nullptr;
        ION_CHECK(system_table(&system));
        // The system table is shared, so new texts must not be added to it; a local table that
        // includes its symbols takes its place. A local table supplied by the caller passes this
        // test and receives new symbols directly.
        need_local = w->symbol_table == system;
    }
    if (need_local) {
        ION_SYMBOL_TABLE *local = nullptr;
        ION_CHECK(open_local_table(w, &local));
        w->symbol_table = local;
        w->owns_symbol_table = TRUE;
        w->table_in_temp_owner = TRUE;
    }
    *p_table = w->symbol_table;
    return IERR_OK;
}

// An id without text about to be written: refused when the writer's table gives it a text.
// Binary: the interning table's highest id is raised to it, so later texts take other ids
// (the table is then written with its own symbols keyed by id).
iERR claim_id_without_text(ION_WRITER *w, SID sid)
{
    if (sid < 0) return ion_fail(IERR_INVALID_ARG);
    // Id 0 is accepted without consulting or creating a table.
    if (sid == 0) return IERR_OK;
    ION_SYMBOL_TABLE *table = w->symbol_table;
    // The lookup falls back to the system table without installing anything, so a refused id
    // leaves the writer's table as it was.
    if (!table) ION_CHECK(system_table(&table));
    ION_SYMBOL *sym = nullptr;
    ION_CHECK(ion_symbol_table_find_symbol_by_sid(table, sid, &sym));
    if (sym) return ion_fail(IERR_INVALID_SYMBOL);
    if (w->kind != ION_WRITER_KIND_BINARY) return IERR_OK;
    // This may replace a missing or system table with a new local one. The check above still holds
    // then, because the new table starts with the same system symbols.
    ION_CHECK(table_to_intern(w, &table));
    // With max_id 9 and sid 15, max_id becomes 15 and ids 10 to 15 are no longer handed out to new
    // texts. With sid 7 it stays 9. A locked table is left unchanged.
    if (!table->is_locked && table->max_id < sid) table->max_id = sid;
    return IERR_OK;
}

// Forgets the writer's table without freeing it.
void forget_table(ION_WRITER *w)
{
    // The pointer and both flags are reset together, so the flags cannot describe a table that is
    // no longer set. The memory stays with whoever holds it: the temporary owner or the caller.
    w->symbol_table = nullptr;
    w->owns_symbol_table = FALSE;
    w->table_in_temp_owner = FALSE;
}

iERR open_writer(ION_WRITER **p_writer, ION_STREAM *stream, ION_WRITER_OPTIONS *p_options)
{
    // The writer is itself an allocation owner: the temp buffer below is allocated under it and is
    // released when ion_writer_close frees the writer.
    auto *w = (ION_WRITER *)ion_allocation_alloc_owner((SIZE)sizeof(ION_WRITER));
    if (!w) return ion_fail(IERR_NO_MEMORY);
    // ion_writer_close may run on a writer that failed part way through opening, and it relies on
    // pointers not yet set being null.
    std::memset(w, 0, sizeof *w);
    // This kind lets ion_writer_close release a half-opened writer without calling a back end that
    // has not been chosen yet.
    w->kind = ION_WRITER_KIND_BUILDING;
    w->symbols_changed = TRUE;
    w->field_name_type = 0;
    w->annotations_type = 0;
    w->binary.lob_type = tid_none;
    if (p_options) w->options = *p_options;
    apply_defaults(&w->options);
    decContextDefault(&w->deccontext, DEC_INIT_DECQUAD);

    iERR err = IERR_OK;
    void *temp = ion_allocation_alloc_with_owner(w, ION_WRITER_TEMP_SIZE_DEFAULT);
    if (!temp) err = IERR_NO_MEMORY;
    if (!err) {
        w->temp_buffer = w->temp_next = (BYTE *)temp;
        w->temp_end = w->temp_buffer + ION_WRITER_TEMP_SIZE_DEFAULT;
        err = new_temp_owner(w);
    }
    if (!err) {
        // The output, kind and backend are set before init because init receives nothing but the
        // writer. From here on a failure also makes ion_writer_close call the back end's close.
        w->output = stream;
        if (w->options.output_as_binary) {
            w->kind = ION_WRITER_KIND_BINARY;
            w->backend = ion_writer_binary_backend();
        } else {
            w->kind = ION_WRITER_KIND_TEXT;
            w->backend = ion_writer_text_backend();
        }
        err = w->backend->init(w);
    }
    ION_SYMBOL_TABLE *encoding = w->options.encoding_psymbol_table;
    if (!err && encoding) {
        // The encoding table must be a shared one. It is imported directly, with no catalog
        // lookup, into a local table in the temporary owner, and is therefore forgotten at the
        // next finish like other tables held there.
        if (ion_symbol_table_classify(encoding) != ist_SHARED) {
            err = IERR_INVALID_SYMBOL_TABLE;
        } else {
            ION_SYMBOL_TABLE *local = nullptr;
            err = open_local_table(w, &local);
            if (!err) err = ion_symbol_table_add_import(local, encoding);
            if (!err) {
                w->symbol_table = local;
                w->owns_symbol_table = TRUE;
                w->table_in_temp_owner = TRUE;
            }
        }
    }
    if (err) {
        // Whoever supplied the stream still holds it after a failed open, so close must leave it
        // alone; open_owning closes its stream itself.
        w->owns_stream = FALSE;
        iERR close_err = ion_writer_close(w);
        *p_writer = nullptr;
        return ion_fail(close_err ? close_err : err);
    }
    *p_writer = w;
    return IERR_OK;
}

// A writer over a stream it opened for the caller: it owns the stream, which is closed
// here when the writer cannot be opened.
iERR open_owning(ION_WRITER **p_writer, ION_STREAM *stream, ION_WRITER_OPTIONS *p_options)
{
    // Ownership passes to the writer only after a successful open. Setting owns_stream earlier
    // could have the stream closed both by ion_writer_close and here.
    iERR err = open_writer(p_writer, stream, p_options);
    if (err) {
        ion_stream_close(stream);
        return ion_fail(err);
    }
    (*p_writer)->owns_stream = TRUE;
    return IERR_OK;
}

}  // namespace

// ---------------------------------------------------------------- shared with the back ends

iERR ion_writer_temp_alloc(ION_WRITER *writer, int64_t size, void **p_memory)
{
    // Memory is handed out by moving temp_next forward through the temp buffer, and there is no
    // call to give a piece back. Failure leaves both temp_next and the result untouched.
    if (size < 0) return ion_fail(IERR_INVALID_ARG);
    // Sizes are rounded up to a multiple of 16: 20 becomes 35 and then 32 once the low bits are
    // masked, 16 stays 16, and 0 stays 0.
    int64_t rounded = (size + 15) & ~(int64_t)15;
    // The comparison includes equality, so a request that would use exactly the remaining space is
    // refused: with 32 bytes left, a rounded size of 16 fits and 32 does not.
    if (rounded >= writer->temp_end - writer->temp_next) return ion_fail(IERR_NO_MEMORY);
    *p_memory = writer->temp_next;
    writer->temp_next += rounded;
    return IERR_OK;
}

iERR ion_writer_field_sid_internal(ION_WRITER *writer, SID *p_sid)
{
    // A name given as text is interned at this point, which can add a symbol or even create the
    // writer's local table. A name given as an id is returned as it stands.
    switch (writer->field_name_type) {
    case tid_INT:
        *p_sid = writer->field_name_sid;
        return IERR_OK;
    case tid_STRING:
        // A name emptied by ion_writer_clear_field_name keeps its type but has a null value; it is
        // caught here as a wrong state before it reaches the interning.
        if (!valid_text(&writer->field_name)) return ion_fail(IERR_INVALID_STATE);
        return ion_writer_add_symbol(writer, &writer->field_name, p_sid);
    default:
        return ion_fail(IERR_INVALID_STATE);
    }
}

iERR ion_writer_annotation_sid_internal(ION_WRITER *writer, SIZE idx, SID *p_sid)
{
    // The index is not checked here; callers must keep it below annotation_count. A null text
    // marks a slot that holds an id, so the slot itself, not annotations_type, decides which case
    // applies.
    ION_WRITER_ANNOTATION_SLOT *slot = &writer->annotations[idx];
    if (!slot->text.value) {
        *p_sid = slot->sid;
        return IERR_OK;
    }
    return ion_writer_add_symbol(writer, &slot->text, p_sid);
}

iERR ion_writer_write_field_id_internal(ION_WRITER *writer, SID sid)
{
    // Claiming comes first, so a refused id leaves any pending field name in place. Id 0 is
    // accepted here, while ion_writer_write_field_sid demands a positive id.
    ION_CHECK(claim_id_without_text(writer, sid));
    writer->field_name_type = tid_INT;
    ion_string_init(&writer->field_name);
    writer->field_name_sid = sid;
    return IERR_OK;
}

iERR ion_writer_add_annotation_id_internal(ION_WRITER *writer, SID sid)
{
    ION_CHECK(claim_id_without_text(writer, sid));
    ION_CHECK(ensure_annotation_slots(writer));
    if (writer->annotation_count >= writer->annotation_limit) return ion_fail(IERR_TOO_MANY_ANNOTATIONS);
    ION_WRITER_ANNOTATION_SLOT *slot = &writer->annotations[writer->annotation_count++];
    ion_string_init(&slot->text);
    slot->sid = sid;
    // Ids without text may sit beside texts, so the list is marked as text unless it already holds
    // plain ids. ion_writer_add_annotations can then still append, while
    // ion_writer_add_annotation_sids is refused.
    if (writer->annotations_type != tid_INT) writer->annotations_type = tid_STRING;
    return IERR_OK;
}

iERR ion_writer_write_symbol_id_internal(ION_WRITER *writer, SID sid)
{
    // For binary output the claim has to come before the write, so that the id is reserved before
    // later texts are interned. The writer must be open, as neither the handle nor the kind is
    // checked here.
    ION_CHECK(claim_id_without_text(writer, sid));
    return writer->backend->write_symbol_sid(writer, sid);
}

void ion_writer_consume_field_name(ION_WRITER *writer)
{
    // Resetting the type as well makes the field name getters report IERR_INVALID_STATE
    // afterwards. ion_writer_clear_field_name differs in that it keeps the type.
    writer->field_name_type = 0;
    writer->field_name.length = 0;
    writer->field_name.value = nullptr;
    writer->field_name_sid = 0;
}

void ion_writer_clear_annotations_internal(ION_WRITER *writer)
{
    // The slot array stays reserved for the next value; resetting the count is enough to make its
    // contents stale.
    writer->annotation_count = 0;
    writer->annotations_type = tid_none;
    // the copies of this value's annotations are done with: keep the owner's first block
    if (writer->annotation_owner && !ion_allocation_rewind_owner(writer->annotation_owner, kTempOwnerSeed)) {
        // When the owner cannot be rewound it is freed and set to null, and copy_annotation_text
        // makes a new one for the next text.
        ion_free_owner(writer->annotation_owner);
        writer->annotation_owner = nullptr;
    }
}

void ion_writer_drop_owned_table(ION_WRITER *writer)
{
    // A table the writer does not own stays set. Nothing is freed here, because an owned table's
    // memory belongs to the temporary owner.
    if (writer->owns_symbol_table) forget_table(writer);
}

// ---------------------------------------------------------------- opening and closing

iERR ion_writer_open_buffer(ION_WRITER **p_writer, BYTE *buffer, SIZE buf_length,
                            ION_WRITER_OPTIONS *p_options)
{
    // A length of 0 passes this check; a null buffer does not.
    if (!p_writer || !buffer || buf_length < 0) return ion_fail(IERR_INVALID_ARG);
    ION_STREAM *stream = nullptr;
    ION_CHECK(ion_stream_open_buffer(buffer, buf_length, 0, FALSE, &stream));
    return open_owning(p_writer, stream, p_options);
}

iERR ion_writer_open_stream(ION_WRITER **p_writer, ION_STREAM_HANDLER fn_output_handler,
                            void *handler_state, ION_WRITER_OPTIONS *p_options)
{
    if (!p_writer) return ion_fail(IERR_INVALID_ARG);
    ION_STREAM *stream = nullptr;
    ION_CHECK(ion_stream_open_handler_out(fn_output_handler, handler_state, &stream));
    return open_owning(p_writer, stream, p_options);
}

iERR ion_writer_open(ION_WRITER **p_writer, ION_STREAM *stream, ION_WRITER_OPTIONS *p_options)
{
    if (!p_writer) return ion_fail(IERR_INVALID_ARG);
    if (!stream) return ion_fail(IERR_INVALID_ARG);
    // The stream remains the caller's: owns_stream stays false, so ion_writer_close does not close
    // it.
    return open_writer(p_writer, stream, p_options);
}

iERR ion_writer_finish(ION_WRITER *writer, POSITION *p_bytes_flushed)
{
    if (!writer) return ion_fail(IERR_NO_HANDLE);
    POSITION count = 0;
    if (writer->kind == ION_WRITER_KIND_BINARY) {
        // The binary count covers just what this emit adds, while the text count is the stream's
        // whole position. If emit moves the position from 100 to 140, binary reports 40 and text
        // reports 140.
        POSITION start = ion_stream_get_position(writer->output);
        // An error here returns before any table or temporary memory is dropped, so the writer
        // keeps its symbols and annotations.
        ION_CHECK(writer->backend->emit(writer));
        count = ion_stream_get_position(writer->output) - start;
    } else if (writer->kind == ION_WRITER_KIND_TEXT) {
        ION_CHECK(writer->backend->emit(writer));
        count = ion_stream_get_position(writer->output);
    } else {
        return ion_fail(IERR_INVALID_ARG);
    }
    // tables the writer made or wrapped, and annotation texts, go with the temporary memory
    if (writer->table_in_temp_owner) forget_table(writer);
    ion_writer_clear_annotations_internal(writer);
    ion_free_owner(writer->temp_owner);
    // The pointer is cleared first so that, if no new owner can be allocated, a later
    // ion_writer_close does not free the old one a second time.
    writer->temp_owner = nullptr;
    ION_CHECK(new_temp_owner(writer));
    if (p_bytes_flushed) *p_bytes_flushed = count;
    return IERR_OK;
}

iERR ion_writer_flush(ION_WRITER *writer)
{
    if (!writer) return ion_fail(IERR_NO_HANDLE);
    if (!writer->output || !ion_stream_can_write(writer->output)) return ion_fail(IERR_INVALID_STATE);
    // This flushes the stream alone. The back end's emit is not called, so values it is still
    // holding are left for ion_writer_finish.
    return ion_stream_flush(writer->output);
}

iERR ion_writer_close(ION_WRITER *writer)
{
    if (!writer) return ion_fail(IERR_NO_HANDLE);
    // Errors are collected rather than returned at once, so every release step runs. The writer is
    // freed even when an error comes back, and the handle must not be used or closed again.
    iERR backend_err = IERR_OK;
    if (is_text_or_binary(writer)) {
        // The back end closes first, while the symbol table, temporary memory and output stream it
        // may need still exist.
        if (writer->backend) backend_err = writer->backend->close(writer);
    } else if (writer->kind != ION_WRITER_KIND_BUILDING) {
        backend_err = IERR_INVALID_ARG;
    }
    ion_writer_drop_owned_table(writer);
    writer->symbol_table = nullptr;
    ion_writer_clear_annotations_internal(writer);
    if (writer->annotation_owner) ion_free_owner(writer->annotation_owner);
    writer->annotation_owner = nullptr;
    if (writer->temp_owner) ion_free_owner(writer->temp_owner);
    writer->temp_owner = nullptr;
    iERR stream_err = IERR_OK;
    if (writer->owns_stream && writer->output) {
        stream_err = ion_stream_close(writer->output);
        // a stream whose last flush failed stays open, but no one else holds this one
        if (stream_err) ion_free_owner(writer->output);
    }
    // The writer goes last because the steps above read its fields, and its temp buffer and
    // annotation slots go with it.
    ion_free_owner(writer);
    // When both fail, the stream's error is the one reported.
    iERR err = stream_err ? stream_err : backend_err;
    return err ? ion_fail(err) : IERR_OK;
}

// ---------------------------------------------------------------- catalog and symbols

iERR ion_writer_set_catalog(ION_WRITER *writer, ION_CATALOG *catalog)
{
    if (!writer) return ion_fail(IERR_NO_HANDLE);
    // The pointer is stored as given, and null simply clears the catalog.
    writer->catalog = catalog;
    return IERR_OK;
}

iERR ion_writer_get_catalog(ION_WRITER *writer, ION_CATALOG **p_catalog)
{
    if (!writer) return ion_fail(IERR_NO_HANDLE);
    if (!p_catalog) return ion_fail(IERR_INVALID_ARG);
    *p_catalog = writer->catalog;
    return IERR_OK;
}

iERR ion_writer_get_symbol_table(ION_WRITER *writer, ION_SYMBOL_TABLE **p_table)
{
    if (!writer) return ion_fail(IERR_NO_HANDLE);
    if (!p_table) return ion_fail(IERR_INVALID_ARG);
    // The caller receives the table in use, not a copy. One held in the temporary owner is no
    // longer valid after ion_writer_finish.
    if (writer->symbol_table) {
        *p_table = writer->symbol_table;
        return IERR_OK;
    }
    return system_table(p_table);
}

iERR ion_writer_set_symbol_table(ION_WRITER *writer, ION_SYMBOL_TABLE *table)
{
    if (!writer) return ion_fail(IERR_NO_HANDLE);
    if (!table) return ion_fail(IERR_INVALID_ARG);
    if (table == writer->symbol_table) return IERR_OK;  // keeps how the writer holds it
    ION_SYMBOL_TABLE *chosen = nullptr;
    BOOL in_temp = FALSE;
    // A local table is used as it is, so it must outlive its use by the writer. A shared table
    // cannot take new symbols and is wrapped in a local one. Other kinds are refused.
    switch (ion_symbol_table_classify(table)) {
    case ist_LOCAL:
        chosen = table;
        break;
    case ist_SHARED: {
        ION_CATALOG *catalog = writer->options.pcatalog ? writer->options.pcatalog : table->catalog;
        // The wrapper is built before the current table is dropped, so a failed import leaves the
        // writer with the table it had.
        ION_CHECK(wrap_shared_table(writer, table, catalog, &chosen));
        in_temp = TRUE;
        break;
    }
    default:
        return ion_fail(IERR_INVALID_SYMBOL_TABLE);
    }
    ion_writer_drop_owned_table(writer);
    writer->symbol_table = chosen;
    // Even a wrapper made here is not marked as owned, so ion_writer_drop_owned_table leaves it
    // set; table_in_temp_owner is what makes finish forget it.
    writer->owns_symbol_table = FALSE;
    writer->table_in_temp_owner = in_temp;
    return IERR_OK;
}

iERR ion_writer_detach_symbol_table(ION_WRITER *writer)
{
    if (!writer) return ion_fail(IERR_NO_HANDLE);
    // The table is dropped whoever holds it, including one supplied by the caller. The next text
    // to be interned starts a new local table.
    forget_table(writer);
    writer->symbols_changed = FALSE;
    return IERR_OK;
}

iERR ion_writer_add_symbol(ION_WRITER *writer, ION_STRING *symbol, SID *p_sid)
{
    if (!writer) return ion_fail(IERR_NO_HANDLE);
    if (!symbol || !symbol->value || symbol->length < 0 || !p_sid) return ion_fail(IERR_INVALID_ARG);
    ION_SYMBOL_TABLE *table = nullptr;
    ION_CHECK(table_to_intern(writer, &table));
    // Comparing the highest id before and after shows whether the text was new: a move from 9 to
    // 10 marks the symbols as changed, while a text already in the table leaves both the id and
    // the flag alone.
    SID before = table->max_id;
    SID sid = 0;
    // a text is a text: "$10" gets an id of its own, it does not name symbol 10
    ION_CHECK(ion_symbol_table_intern_text(table, symbol, &sid));
    if (table->max_id > before) writer->symbols_changed = TRUE;
    *p_sid = sid;
    return IERR_OK;
}

// ---------------------------------------------------------------- field names

iERR ion_writer_write_field_name(ION_WRITER *writer, ION_STRING *name)
{
    if (!writer) return ion_fail(IERR_NO_HANDLE);
    if (!valid_text(name)) return ion_fail(IERR_INVALID_ARG);
    writer->field_name_type = tid_STRING;
    // Only the length and pointer are copied, so the caller's characters must stay valid until the
    // name has been used. Annotation texts, by contrast, are copied into the writer.
    writer->field_name = *name;
    writer->field_name_sid = 0;
    return IERR_OK;
}

iERR ion_writer_write_field_sid(ION_WRITER *writer, SID sid)
{
    if (!writer) return ion_fail(IERR_NO_HANDLE);
    if (sid <= 0) return ion_fail(IERR_INVALID_ARG);
    // The id is stored without being looked up, so one that is unknown to the table shows up
    // later, for example when ion_writer_get_field_name asks for its text.
    writer->field_name_type = tid_INT;
    writer->field_name.length = 0;
    writer->field_name.value = nullptr;
    writer->field_name_sid = sid;
    return IERR_OK;
}

iERR ion_writer_clear_field_name(ION_WRITER *writer)
{
    if (!writer) return ion_fail(IERR_NO_HANDLE);
    // The type is left as it was. After a cleared id, ion_writer_get_field_sid returns 0 and
    // ion_writer_get_field_name fails because 0 has no text; after a cleared text, the name comes
    // back with a null value.
    writer->field_name.length = 0;
    writer->field_name.value = nullptr;
    writer->field_name_sid = 0;
    return IERR_OK;
}

iERR ion_writer_get_field_name(ION_WRITER *writer, ION_STRING *p_name)
{
    if (!writer) return ion_fail(IERR_NO_HANDLE);
    if (!p_name) return ion_fail(IERR_INVALID_ARG);
    switch (writer->field_name_type) {
    case tid_STRING:
        *p_name = writer->field_name;
        return IERR_OK;
    case tid_INT:
        return text_of_sid(writer, writer->field_name_sid, p_name);
    default:
        return ion_fail(IERR_INVALID_STATE);
    }
}

iERR ion_writer_get_field_sid(ION_WRITER *writer, SID *p_sid)
{
    if (!writer) return ion_fail(IERR_NO_HANDLE);
    if (!p_sid) return ion_fail(IERR_INVALID_ARG);
    switch (writer->field_name_type) {
    case tid_INT:
        *p_sid = writer->field_name_sid;
        return IERR_OK;
    case tid_STRING:   // a cleared text gives 2 from the interning
        // Asking for the id of a name given as text can therefore change the writer: it may add a
        // symbol and create a local table.
        return ion_writer_add_symbol(writer, &writer->field_name, p_sid);
    default:
        return ion_fail(IERR_INVALID_STATE);
    }
}

// ---------------------------------------------------------------- annotations

iERR ion_writer_set_max_annotation_count(ION_WRITER *writer, SIZE annotation_limit)
{
    if (!writer) return ion_fail(IERR_NO_HANDLE);
    if (annotation_limit < 0 || annotation_limit >= ION_WRITER_ANNOTATION_LIMIT_MAX)
        return ion_fail(IERR_INVALID_ARG);
    // The slots are reserved once, so the limit must be set before the first annotation is added.
    // A limit of 0 still sets the slot pointer, which keeps the default from being applied later
    // and makes every attempt to add an annotation fail.
    if (writer->annotations) return ion_fail(IERR_INVALID_STATE);
    return reserve_annotations(writer, annotation_limit);
}

iERR ion_writer_add_annotation(ION_WRITER *writer, ION_STRING *annotation)
{
    return ion_writer_add_annotations(writer, &annotation, 1);
}

iERR ion_writer_add_annotation_sid(ION_WRITER *writer, SID sid)
{
    return ion_writer_add_annotation_sids(writer, &sid, 1);
}

iERR ion_writer_add_annotations(ION_WRITER *writer, ION_STRING **annotations, SIZE count)
{
    if (!writer) return ion_fail(IERR_NO_HANDLE);
    if (count < 0 || (!annotations && count > 0)) return ion_fail(IERR_INVALID_ARG);
    // All texts are checked before one is stored, so an invalid text in the middle of the batch
    // adds nothing.
    for (SIZE i = 0; i < count; i++)
        if (!valid_text(annotations[i])) return ion_fail(IERR_INVALID_ARG);
    if (count == 0) return IERR_OK;
    if (writer->annotations_type == tid_INT) return ion_fail(IERR_INVALID_STATE);
    ION_CHECK(ensure_annotation_slots(writer));
    // The batch is accepted or refused as a whole: with a limit of 10 and 8 pending, adding 3
    // gives 11 and none is stored. Widening the sum keeps a huge count from overflowing.
    if ((int64_t)count + writer->annotation_count > writer->annotation_limit)
        return ion_fail(IERR_TOO_MANY_ANNOTATIONS);
    for (SIZE i = 0; i < count; i++) {
        ION_WRITER_ANNOTATION_SLOT *slot = &writer->annotations[writer->annotation_count];
        ION_CHECK(copy_annotation_text(writer, annotations[i], &slot->text));
        // The count rises after the copy succeeds, so a failed copy leaves its slot uncounted.
        // Texts stored earlier in the same batch remain.
        writer->annotation_count++;
        writer->annotations_type = tid_STRING;
    }
    return IERR_OK;
}

iERR ion_writer_add_annotation_sids(ION_WRITER *writer, SID *sids, SIZE count)
{
    if (!writer) return ion_fail(IERR_NO_HANDLE);
    if (count < 0 || (!sids && count > 0)) return ion_fail(IERR_INVALID_ARG);
    for (SIZE i = 0; i < count; i++)
        if (sids[i] <= 0) return ion_fail(IERR_INVALID_ARG);
    if (count == 0) return IERR_OK;
    // Plain ids do not join a list marked as text, which includes one started by
    // ion_writer_add_annotation_id_internal.
    if (writer->annotations_type == tid_STRING) return ion_fail(IERR_INVALID_STATE);
    ION_CHECK(ensure_annotation_slots(writer));
    if ((int64_t)count + writer->annotation_count > writer->annotation_limit)
        return ion_fail(IERR_TOO_MANY_ANNOTATIONS);
    for (SIZE i = 0; i < count; i++) {
        ION_WRITER_ANNOTATION_SLOT *slot = &writer->annotations[writer->annotation_count++];
        // Slots are reused from value to value, so an old text must be cleared or the slot would
        // still be read as text instead of as an id.
        ion_string_init(&slot->text);
        slot->sid = sids[i];
    }
    writer->annotations_type = tid_INT;
    return IERR_OK;
}

iERR ion_writer_clear_annotations(ION_WRITER *writer)
{
    if (!writer) return ion_fail(IERR_NO_HANDLE);
    ion_writer_clear_annotations_internal(writer);
    return IERR_OK;
}

iERR ion_writer_get_annotation_count(ION_WRITER *writer, SIZE *p_count)
{
    if (!writer) return ion_fail(IERR_NO_HANDLE);
    if (!p_count) return ion_fail(IERR_INVALID_ARG);
    *p_count = writer->annotation_count;
    return IERR_OK;
}

iERR ion_writer_get_annotation(ION_WRITER *writer, SIZE idx, ION_STRING *p_annotation)
{
    if (!writer) return ion_fail(IERR_NO_HANDLE);
    if (!p_annotation) return ion_fail(IERR_INVALID_ARG);
    // Having no annotations at all is reported as a wrong state, whatever the index; a bad index
    // into an existing list is an argument error.
    if (writer->annotation_count == 0) return ion_fail(IERR_INVALID_STATE);
    if (idx < 0 || idx >= writer->annotation_count) return ion_fail(IERR_INVALID_ARG);
    const ION_WRITER_ANNOTATION_SLOT &slot = writer->annotations[idx];
    // The returned string points at the writer's own copy, which is valid until the annotations
    // are cleared.
    if (slot.text.value) {
        *p_annotation = slot.text;
        return IERR_OK;
    }
    return text_of_sid(writer, slot.sid, p_annotation);
}

iERR ion_writer_get_annotation_sid(ION_WRITER *writer, SIZE idx, SID *p_sid)
{
    if (!writer) return ion_fail(IERR_NO_HANDLE);
    if (!p_sid) return ion_fail(IERR_INVALID_ARG);
    if (writer->annotation_count == 0) return ion_fail(IERR_INVALID_STATE);
    if (idx < 0 || idx >= writer->annotation_count) return ion_fail(IERR_INVALID_ARG);
    // A text annotation is interned to obtain its id, so this getter can also add to the symbol
    // table.
    return ion_writer_annotation_sid_internal(writer, idx, p_sid);
}

// ---------------------------------------------------------------- values

iERR ion_writer_write_null(ION_WRITER *writer)
{
    DISPATCH(writer, write_typed_null(writer, tid_NULL));
}

iERR ion_writer_write_typed_null(ION_WRITER *writer, ION_TYPE type)
{
    // The handle is tested ahead of the type so that a null writer gives IERR_NO_HANDLE even when
    // the type is bad too. The other calls that check arguments before DISPATCH keep this order.
    if (!writer) return ion_fail(IERR_NO_HANDLE);
    if (type > tid_SEXP) return ion_fail(IERR_INVALID_ARG);
    DISPATCH(writer, write_typed_null(writer, type));
}

iERR ion_writer_write_bool(ION_WRITER *writer, BOOL value)
{
    // Any nonzero value is reduced to TRUE, so the back ends see just two values.
    DISPATCH(writer, write_bool(writer, value ? TRUE : FALSE));
}

iERR ion_writer_write_int(ION_WRITER *writer, int32_t value)
{
    // Widening keeps the value and sign, so both back ends need a single entry for 32-bit and
    // 64-bit integers.
    DISPATCH(writer, write_int64(writer, (int64_t)value));
}

iERR ion_writer_write_int64(ION_WRITER *writer, int64_t value)
{
    DISPATCH(writer, write_int64(writer, value));
}

iERR ion_writer_write_ion_int(ION_WRITER *writer, ION_INT *value)
{
    if (!writer) return ion_fail(IERR_NO_HANDLE);
    if (!value) return ion_fail(IERR_INVALID_ARG);
    DISPATCH(writer, write_ion_int(writer, value));
}

iERR ion_writer_write_double(ION_WRITER *writer, double value)
{
    DISPATCH(writer, write_double(writer, value));
}

iERR ion_writer_write_decimal(ION_WRITER *writer, const decQuad *value)
{
    // The pointer is passed on unchecked, as it is for timestamps and strings, so handling null is
    // left to the back end. ion_writer_write_ion_int and ion_writer_write_symbol refuse null
    // themselves.
    DISPATCH(writer, write_decimal(writer, value));
}

iERR ion_writer_write_timestamp(ION_WRITER *writer, ION_TIMESTAMP *value)
{
    DISPATCH(writer, write_timestamp(writer, value));
}

iERR ion_writer_write_symbol_sid(ION_WRITER *writer, SID sid)
{
    if (!writer) return ion_fail(IERR_NO_HANDLE);
    if (sid <= 0) return ion_fail(IERR_INVALID_ARG);
    // The id goes straight to the back end without claim_id_without_text, so the interning table
    // is not raised to it here.
    DISPATCH(writer, write_symbol_sid(writer, sid));
}

iERR ion_writer_write_symbol(ION_WRITER *writer, ION_STRING *symbol)
{
    if (!writer) return ion_fail(IERR_NO_HANDLE);
    if (!symbol) return ion_fail(IERR_INVALID_ARG);
    DISPATCH(writer, write_symbol(writer, symbol));
}

iERR ion_writer_write_string(ION_WRITER *writer, ION_STRING *value)
{
    DISPATCH(writer, write_string(writer, value));
}

iERR ion_writer_write_clob(ION_WRITER *writer, BYTE *value, SIZE length)
{
    if (!writer) return ion_fail(IERR_NO_HANDLE);
    if (length < 0) return ion_fail(IERR_INVALID_ARG);
    DISPATCH(writer, write_clob(writer, value, length));
}

iERR ion_writer_write_blob(ION_WRITER *writer, BYTE *value, SIZE length)
{
    if (!writer) return ion_fail(IERR_NO_HANDLE);
    if (length <= 0) return ion_fail(IERR_INVALID_ARG);
    DISPATCH(writer, write_blob(writer, value, length));
}

iERR ion_writer_start_lob(ION_WRITER *writer, ION_TYPE lob_type)
{
    if (!writer) return ion_fail(IERR_NO_HANDLE);
    if (lob_type != tid_CLOB && lob_type != tid_BLOB) return ion_fail(IERR_NO_HANDLE);
    DISPATCH(writer, start_lob(writer, lob_type));
}

iERR ion_writer_append_lob(ION_WRITER *writer, BYTE *value, SIZE length)
{
    if (!writer) return ion_fail(IERR_NO_HANDLE);
    if (!value || length < 0) return ion_fail(IERR_INVALID_ARG);
    // An empty piece with a non-null pointer is passed on. Whether a lob has been started is not
    // checked at this level; the back end receives the call either way.
    DISPATCH(writer, append_lob(writer, value, length));
}

iERR ion_writer_finish_lob(ION_WRITER *writer)
{
    DISPATCH(writer, finish_lob(writer));
}

iERR ion_writer_start_container(ION_WRITER *writer, ION_TYPE container_type)
{
    if (!writer) return ion_fail(IERR_NO_HANDLE);
    if (container_type != tid_STRUCT && container_type != tid_LIST && container_type != tid_SEXP)
        return ion_fail(IERR_INVALID_ARG);
    DISPATCH(writer, start_container(writer, container_type));
}

iERR ion_writer_finish_container(ION_WRITER *writer)
{
    DISPATCH(writer, finish_container(writer));
}

iERR ion_writer_set_temp_size(ION_WRITER *writer, SIZE size_of_temp_space)
{
    if (!writer) return ion_fail(IERR_NO_HANDLE);
    // A request below the default size succeeds without changing anything, so the space never
    // shrinks below the default.
    if (size_of_temp_space < ION_WRITER_TEMP_SIZE_DEFAULT) return IERR_OK;
    void *block = ion_allocation_alloc_with_owner(writer, size_of_temp_space);
    if (!block) return ion_fail(IERR_NO_MEMORY);
    // New requests are served from the new block. The old one is not freed, since it belongs to
    // the writer until close, and annotation slots already carved from it stay valid.
    writer->temp_buffer = writer->temp_next = (BYTE *)block;
    writer->temp_end = writer->temp_buffer + size_of_temp_space;
    return IERR_OK;
}
