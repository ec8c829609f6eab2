// Copying values from a reader into a writer. Nesting is followed with a depth counter,
// not recursion, so the depth of the data cannot exhaust the call stack.
#include <cstdlib>

#include "ion_errors_internal.h"
#include "ion_reader.h"
#include "ion_timestamp.h"
#include "ion_writer_impl.h"

namespace {

// Both entry points end in copy_current, which copies exactly one value, with all it contains,
// from the reader's position. It hands each value to copy_scalar_or_open, which passes on the
// field name and annotations first and then the value by its type. A failed call ends the copy at
// once, and what was already written stays written. One CopyState per entry call carries the lob
// buffer from value to value.
const SIZE kLobPiece = 131072;

struct CopyState {
    // Stays null until the first non-null lob, so a copy without lobs allocates nothing.
    BYTE *lob_buffer = nullptr;
    ~CopyState() { std::free(lob_buffer); }
};

// A symbol goes over by its text; one without text (the tables it was read with give its id
// none, or $0) goes over by its id, which the writer refuses when its own table names it.
iERR copy_field_and_annotations(ION_WRITER *w, ION_READER *r)
{
    ION_STRING text = ION_STRING_INIT;
    SID sid = 0;
    ION_CHECK(ion_reader_get_field_token(r, &text, &sid));
    // With no text and a negative sid, no name is set. A sid of 0 still counts as a name.
    if (text.value) ION_CHECK(ion_writer_write_field_name(w, &text));   // '' is a field name too
    else if (sid >= 0) ION_CHECK(ion_writer_write_field_id_internal(w, sid));
    SIZE count = 0;
    ION_CHECK(ion_reader_get_annotation_count(r, &count));
    for (SIZE i = 0; i < count; i++) {
        ION_CHECK(ion_reader_get_annotation_token(r, i, &text, &sid));
        if (text.value) ION_CHECK(ion_writer_add_annotation(w, &text));
        else ION_CHECK(ion_writer_add_annotation_id_internal(w, sid));
    }
    return IERR_OK;
}

iERR copy_int(ION_WRITER *w, ION_READER *r)
{
    ION_CHECK(ion_reader_load_int_value(r));
    BOOL is_int64 = FALSE;
    int64_t value = 0;
    ION_INT *big = nullptr;
    ION_CHECK(ion_reader_get_loaded_int(r, &is_int64, &value, &big));
    if (is_int64) return ion_writer_write_int64(w, value);
    // The loaded value is either an int64 or an ION_INT; having neither is an error.
    if (!big) return ion_fail(IERR_INVALID_STATE);
    return ion_writer_write_ion_int(w, big);
}

iERR copy_lob(ION_WRITER *w, ION_READER *r, ION_TYPE type, CopyState *state)
{
    if (!state->lob_buffer) {
        state->lob_buffer = (BYTE *)std::malloc((size_t)kLobPiece);
        if (!state->lob_buffer) return ion_fail(IERR_NO_MEMORY);
    }
    // Started before the first read, so an empty lob is still written: an empty blob comes out as
    // {{}} in text.
    ION_CHECK(ion_writer_start_lob(w, type));
    for (;;) {
        SIZE got = 0;
        // Pieces need not be multiples of three: 131072 leaves two bytes over, which the text back
        // end carries into the next append.
        ION_CHECK(ion_reader_read_partial_lob_bytes(r, state->lob_buffer, kLobPiece, &got));
        if (got <= 0) break;
        ION_CHECK(ion_writer_append_lob(w, state->lob_buffer, got));
    }
    return ion_writer_finish_lob(w);
}

// Writes the scalar the reader is on, or opens the container and steps in (*p_opened).
iERR copy_scalar_or_open(ION_WRITER *w, ION_READER *r, ION_TYPE type, CopyState *state, bool *p_opened)
{
    *p_opened = false;
    // Checked before anything is sent, so an unusable type leaves no name or annotation pending on
    // the writer.
    switch (type) {
    case tid_NULL: case tid_BOOL: case tid_INT: case tid_FLOAT: case tid_DECIMAL:
    case tid_TIMESTAMP: case tid_SYMBOL: case tid_STRING: case tid_CLOB: case tid_BLOB:
    case tid_STRUCT: case tid_LIST: case tid_SEXP:
        break;
    default:
        return ion_fail(IERR_INVALID_STATE);
    }
    ION_CHECK(copy_field_and_annotations(w, r));
    // Must leave here: the second switch has no case for tid_NULL and would step into it as a
    // container.
    if (type == tid_NULL) return ion_writer_write_null(w);
    BOOL is_null = FALSE;
    ION_CHECK(ion_reader_is_null(r, &is_null));
    // Covers containers too: a null list is written as null.list and never stepped into.
    if (is_null) return ion_writer_write_typed_null(w, type);
    switch (type) {
    case tid_BOOL: {
        BOOL v = FALSE;
        ION_CHECK(ion_reader_read_bool(r, &v));
        return ion_writer_write_bool(w, v);
    }
    case tid_INT:
        return copy_int(w, r);
    case tid_FLOAT: {
        double v = 0;
        ION_CHECK(ion_reader_read_double(r, &v));
        return ion_writer_write_double(w, v);
    }
    case tid_DECIMAL: {
        decQuad v;
        ION_CHECK(ion_reader_read_decimal(r, &v));
        return ion_writer_write_decimal(w, &v);
    }
    case tid_TIMESTAMP: {
        ION_TIMESTAMP v;
        ION_CHECK(ion_reader_read_timestamp(r, &v));
        return ion_writer_write_timestamp(w, &v);
    }
    case tid_SYMBOL: {
        ION_STRING text = ION_STRING_INIT;
        SID sid = 0;
        ION_CHECK(ion_reader_read_symbol_token(r, &text, &sid));
        if (text.value) return ion_writer_write_symbol(w, &text);
        return ion_writer_write_symbol_id_internal(w, sid);
    }
    case tid_STRING: {
        ION_STRING v = ION_STRING_INIT;
        ION_CHECK(ion_reader_read_string(r, &v));
        return ion_writer_write_string(w, &v);
    }
    case tid_CLOB:
    case tid_BLOB:
        return copy_lob(w, r, type, state);
    default:
        // Only struct, list and sexp get this far.
        ION_CHECK(ion_reader_step_in(r));
        *p_opened = true;
        return ion_writer_start_container(w, type);
    }
}

iERR copy_current(ION_WRITER *w, ION_READER *r, ION_TYPE type, CopyState *state)
{
    // Containers opened by this call and not yet finished. For [1,[2]] it goes 1, 2, 1, 0.
    int64_t depth = 0;
    for (;;) {
        if (type == tid_EOF) {
            // Reached only when the caller passed tid_EOF itself; nothing is written.
            if (depth == 0) return IERR_OK;
            ION_CHECK(ion_reader_step_out(r));
            ION_CHECK(ion_writer_finish_container(w));
            if (--depth == 0) return IERR_OK;
        } else {
            bool opened = false;
            iERR err = copy_scalar_or_open(w, r, type, state, &opened);
            if (opened) depth++;
            if (err) return ion_fail(err);
            // A lone scalar is done, and the reader is not moved past it.
            if (depth == 0) return IERR_OK;
        }
        ION_CHECK(ion_reader_next(r, &type));
    }
}

iERR check_handles(ION_WRITER *w, ION_READER *r)
{
    if (!w || !r) return ion_fail(IERR_NO_HANDLE);
    // Also turns away a writer still marked ION_WRITER_KIND_BUILDING.
    if (w->kind != ION_WRITER_KIND_TEXT && w->kind != ION_WRITER_KIND_BINARY)
        return ion_fail(IERR_INVALID_ARG);
    return IERR_OK;
}

}  // namespace

iERR ion_writer_write_one_value(ION_WRITER *writer, ION_READER *reader)
{
    ION_CHECK(check_handles(writer, reader));
    ION_TYPE type = tid_none;
    // Does not advance the reader, so the caller must already have moved it onto a value.
    ION_CHECK(ion_reader_get_type(reader, &type));
    CopyState state;
    return copy_current(writer, reader, type, &state);
}

iERR ion_writer_write_all_values(ION_WRITER *writer, ION_READER *reader)
{
    ION_CHECK(check_handles(writer, reader));
    CopyState state;
    for (;;) {
        ION_TYPE type = tid_none;
        ION_CHECK(ion_reader_next(reader, &type));
        // This is the end of the level the reader started on; copy_current consumes the ends of
        // nested containers.
        if (type == tid_EOF) return IERR_OK;
        ION_CHECK(copy_current(writer, reader, type, &state));
    }
}
