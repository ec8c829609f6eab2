// The reader layer: opening, closing, resetting and seeking, argument checks and
// dispatch to the binary or text reader.
#include <cstring>

#include "ion_alloc_internal.h"
#include "ion_catalog_impl.h"
#include "ion_errors_internal.h"
#include "ion_helpers.h"
#include "ion_int_impl.h"
#include "ion_reader_impl.h"

namespace {

// Size of the first region of the value owner (its handle).
constexpr SIZE kValueOwnerHead = 16;

// The type is still ion_type_unknown_reader between reader_new and a successful sniff, so a null
// result is a normal state. Optional steps such as initialize and close are then skipped, while
// the public calls answer IERR_INVALID_STATE.
const ION_READER_VARIANT *variant_of(ION_READER *r)
{
    switch (r->type) {
    case ion_type_binary_reader: return &ion_reader_binary_variant;
    case ion_type_text_reader: return ion_reader_text_variant();
    default: return nullptr;
    }
}

// The kind's operation, or null when the reader is of no kind or the kind lacks it.
#define VARIANT_OP(r, op) (variant_of(r) ? variant_of(r)->op : nullptr)

// Returns from the enclosing function on both paths, so it has to be the last statement there,
// after the argument checks. A lacking operation gives IERR_INVALID_STATE; otherwise the
// operation's own result goes back to the caller unchanged.
#define CALL_VARIANT(r, op, ...)                              \
    do {                                                      \
        auto fn_ = VARIANT_OP(r, op);                         \
        if (!fn_) return ion_fail(IERR_INVALID_STATE);        \
        return fn_(r, __VA_ARGS__);                           \
    } while (0)

// Zero in a field means "use the default", so a zeroed options record is valid. It works on the
// reader's own copy made in reader_new, which leaves the caller's record as it was.
iERR apply_options(ION_READER_OPTIONS *o)
{
    if (o->new_line_char == 0) o->new_line_char = 10;
    if (o->max_container_depth == 0) o->max_container_depth = 10;
    if (o->max_annotation_count == 0) o->max_annotation_count = 10;
    if (o->max_annotation_buffered == 0) o->max_annotation_buffered = 16384;
    if (o->symbol_threshold == 0) o->symbol_threshold = 16384;
    if (o->user_value_threshold == 0) o->user_value_threshold = 16384;
    if (o->chunk_threshold == 0) o->chunk_threshold = 16384;
    if (o->allocation_page_size == 0) o->allocation_page_size = 32768;
    // The limits are checked after the defaults are filled in, so a setting can clash with a
    // default. With chunk_threshold 40000 and allocation_page_size left at 0, the page becomes
    // 32768, which is less than 40000, and opening fails with IERR_INVALID_ARG. The smallest
    // accepted container depth is 2; negative counts are refused here too.
    if (o->max_container_depth <= 1 || o->max_annotation_count <= 0 || o->symbol_threshold < 32 ||
        o->chunk_threshold < 32 || o->allocation_page_size < 32 ||
        o->allocation_page_size < o->chunk_threshold)
        return ion_fail(IERR_INVALID_ARG);
    return IERR_OK;
}

// Ends the life of every text held in the value owner. The pointer has to go back to null, because
// ion_reader_alloc_value takes a non-null one as a live owner.
void free_value_owner(ION_READER *r)
{
    if (r->value_owner) ion_free_owner(r->value_owner);
    r->value_owner = nullptr;
}

// Texts handed out so far become invalid: the owner's first block is rewound when it
// is the only one, else the owner is freed (a new one is made on demand).
void recycle_value_owner(ION_READER *r)
{
    if (r->value_owner && !ion_allocation_rewind_owner(r->value_owner, kValueOwnerHead)) free_value_owner(r);
}

// Resets the fields that ion_reader_get_loaded_int reports, so that an integer loaded before a
// seek or reset is not taken for one from the new position. The big integer record is initialized
// again only if the reader already has one.
void clear_value_area(ION_READER *r)
{
    r->int_is_int64 = FALSE;
    r->int_value = 0;
    if (r->big_int) ion_int_init(r->big_int, r);
}

// The reader's own memory block is an owner: whatever is allocated with r as its owner lives until
// ion_free_owner(r). The result is written only on success, and a refused option set frees the
// block again.
iERR reader_new(ION_READER **p_reader, ION_READER_OPTIONS *p_options)
{
    auto *r = (ION_READER *)ion_allocation_alloc_owner((SIZE)sizeof(ION_READER));
    if (!r) return ion_fail(IERR_NO_MEMORY);
    std::memset(r, 0, sizeof(*r));
    // This must be set before any failure path can dispatch: with an unknown type, reader_free
    // finds no close operation and leaves the kind's state alone.
    r->type = ion_type_unknown_reader;
    if (p_options) r->options = *p_options;
    iERR err = apply_options(&r->options);
    if (err) {
        ion_free_owner(r);
        return ion_fail(err);
    }
    *p_reader = r;
    return IERR_OK;
}

// Whether the data's first bytes are the binary version marker.
bool is_binary_lead(const BYTE *lead, SIZE lead_len)
{
    // The length test comes first so that memcmp does not read past short data. Input shorter than
    // the marker, including empty input, therefore counts as text.
    return lead_len >= ION_VERSION_MARKER_LENGTH &&
           std::memcmp(lead, ION_VERSION_MARKER, ION_VERSION_MARKER_LENGTH) == 0;
}

// Sets up the reader over its stream given the data's first bytes.
iERR reader_initialize(ION_READER *r, const BYTE *lead, SIZE lead_len)
{
    ION_SYMBOL_TABLE *system = nullptr;
    ION_CHECK(ion_symbol_table_get_system_table(&system, ION_SYSTEM_VERSION));
    if (r->options.pcatalog) {
        // A catalog from the options is used as it is, and reader_free has no step that closes it.
        // Otherwise one is opened with the reader as its owner, so it goes away together with the
        // reader.
        r->_catalog = r->options.pcatalog;
    } else {
        ION_CHECK(ion_catalog_open(&r->_catalog, r));
    }
    decContextDefault(&r->deccontext, DEC_INIT_DECQUAD);
    // The system table is the starting point; later tables replace it through
    // ion_reader_install_table or ion_reader_set_symbol_table.
    r->current_symtab = system;
    r->depth = 0;
    r->_eof = FALSE;
    // The type has to be set before the next lookup, since VARIANT_OP chooses the operation by it.
    // From here on reader_free will also call the kind's close, even when initialize below has
    // failed, so close has to cope with a half-made state.
    r->type = is_binary_lead(lead, lead_len) ? ion_type_binary_reader : ion_type_text_reader;
    auto init = VARIANT_OP(r, initialize);
    if (init) ION_CHECK(init(r));
    return IERR_OK;
}

// Reads up to four bytes and puts them back, so the stream is where it was.
iERR sniff_stream(ION_STREAM *stream, BYTE *lead, SIZE *p_len)
{
    // Kept as int, the form in which the stream hands bytes out and takes them back; they are
    // narrowed to BYTE only for the caller.
    int got[ION_VERSION_MARKER_LENGTH];
    SIZE n = 0;
    bool hit_end = false;
    while (n < ION_VERSION_MARKER_LENGTH) {
        int c = 0;
        ION_CHECK(ion_stream_read_byte(stream, &c));
        if (c < 0) {
            hit_end = true;
            break;
        }
        got[n++] = c;
    }
    // Putting back works as a stack, so what was read last goes back first. For a stream holding
    // just a, b, c the order is end mark, c, b, a, and later reads then give a, b, c and the end
    // again.
    if (hit_end) ION_CHECK(ion_stream_unread_byte(stream, -1));
    for (SIZE i = n; i > 0; i--) ION_CHECK(ion_stream_unread_byte(stream, got[i - 1]));
    for (SIZE i = 0; i < n; i++) lead[i] = (BYTE)got[i];
    *p_len = n;
    return IERR_OK;
}

// Closes the kind's state and an owned stream, then frees the owners and the reader;
// the first failure is returned.
iERR reader_free(ION_READER *r)
{
    iERR err = IERR_OK;
    auto close = VARIANT_OP(r, close);
    if (close) err = close(r);
    // A stream given to ion_reader_open is not owned and stays open for its caller; the ones
    // opened by the other entry points and by the resets are owned and closed here.
    if (r->stream && r->stream_owned) {
        iERR stream_err = ion_stream_close(r->stream);
        if (stream_err) err = stream_err;
    }
    r->stream = nullptr;
    free_value_owner(r);
    ion_reader_free_table_owner(r);
    // This comes last because the steps above still read fields of r. It also releases what was
    // allocated with the reader as owner, such as a catalog opened in reader_initialize.
    ion_free_owner(r);
    return err;
}

// A reader over the stream (closed on failure when owned). lead holds the data's first
// bytes when they are in memory; otherwise they are read from the stream and put back.
iERR open_over_stream(ION_READER **p_reader, ION_STREAM *stream, BOOL owned, const BYTE *lead,
                      SIZE lead_len, ION_READER_OPTIONS *p_options)
{
    ION_READER *r = nullptr;
    iERR err = reader_new(&r, p_options);
    if (err) {
        // No reader exists yet that could close the stream, so an owned one is closed by hand
        // here. After r->stream is set below, reader_free does that job on failure.
        if (owned) ion_stream_close(stream);
        return ion_fail(err);
    }
    r->stream = stream;
    r->stream_owned = owned;
    // Records whether the data lies in memory. ion_reader_open_bytes passes its buffer as lead;
    // the stream openers pass null and make the sniff below necessary.
    r->buffer_flag = lead ? TRUE : FALSE;
    BYTE sniffed[ION_VERSION_MARKER_LENGTH];
    if (!lead) {
        err = sniff_stream(stream, sniffed, &lead_len);
        lead = sniffed;
    }
    // lead may point to the local sniffed array, so reader_initialize can use it only during this
    // call; it compares the bytes and does not keep the pointer.
    if (!err) err = reader_initialize(r, lead, lead_len);
    if (err) {
        reader_free(r);
        return ion_fail(err);
    }
    *p_reader = r;
    return IERR_OK;
}

// Common part of the two resets: a new owned handler stream at the top level.
iERR reset_onto_handler(ION_READER *r, void *handler_state, ION_STREAM_HANDLER fn)
{
    ION_STREAM *stream = nullptr;
    // The new stream is opened before anything of the old state is touched, so if that fails the
    // reader still has its old stream, texts and table.
    ION_CHECK(ion_stream_open_handler_in(fn, handler_state, &stream));
    if (r->stream && r->stream_owned) ion_stream_close(r->stream);
    r->stream = stream;
    r->stream_owned = TRUE;
    r->buffer_flag = FALSE;
    // Texts and tables from the old data go, so strings and tables obtained from this reader
    // before the reset must not be used afterwards. The kind's own state is not handled here: each
    // caller does that next through close and initialize, or through reset.
    free_value_owner(r);
    ion_reader_free_table_owner(r);
    clear_value_area(r);
    ION_SYMBOL_TABLE *system = nullptr;
    ION_CHECK(ion_symbol_table_get_system_table(&system, ION_SYSTEM_VERSION));
    r->current_symtab = system;
    r->_eof = FALSE;
    r->depth = 0;
    return IERR_OK;
}

// Takes the depth over from the kind's reader after a step that may have moved it only partly or
// not at all. If the kind cannot tell, the old count stays.
void sync_depth(ION_READER *r)
{
    auto get_depth = VARIANT_OP(r, get_depth);
    SIZE depth = 0;
    if (get_depth && get_depth(r, &depth) == IERR_OK) r->depth = depth;
}

}  // namespace

// ---------------------------------------------------------------- internal

const BYTE ion_reader_empty_text[1] = {0};

// Copies exactly len bytes and adds no terminating zero, so users must go by the length. An empty
// text gets the address of the shared ion_reader_empty_text instead of null and needs no
// allocation; that constant must not be written to.
iERR ion_reader_copy_to_value_owner(ION_READER *reader, const BYTE *bytes, SIZE len, ION_STRING *p_out)
{
    BYTE *dst = (BYTE *)ion_reader_empty_text;
    if (len > 0) {
        dst = (BYTE *)ion_reader_alloc_value(reader, len);
        if (!dst) return ion_fail(IERR_NO_MEMORY);
        std::memcpy(dst, bytes, (size_t)len);
    }
    p_out->value = dst;
    p_out->length = len;
    return IERR_OK;
}

// The owner is made on the first request after opening or after it was freed. The memory needs no
// separate release: it stays valid until a next at depth 0, a seek, a reset or the close.
void *ion_reader_alloc_value(ION_READER *reader, SIZE size)
{
    if (!reader->value_owner) {
        reader->value_owner = ion_allocation_alloc_owner(kValueOwnerHead);
        if (!reader->value_owner) return nullptr;
    }
    return ion_allocation_alloc_with_owner(reader->value_owner, size);
}

// Frees the tables read from or copied for the data. When the current table lives in that owner,
// the reader is switched to the system table first, since current_symtab would otherwise point
// into freed memory. A current table with another owner is left in place.
void ion_reader_free_table_owner(ION_READER *r)
{
    if (!r->table_owner) return;
    ION_SYMBOL_TABLE *system = nullptr;
    if (ion_symbol_table_get_system_table(&system, ION_SYSTEM_VERSION) == IERR_OK &&
        r->current_symtab && r->current_symtab->owner == r->table_owner)
        r->current_symtab = system;
    ion_free_owner(r->table_owner);
    r->table_owner = nullptr;
}

// A reader holds one table owner at a time: the previous one is freed before the new one is made,
// so its tables must not be needed any more. The new owner stays the reader's, and the caller only
// allocates from it.
iERR ion_reader_new_table_owner(ION_READER *reader, hOWNER *p_owner)
{
    if (!reader || !p_owner) return ion_fail(IERR_INVALID_ARG);
    ion_reader_free_table_owner(reader);
    reader->table_owner = ion_allocation_alloc_owner(kValueOwnerHead);
    if (!reader->table_owner) return ion_fail(IERR_NO_MEMORY);
    *p_owner = reader->table_owner;
    return IERR_OK;
}

// Makes the table current and takes over its owner, which the reader will free later; a null owner
// means that the reader has nothing to free for this table. If the owner is the one already held,
// only the current table changes, because freeing it would destroy the new table as well.
void ion_reader_install_table(ION_READER *reader, ION_SYMBOL_TABLE *table, hOWNER table_owner)
{
    hOWNER old = reader->table_owner;
    reader->current_symtab = table;
    if (table_owner != old) {
        reader->table_owner = table_owner;
        if (old) ion_free_owner(old);
    }
}

// ---------------------------------------------------------------- opening and closing

iERR ion_reader_open_bytes(ION_READER **p_reader, BYTE *buffer, SIZE buffer_length,
                           ION_READER_OPTIONS *p_options)
{
    // A length of 0 is accepted as empty data, but the buffer pointer must still be non-null.
    if (!p_reader || !buffer || buffer_length < 0) return ion_fail(IERR_INVALID_ARG);
    *p_reader = nullptr;
    ION_STREAM *stream = nullptr;
    ION_CHECK(ion_stream_open_buffer(buffer, buffer_length, buffer_length, TRUE, &stream));
    // The start of the buffer serves as lead, so the kind is decided without reading from the
    // stream. From this call on, open_over_stream is responsible for closing the stream on
    // failure.
    return open_over_stream(p_reader, stream, TRUE, buffer, buffer_length, p_options);
}

// The handler is called during opening already, because the first bytes are needed to choose
// between binary and text.
iERR ion_reader_open_stream(ION_READER **p_reader, void *handler_state,
                            ION_STREAM_HANDLER fn_input_handler, ION_READER_OPTIONS *p_options)
{
    if (!p_reader || !fn_input_handler) return ion_fail(IERR_INVALID_ARG);
    *p_reader = nullptr;
    ION_STREAM *stream = nullptr;
    ION_CHECK(ion_stream_open_handler_in(fn_input_handler, handler_state, &stream));
    return open_over_stream(p_reader, stream, TRUE, nullptr, 0, p_options);
}

// The stream stays the caller's: neither a failed opening nor ion_reader_close closes it. Reading
// starts wherever the stream stands, so the marker is looked for there and not at the stream's
// beginning.
iERR ion_reader_open(ION_READER **p_reader, ION_STREAM *stream, ION_READER_OPTIONS *p_options)
{
    if (!p_reader || !stream) return ion_fail(IERR_INVALID_ARG);
    *p_reader = nullptr;
    return open_over_stream(p_reader, stream, FALSE, nullptr, 0, p_options);
}

// The reader is gone after this call even when an error is returned, so it must not be closed a
// second time.
iERR ion_reader_close(ION_READER *reader)
{
    if (!reader) return ion_fail(IERR_INVALID_ARG);
    iERR err = reader_free(reader);
    return err ? ion_fail(err) : IERR_OK;
}

// Moves the reader to new data while keeping its options and catalog. The kind chosen at opening
// is kept too: a binary reader accepts only data that begins with the version marker, a text
// reader only data that does not.
iERR ion_reader_reset_stream_handler(ION_READER *reader, void *handler_state,
                                     ION_STREAM_HANDLER fn_input_handler)
{
    if (!reader || !fn_input_handler) return ion_fail(IERR_INVALID_ARG);
    const int32_t kind = reader->type;
    if (kind != ion_type_binary_reader && kind != ion_type_text_reader)
        return ion_fail(IERR_INVALID_STATE);
    ION_CHECK(reset_onto_handler(reader, handler_state, fn_input_handler));
    BYTE lead[ION_VERSION_MARKER_LENGTH];
    SIZE lead_len = 0;
    ION_CHECK(sniff_stream(reader->stream, lead, &lead_len));
    bool binary = is_binary_lead(lead, lead_len);
    auto close = VARIANT_OP(reader, close);
    // The kind's old state is closed and built anew while the new stream is already in place and
    // its first bytes have been put back, so initialize starts at the beginning of the new data.
    if (close) ION_CHECK(close(reader));
    auto init = VARIANT_OP(reader, initialize);
    if (init) ION_CHECK(init(reader));
    // Compared only now, so on a mismatch the reader is already on the new stream with fresh
    // state; the caller gets IERR_INVALID_STATE but not the old data back.
    if (binary != (kind == ion_type_binary_reader)) return ion_fail(IERR_INVALID_STATE);
    return IERR_OK;
}

// Unlike ion_reader_reset_stream_handler, this does not look at the first bytes: the data is taken
// to be of the reader's present kind. The kind's state is kept and told to start over, with
// data_end passed on to it.
iERR ion_reader_reset_stream(ION_READER *reader, void *handler_state,
                             ION_STREAM_HANDLER fn_input_handler, POSITION data_end)
{
    if (!reader || !fn_input_handler) return ion_fail(IERR_INVALID_ARG);
    // Tested before reset_onto_handler, which would otherwise have replaced the stream of a reader
    // that cannot be used anyway.
    if (!variant_of(reader)) return ion_fail(IERR_INVALID_STATE);
    ION_CHECK(reset_onto_handler(reader, handler_state, fn_input_handler));
    auto reset = VARIANT_OP(reader, reset);
    if (!reset) return ion_fail(IERR_INVALID_STATE);
    return reset(reader, data_end);
}

// Moves within the same stream and leaves the current symbol table as it is. Texts handed out
// before and the loaded integer are dropped, and the reader is at depth 0 afterwards, even if it
// stood inside a container.
iERR ion_reader_seek(ION_READER *reader, POSITION offset, POSITION length)
{
    if (!reader || offset < 0) return ion_fail(IERR_INVALID_ARG);
    auto reset = VARIANT_OP(reader, reset);
    if (!reset) return ion_fail(IERR_INVALID_STATE);
    ION_CHECK(ion_stream_seek(reader->stream, offset));
    reader->_eof = FALSE;
    recycle_value_owner(reader);
    clear_value_area(reader);
    POSITION end = -1;
    // Offset 100 with length 50 gives the end 150; a negative length leaves the end at -1.
    // Comparing with ION_NO_END - offset avoids forming a sum that could overflow, and a length
    // too large for that is cut to ION_NO_END.
    if (length >= 0) end = length > ION_NO_END - offset ? ION_NO_END : offset + length;
    ION_CHECK(reset(reader, end));
    reader->depth = 0;
    return IERR_OK;
}

// ---------------------------------------------------------------- walking

iERR ion_reader_next(ION_READER *reader, ION_TYPE *p_value_type)
{
    if (!reader || !p_value_type) return ion_fail(IERR_INVALID_ARG);
    auto next = VARIANT_OP(reader, next);
    if (!next) return ion_fail(IERR_INVALID_STATE);
    // Texts are recycled only between top-level values. Strings read while walking inside one
    // struct thus stay valid together until the next call at depth 0, and the value owner grows
    // meanwhile.
    if (reader->depth == 0) recycle_value_owner(reader);
    return next(reader, p_value_type);
}

iERR ion_reader_step_in(ION_READER *reader)
{
    if (!reader) return ion_fail(IERR_INVALID_ARG);
    auto step_in = VARIANT_OP(reader, step_in);
    if (!step_in) return ion_fail(IERR_INVALID_STATE);
    iERR err = step_in(reader);
    // reader->depth is the layer's own count, kept in step with the kind's reader so that
    // ion_reader_next can test it without a dispatch. After a failure the count is fetched instead
    // of guessed.
    if (!err) reader->depth++;
    else sync_depth(reader);
    return err;
}

iERR ion_reader_step_out(ION_READER *reader)
{
    if (!reader) return ion_fail(IERR_INVALID_ARG);
    auto step_out = VARIANT_OP(reader, step_out);
    if (!step_out) return ion_fail(IERR_INVALID_STATE);
    iERR err = step_out(reader);
    // The count must not drop below 0; if it is already 0 although the step succeeded, the kind's
    // own depth is taken over.
    if (!err && reader->depth > 0) reader->depth--;
    else sync_depth(reader);
    return err;
}

// Asks the kind's reader and not the count in reader->depth, so the answer comes from the state
// that really moves.
iERR ion_reader_get_depth(ION_READER *reader, SIZE *p_depth)
{
    if (!reader || !p_depth) return ion_fail(IERR_INVALID_ARG);
    CALL_VARIANT(reader, get_depth, p_depth);
}

iERR ion_reader_get_type(ION_READER *reader, ION_TYPE *p_value_type)
{
    if (!reader || !p_value_type) return ion_fail(IERR_INVALID_ARG);
    CALL_VARIANT(reader, get_type, p_value_type);
}

iERR ion_reader_is_null(ION_READER *reader, BOOL *p_is_null)
{
    if (!reader || !p_is_null) return ion_fail(IERR_INVALID_ARG);
    CALL_VARIANT(reader, is_null, p_is_null);
}

iERR ion_reader_get_field_name(ION_READER *reader, ION_STRING *p_str)
{
    if (!reader || !p_str) return ion_fail(IERR_INVALID_ARG);
    CALL_VARIANT(reader, get_field_name, p_str);
}

iERR ion_reader_get_field_sid(ION_READER *reader, SID *p_sid)
{
    if (!reader || !p_sid) return ion_fail(IERR_INVALID_ARG);
    CALL_VARIANT(reader, get_field_sid, p_sid);
}

iERR ion_reader_has_any_annotations(ION_READER *reader, BOOL *p_has_annotations)
{
    if (!reader || !p_has_annotations) return ion_fail(IERR_INVALID_ARG);
    CALL_VARIANT(reader, has_any_annotations, p_has_annotations);
}

iERR ion_reader_has_annotation(ION_READER *reader, ION_STRING *annotation, BOOL *p_annotation_found)
{
    // An empty annotation text is refused as a bad argument; it does not count as "not found".
    if (!reader || !annotation || !annotation->value || annotation->length <= 0 || !p_annotation_found)
        return ion_fail(IERR_INVALID_ARG);
    CALL_VARIANT(reader, has_annotation, annotation, p_annotation_found);
}

iERR ion_reader_get_annotation_count(ION_READER *reader, SIZE *p_count)
{
    if (!reader || !p_count) return ion_fail(IERR_INVALID_ARG);
    CALL_VARIANT(reader, get_annotation_count, p_count);
}

iERR ion_reader_get_annotation(ION_READER *reader, SIZE idx, ION_STRING *p_str)
{
    if (!reader || idx < 0 || !p_str) return ion_fail(IERR_INVALID_ARG);
    CALL_VARIANT(reader, get_annotation, idx, p_str);
}

iERR ion_reader_get_field_token(ION_READER *reader, ION_STRING *p_text, SID *p_sid)
{
    if (!reader || !p_text || !p_sid) return ion_fail(IERR_INVALID_ARG);
    CALL_VARIANT(reader, get_field_token, p_text, p_sid);
}

iERR ion_reader_get_annotation_token(ION_READER *reader, SIZE idx, ION_STRING *p_text, SID *p_sid)
{
    if (!reader || idx < 0 || !p_text || !p_sid) return ion_fail(IERR_INVALID_ARG);
    CALL_VARIANT(reader, get_annotation_token, idx, p_text, p_sid);
}

iERR ion_reader_get_annotations(ION_READER *reader, ION_STRING *p_strs, SIZE max_count, SIZE *p_count)
{
    // A null array is allowed when max_count is 0, and p_count is required in every case.
    if (!reader || max_count < 0 || (!p_strs && max_count > 0) || !p_count)
        return ion_fail(IERR_INVALID_ARG);
    CALL_VARIANT(reader, get_annotations, p_strs, max_count, p_count);
}

iERR ion_reader_get_annotation_sids(ION_READER *reader, SID *p_sids, SIZE max_count, SIZE *p_count)
{
    if (!reader || max_count < 0 || (!p_sids && max_count > 0) || !p_count)
        return ion_fail(IERR_INVALID_ARG);
    CALL_VARIANT(reader, get_annotation_sids, p_sids, max_count, p_count);
}

iERR ion_reader_get_value_offset(ION_READER *reader, POSITION *p_offset)
{
    if (!reader || !p_offset) return ion_fail(IERR_INVALID_ARG);
    CALL_VARIANT(reader, get_value_offset, p_offset);
}

iERR ion_reader_get_value_length(ION_READER *reader, SIZE *p_length)
{
    if (!reader || !p_length) return ion_fail(IERR_INVALID_ARG);
    CALL_VARIANT(reader, get_value_length, p_length);
}

iERR ion_reader_get_position(ION_READER *reader, int64_t *p_bytes, int32_t *p_line, int32_t *p_offset)
{
    // The outputs are checked before the reader because a null reader is a valid argument here: it
    // yields -1 for all three values and IERR_OK.
    if (!p_bytes || !p_line || !p_offset) return ion_fail(IERR_INVALID_ARG);
    if (!reader) {
        *p_bytes = -1;
        *p_line = -1;
        *p_offset = -1;
        return IERR_OK;
    }
    CALL_VARIANT(reader, get_position, p_bytes, p_line, p_offset);
}

// ---------------------------------------------------------------- scalars

iERR ion_reader_read_null(ION_READER *reader, ION_TYPE *p_value)
{
    if (!reader || !p_value) return ion_fail(IERR_INVALID_ARG);
    CALL_VARIANT(reader, read_null, p_value);
}

iERR ion_reader_read_bool(ION_READER *reader, BOOL *p_value)
{
    if (!reader || !p_value) return ion_fail(IERR_INVALID_ARG);
    CALL_VARIANT(reader, read_bool, p_value);
}

iERR ion_reader_read_int(ION_READER *reader, int *p_value)
{
    if (!reader || !p_value) return ion_fail(IERR_INVALID_ARG);
    // The cast relies on int being 32 bits wide, so that both functions share one operation.
    CALL_VARIANT(reader, read_int32, (int32_t *)p_value);
}

iERR ion_reader_read_int32(ION_READER *reader, int32_t *p_value)
{
    if (!reader || !p_value) return ion_fail(IERR_INVALID_ARG);
    CALL_VARIANT(reader, read_int32, p_value);
}

iERR ion_reader_read_int64(ION_READER *reader, int64_t *p_value)
{
    if (!reader || !p_value) return ion_fail(IERR_INVALID_ARG);
    CALL_VARIANT(reader, read_int64, p_value);
}

// The same function under the name the SDK's parsers call.
iERR ion_reader_checked_call(ION_READER *reader, int64_t *p_value)
    __attribute__((alias("ion_reader_read_int64")));

iERR ion_reader_read_ion_int(ION_READER *reader, ION_INT *p_value)
{
    if (!reader || !p_value) return ion_fail(IERR_INVALID_ARG);
    CALL_VARIANT(reader, read_ion_int, p_value);
}

iERR ion_reader_read_double(ION_READER *reader, double *p_value)
{
    if (!reader || !p_value) return ion_fail(IERR_INVALID_ARG);
    CALL_VARIANT(reader, read_double, p_value);
}

iERR ion_reader_read_decimal(ION_READER *reader, decQuad *p_value)
{
    if (!reader || !p_value) return ion_fail(IERR_INVALID_ARG);
    CALL_VARIANT(reader, read_decimal, p_value);
}

iERR ion_reader_read_timestamp(ION_READER *reader, ION_TIMESTAMP *p_value)
{
    if (!reader || !p_value) return ion_fail(IERR_INVALID_ARG);
    CALL_VARIANT(reader, read_timestamp, p_value);
}

iERR ion_reader_read_symbol_sid(ION_READER *reader, SID *p_value)
{
    if (!reader || !p_value) return ion_fail(IERR_INVALID_ARG);
    CALL_VARIANT(reader, read_symbol_sid, p_value);
}

iERR ion_reader_read_symbol_token(ION_READER *reader, ION_STRING *p_text, SID *p_sid)
{
    if (!reader || !p_text || !p_sid) return ion_fail(IERR_INVALID_ARG);
    CALL_VARIANT(reader, read_symbol_token, p_text, p_sid);
}

iERR ion_reader_get_string_length(ION_READER *reader, SIZE *p_length)
{
    if (!reader || !p_length) return ion_fail(IERR_INVALID_ARG);
    CALL_VARIANT(reader, get_string_length, p_length);
}

iERR ion_reader_read_string(ION_READER *reader, ION_STRING *p_value)
{
    if (!reader || !p_value) return ion_fail(IERR_INVALID_ARG);
    CALL_VARIANT(reader, read_string, p_value);
}

iERR ion_reader_read_partial_string(ION_READER *reader, BYTE *p_buf, SIZE buf_max, SIZE *p_length)
{
    // A null buffer is accepted only together with buf_max 0. The length output is required, since
    // it is the only way to report a count.
    if (!reader || buf_max < 0 || (!p_buf && buf_max > 0) || !p_length)
        return ion_fail(IERR_INVALID_ARG);
    CALL_VARIANT(reader, read_partial_string, p_buf, buf_max, p_length);
}

iERR ion_reader_get_lob_size(ION_READER *reader, SIZE *p_length)
{
    if (!reader || !p_length) return ion_fail(IERR_INVALID_ARG);
    CALL_VARIANT(reader, get_lob_size, p_length);
}

iERR ion_reader_read_lob_bytes(ION_READER *reader, BYTE *p_buf, SIZE buf_max, SIZE *p_length)
{
    if (!reader || buf_max < 0 || (!p_buf && buf_max > 0) || !p_length)
        return ion_fail(IERR_INVALID_ARG);
    CALL_VARIANT(reader, read_lob_bytes, p_buf, buf_max, p_length);
}

iERR ion_reader_read_partial_lob_bytes(ION_READER *reader, BYTE *p_buf, SIZE buf_max, SIZE *p_length)
{
    if (!reader || buf_max < 0 || (!p_buf && buf_max > 0) || !p_length)
        return ion_fail(IERR_INVALID_ARG);
    CALL_VARIANT(reader, read_partial_lob_bytes, p_buf, buf_max, p_length);
}

// First half of a pair: the kind's reader loads the integer, and ion_reader_get_loaded_int then
// hands out the result from the reader's fields.
iERR ion_reader_load_int_value(ION_READER *reader)
{
    if (!reader) return ion_fail(IERR_INVALID_ARG);
    auto load = VARIANT_OP(reader, load_int_value);
    if (!load) return ion_fail(IERR_INVALID_STATE);
    return load(reader);
}

// Returns the fields as they stand and does not check that a load took place, so
// ion_reader_load_int_value must have succeeded first. Each output may be null if it is not
// wanted.
iERR ion_reader_get_loaded_int(ION_READER *reader, BOOL *p_is_int64, int64_t *p_int64, ION_INT **p_iint)
{
    if (!reader) return ion_fail(IERR_INVALID_ARG);
    if (p_is_int64) *p_is_int64 = reader->int_is_int64;
    if (p_int64) *p_int64 = reader->int_value;
    // The big integer is given only when the value is not held as int64. It is the reader's own
    // record, not a copy, and a seek or reset initializes it again.
    if (p_iint) *p_iint = reader->int_is_int64 ? nullptr : reader->big_int;
    return IERR_OK;
}

// ---------------------------------------------------------------- symbol tables and catalog

iERR ion_reader_get_symbol_table(ION_READER *reader, ION_SYMBOL_TABLE **p_table)
{
    if (!reader || !p_table) return ion_fail(IERR_INVALID_ARG);
    // The table is handed out without a copy. One that lives in the reader's table owner is freed
    // when another owner takes its place or the reader is closed.
    if (!variant_of(reader)) return ion_fail(IERR_INVALID_STATE);
    *p_table = reader->current_symtab;
    return IERR_OK;
}

iERR ion_reader_set_symbol_table(ION_READER *reader, ION_SYMBOL_TABLE *table)
{
    if (!reader || !table) return ion_fail(IERR_INVALID_ARG);
    if (!variant_of(reader)) return ion_fail(IERR_INVALID_STATE);
    ION_SYMBOL_TABLE *system = nullptr;
    ION_CHECK(ion_symbol_table_get_system_table(&system, ION_SYSTEM_VERSION));
    // These tables need no copy: the system table is shared, and the other two already live in
    // memory belonging to the reader. The table owner is left as it is, so switching back to a
    // table in it remains possible.
    if (table == system || table->owner == (hOWNER)reader ||
        (reader->table_owner && table->owner == reader->table_owner)) {
        reader->current_symtab = table;
        return IERR_OK;
    }
    // The copy goes into an owner of its own, freed when the reader moves on to another
    // table: a pooled reader given a table per use does not pile up copies.
    hOWNER owner = ion_allocation_alloc_owner(kValueOwnerHead);
    if (!owner) return ion_fail(IERR_NO_MEMORY);
    ION_SYMBOL_TABLE *clone = nullptr;
    iERR err = ion_symbol_table_clone(table, &clone, owner);
    if (err) {
        // Until the clone has succeeded the reader is untouched and keeps its current table.
        ion_free_owner(owner);
        return ion_fail(err);
    }
    ion_reader_install_table(reader, clone, owner);
    return IERR_OK;
}

iERR ion_reader_borrow_symbol_table(ION_READER *reader, ION_SYMBOL_TABLE *table)
{
    if (!reader || !table) return ion_fail(IERR_INVALID_ARG);
    if (!variant_of(reader)) return ion_fail(IERR_INVALID_STATE);
    // Only a locked table is safe to share: lookups in it change nothing.
    if (!table->is_locked) return ion_fail(IERR_INVALID_STATE);
    // The null owner tells the reader that it must not free this table, so the caller has to keep
    // it alive for as long as the reader uses it. An earlier table owner of the reader is freed
    // here.
    ion_reader_install_table(reader, table, nullptr);
    return IERR_OK;
}

iERR ion_reader_get_catalog(ION_READER *reader, ION_CATALOG **p_catalog)
{
    // The result is either the catalog from the options or the one the reader opened for itself;
    // the latter ends with the reader.
    if (!reader || !p_catalog) return ion_fail(IERR_INVALID_ARG);
    if (!variant_of(reader)) return ion_fail(IERR_INVALID_STATE);
    *p_catalog = reader->_catalog;
    return IERR_OK;
}
