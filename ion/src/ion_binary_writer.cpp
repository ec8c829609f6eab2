// Binary back end of the writer. Values go into an in-memory value stream without the
// headers of containers, lobs and annotation wrappers; each such header is a patch that is
// inserted when the section is emitted, so every length is exact and minimal.
#include <vector>

#include "ion_binary.h"
#include "ion_errors_internal.h"
#include "ion_helpers.h"
#include "ion_int.h"
#include "ion_stream.h"
#include "ion_symbol_table_impl.h"
#include "ion_timestamp.h"
#include "ion_writer_impl.h"

namespace {

const SIZE kCopyChunk = 16384;
const SIZE kIntPiece = 256;

inline ION_BINARY_WRITER_STATE *bstate(ION_WRITER *w) { return &w->binary; }

inline POSITION value_pos(ION_WRITER *w) { return ion_stream_get_position(w->binary.values); }

inline void add_to_top(ION_WRITER *w, int64_t n)
{
    if (w->binary.top) w->binary.top->length += n;
}

// Bytes of a type descriptor with its length field.
inline int64_t header_len(int64_t len)
{
    return 1 + (len >= ION_lnIsVarLen ? ion_binary_len_var_uint_64((uint64_t)len) : 0);
}

// A container's or wrapper's whole size from its content length.
inline int64_t closed_size(int64_t content)
{
    return content + (content >= ION_lnIsVarLen ? ion_binary_len_var_uint_64((uint64_t)content) : 0);
}

inline iERR write_bytes(ION_STREAM *stream, const BYTE *bytes, SIZE len)
{
    return ion_binary_write_byte_range(stream, bytes, 0, len);
}

iERR push_patch(ION_WRITER *w, int32_t type)
{
    ION_BINARY_WRITER_STATE *b = bstate(w);
    auto *p = (ION_BINARY_PATCH *)ion_collection_append(&b->patches);
    if (!p) return ion_fail(IERR_NO_MEMORY);
    p->position = value_pos(w);
    p->length = 0;
    p->type = type;
    p->parent = b->top;
    b->top = p;
    return IERR_OK;
}

// Pops the innermost patch and adds its final size to the one below.
void close_top_patch(ION_WRITER *w)
{
    ION_BINARY_WRITER_STATE *b = bstate(w);
    ION_BINARY_PATCH *p = b->top;
    b->top = p->parent;
    add_to_top(w, closed_size(p->length));
}

// After a container or lob closed: close a wrapper directly around it, then track
// whether the innermost open container is a struct.
void after_close(ION_WRITER *w)
{
    ION_BINARY_WRITER_STATE *b = bstate(w);
    if (b->top && b->top->type == TID_UTA) close_top_patch(w);
    w->in_struct = (b->top && b->top->type == TID_STRUCT) ? TRUE : FALSE;
}

// Ids of the pending annotations (texts are interned) and the bytes they take.
struct AnnotationIds {
    SID small[16];
    std::vector<SID> large;
    SID *ids = small;
    SIZE count = 0;
    int64_t len = 0;
};

iERR annotation_ids(ION_WRITER *w, AnnotationIds *a)
{
    a->count = w->annotation_count;
    if (a->count > (SIZE)(sizeof a->small / sizeof a->small[0])) {
        a->large.resize((size_t)a->count);
        a->ids = a->large.data();
    }
    for (SIZE i = 0; i < a->count; i++) {
        SID sid = 0;
        ION_CHECK(ion_writer_annotation_sid_internal(w, i, &sid));
        if (sid < 0) return ion_fail(IERR_INVALID_STATE);   // 0: $0, of unknown text
        a->ids[i] = sid;
        a->len += ion_binary_len_var_uint_64((uint64_t)sid);
    }
    return IERR_OK;
}

iERR write_annotation_list(ION_WRITER *w, const AnnotationIds &a)
{
    ION_STREAM *out = w->binary.values;
    ION_CHECK(ion_binary_write_var_uint(out, (uint64_t)a.len));
    for (SIZE i = 0; i < a.count; i++) ION_CHECK(ion_binary_write_var_uint(out, (uint64_t)a.ids[i]));
    return IERR_OK;
}

// Ids of the pending field name (0 outside a struct) and annotations, interned before
// anything is written so that a refused text leaves the section as it was.
iERR value_ids(ION_WRITER *w, SID *p_field, AnnotationIds *a)
{
    *p_field = 0;
    if (w->binary.lob_type != tid_none) return ion_fail(IERR_INVALID_STATE);
    if (w->in_struct) {
        ION_CHECK(ion_writer_field_sid_internal(w, p_field));
        if (*p_field < 0) return ion_fail(IERR_INVALID_STATE);
    }
    if (w->annotation_count > 0) ION_CHECK(annotation_ids(w, a));
    return IERR_OK;
}

iERR write_field_id(ION_WRITER *w, SID field)
{
    if (!w->in_struct) return IERR_OK;
    ION_CHECK(ion_binary_write_var_uint(w->binary.values, (uint64_t)field));
    ion_writer_consume_field_name(w);
    return IERR_OK;
}

// Field id and annotation wrapper of a scalar whose encoded length is scalar_len.
// The caller adds everything written from *p_start on to the innermost patch.
iERR scalar_start(ION_WRITER *w, int64_t scalar_len, POSITION *p_start)
{
    SID field = 0;
    AnnotationIds a;
    ION_CHECK(value_ids(w, &field, &a));
    *p_start = value_pos(w);
    ION_CHECK(write_field_id(w, field));
    if (a.count > 0) {
        int64_t wrapper = ion_binary_len_var_uint_64((uint64_t)a.len) + a.len + scalar_len;
        ION_CHECK(ion_binary_write_type_desc(w->binary.values, TID_UTA, wrapper));
        ION_CHECK(write_annotation_list(w, a));
        ion_writer_clear_annotations_internal(w);
    }
    return IERR_OK;
}

inline void scalar_end(ION_WRITER *w, POSITION start)
{
    add_to_top(w, value_pos(w) - start);
}

// Field id and annotations of a container or lob, then its own patch.
iERR open_start(ION_WRITER *w, int32_t type)
{
    SID field = 0;
    AnnotationIds a;
    ION_CHECK(value_ids(w, &field, &a));
    POSITION start = value_pos(w);
    ION_CHECK(write_field_id(w, field));
    if (a.count > 0) {
        add_to_top(w, value_pos(w) - start + 1);  // field id and the wrapper's type byte
        ION_CHECK(push_patch(w, TID_UTA));
        start = value_pos(w);
        ION_CHECK(write_annotation_list(w, a));
        ion_writer_clear_annotations_internal(w);
    }
    add_to_top(w, value_pos(w) - start + 1);  // and the value's own type byte
    return push_patch(w, type);
}

// The VarUInt of value at p; the end of it.
inline BYTE *put_var_uint(BYTE *p, uint64_t value)
{
    BYTE bytes[ION_BINARY_MAX_VAR_LEN];
    int n = ION_BINARY_MAX_VAR_LEN;
    bytes[--n] = (BYTE)(0x80 | (value & 0x7F));
    for (value >>= 7; value; value >>= 7) bytes[--n] = (BYTE)(value & 0x7F);
    while (n < ION_BINARY_MAX_VAR_LEN) *p++ = bytes[n++];
    return p;
}

// The type descriptor of type with len content bytes at p; the end of it.
inline BYTE *put_type_desc(BYTE *p, int type, int64_t len)
{
    if (len < ION_lnIsVarLen) {
        *p++ = (BYTE)((type << 4) | (int)len);
        return p;
    }
    *p++ = (BYTE)((type << 4) | ION_lnIsVarLen);
    return put_var_uint(p, (uint64_t)len);
}

// Annotations a scalar's header is built with in one piece; more go the long way.
const SIZE kHeaderAnnotations = 8;

// A scalar of the binary type with len content bytes: its field id, wrapper and type
// descriptor, then body() writes the contents (not called for an empty value). With few
// annotations the header is made in place and written at once.
template <class Body>
iERR write_scalar(ION_WRITER *w, int type, int64_t len, Body body)
{
    POSITION start = 0;
    if (w->annotation_count > kHeaderAnnotations) {
        ION_CHECK(scalar_start(w, header_len(len) + len, &start));
        ION_CHECK(ion_binary_write_type_desc(w->binary.values, type, len));
    } else {
        SID field = 0;
        AnnotationIds a;
        ION_CHECK(value_ids(w, &field, &a));
        start = value_pos(w);
        // Field, wrapper, annotation list and type descriptor: at most 10 + 11 + 10 + 8 * 5 + 11 bytes.
        BYTE head[96];
        BYTE *p = head;
        if (w->in_struct) p = put_var_uint(p, (uint64_t)field);
        if (a.count > 0) {
            const int64_t wrapper = ion_binary_len_var_uint_64((uint64_t)a.len) + a.len + header_len(len) + len;
            p = put_type_desc(p, TID_UTA, wrapper);
            p = put_var_uint(p, (uint64_t)a.len);
            for (SIZE i = 0; i < a.count; i++) p = put_var_uint(p, (uint64_t)a.ids[i]);
        }
        p = put_type_desc(p, type, len);
        const SIZE n = (SIZE)(p - head);
        SIZE written = 0;
        ION_CHECK(ion_stream_write(w->binary.values, head, n, &written));
        if (written != n) return ion_fail(IERR_WRITE_ERROR);
        if (w->in_struct) ion_writer_consume_field_name(w);
        if (a.count > 0) ion_writer_clear_annotations_internal(w);
    }
    if (len > 0) ION_CHECK(body(w->binary.values));
    scalar_end(w, start);
    return IERR_OK;
}

iERR write_type_and_bytes(ION_WRITER *w, int type, const BYTE *bytes, SIZE len)
{
    return write_scalar(w, type, len, [=](ION_STREAM *out) { return write_bytes(out, bytes, len); });
}

// A scalar whose contents are the UInt of mag (ints and symbol ids).
iERR write_uint_scalar(ION_WRITER *w, int type, uint64_t mag)
{
    return write_scalar(w, type, ion_binary_len_uint_64(mag),
                        [=](ION_STREAM *out) { return ion_binary_write_uint(out, mag); });
}

iERR write_null_byte(ION_WRITER *w, int type)
{
    POSITION start = 0;
    ION_CHECK(scalar_start(w, 1, &start));
    ION_CHECK(ion_stream_write_byte(w->binary.values, (type << 4) | ION_lnIsNull));
    scalar_end(w, start);
    return IERR_OK;
}

// ---------------------------------------------------------------- local symbol table

int64_t string_size(const ION_STRING *s)
{
    if (!s->value) return 1;
    return header_len(s->length) + s->length;
}

int64_t int_field_size(int64_t value)
{
    return 1 + 1 + ion_binary_len_uint_64(ion_helpers_abs64(value));
}

// Contents of an import's struct: name, version and (when set) max_id fields.
int64_t import_size(const ION_SYMBOL_TABLE_IMPORT *imp)
{
    int64_t n = 1 + string_size(&imp->name) + int_field_size(imp->version);
    if (imp->max_id > 0) n += int_field_size(imp->max_id);
    return n;
}

bool owns(const ION_SYMBOL_TABLE *table, const ION_SYMBOL *sym)
{
    return sym->owning_table == table;
}

// The table as an annotated struct: $ion_symbol_table::{imports:[...], symbols:[...]}.
// Own symbols whose ids do not follow on from the rest are written as a struct keyed by id.
iERR write_local_table(ION_WRITER *w, ION_SYMBOL_TABLE *table)
{
    if ((table->name.value && table->name.length > 0) || table->version >= 1)
        return ion_fail(IERR_INVALID_SYMBOL_TABLE);
    ION_STREAM *out = w->output;

    int64_t imports_len = 0;
    ION_COLLECTION_FOR_EACH(&table->import_list, node) {
        int64_t n = import_size((ION_SYMBOL_TABLE_IMPORT *)ION_COLLECTION_NODE_DATA(node));
        imports_len += header_len(n) + n;
    }

    SID foreign_max = 0;
    SID prev = 0;
    bool any_own = false, consecutive = true;
    int64_t own_list_len = 0, own_struct_len = 0;
    ION_COLLECTION_FOR_EACH(&table->symbols, node) {
        auto *sym = (ION_SYMBOL *)ION_COLLECTION_NODE_DATA(node);
        if (!owns(table, sym)) {
            if (!any_own && sym->sid > foreign_max) foreign_max = sym->sid;
            if (any_own) consecutive = false;
            continue;
        }
        if (!any_own) {
            if ((int64_t)sym->sid != (int64_t)foreign_max + 1) consecutive = false;
        } else if ((int64_t)sym->sid != (int64_t)prev + 1) {
            consecutive = false;
        }
        any_own = true;
        prev = sym->sid;
        own_list_len += string_size(&sym->value);
        own_struct_len += ion_binary_len_var_uint_64((uint64_t)sym->sid) + string_size(&sym->value);
    }
    int64_t symbols_len = consecutive ? own_list_len : own_struct_len;

    int64_t content = 0;
    if (table->import_list._count > 0) content += 1 + header_len(imports_len) + imports_len;
    if (any_own) content += 1 + header_len(symbols_len) + symbols_len;
    int64_t struct_size = header_len(content) + content;
    int64_t wrapper = 2 + struct_size;
    int64_t total = header_len(wrapper) + wrapper;

    POSITION before = ion_stream_get_position(out);
    ION_CHECK(ion_binary_write_type_desc(out, TID_UTA, wrapper));
    ION_CHECK(ion_stream_write_byte(out, 0x81));
    ION_CHECK(ion_stream_write_byte(out, 0x80 | ION_SYS_SID_SYMBOL_TABLE));
    ION_CHECK(ion_binary_write_type_desc(out, TID_STRUCT, content));
    if (table->import_list._count > 0) {
        ION_CHECK(ion_binary_write_var_uint(out, ION_SYS_SID_IMPORTS));
        ION_CHECK(ion_binary_write_type_desc(out, TID_LIST, imports_len));
        ION_COLLECTION_FOR_EACH(&table->import_list, node) {
            auto *imp = (ION_SYMBOL_TABLE_IMPORT *)ION_COLLECTION_NODE_DATA(node);
            ION_CHECK(ion_binary_write_type_desc(out, TID_STRUCT, import_size(imp)));
            ION_CHECK(ion_binary_write_field_string(out, ION_SYS_SID_NAME, &imp->name));
            ION_CHECK(ion_binary_write_field_int32(out, ION_SYS_SID_VERSION, imp->version));
            if (imp->max_id > 0) ION_CHECK(ion_binary_write_field_int32(out, ION_SYS_SID_MAX_ID, imp->max_id));
        }
    }
    if (any_own) {
        ION_CHECK(ion_binary_write_var_uint(out, ION_SYS_SID_SYMBOLS));
        ION_CHECK(ion_binary_write_type_desc(out, consecutive ? TID_LIST : TID_STRUCT, symbols_len));
        ION_COLLECTION_FOR_EACH(&table->symbols, node) {
            auto *sym = (ION_SYMBOL *)ION_COLLECTION_NODE_DATA(node);
            if (!owns(table, sym)) continue;
            if (consecutive) ION_CHECK(ion_binary_write_string(out, &sym->value));
            else ION_CHECK(ion_binary_write_field_string(out, sym->sid, &sym->value));
        }
    }
    if (ion_stream_get_position(out) - before != total) return ion_fail(IERR_INVALID_STATE);
    return IERR_OK;
}

// ---------------------------------------------------------------- emission

// Copies len bytes of the value stream to the output.
iERR copy_values(ION_WRITER *w, int64_t len, BYTE *chunk)
{
    while (len > 0) {
        SIZE want = len < kCopyChunk ? (SIZE)len : kCopyChunk;
        SIZE got = 0;
        iERR err = ion_stream_read(w->binary.values, chunk, want, &got);
        if (err && err != IERR_EOF) return ion_fail(err);
        if (got != want) return ion_fail(IERR_READ_ERROR);
        SIZE put = 0;
        ION_CHECK(ion_stream_write(w->output, chunk, got, &put));
        if (put != got) return ion_fail(IERR_WRITE_ERROR);
        len -= got;
    }
    return IERR_OK;
}

void reset_section(ION_WRITER *w)
{
    ION_BINARY_WRITER_STATE *b = bstate(w);
    ion_collection_reset(&b->patches);
    b->top = nullptr;
    b->version_marker_written = FALSE;
    b->leading_marker_in_values = FALSE;
    w->symbol_table = nullptr;
    w->owns_symbol_table = FALSE;
    w->table_in_temp_owner = FALSE;
    w->symbols_changed = FALSE;
    w->in_struct = FALSE;
}

iERR write_section(ION_WRITER *w)
{
    ION_BINARY_WRITER_STATE *b = bstate(w);
    ION_SYMBOL_TABLE *table = w->symbol_table;
    bool write_table = table && (w->symbols_changed || table->import_list._count > 0);
    bool skip_leading_marker = false;
    if (!b->version_marker_written || write_table) {
        ION_CHECK(write_bytes(w->output, ION_VERSION_MARKER, ION_VERSION_MARKER_LENGTH));
        b->version_marker_written = TRUE;
        if (write_table) {
            ION_CHECK(write_local_table(w, table));
            // the table's own marker replaces one written for $ion_1_0 at the start
            skip_leading_marker = b->leading_marker_in_values != FALSE;
        }
    }
    ion_writer_drop_owned_table(w);

    POSITION end = value_pos(w);
    POSITION pos = skip_leading_marker ? ION_VERSION_MARKER_LENGTH : 0;
    ION_CHECK(ion_stream_seek(b->values, pos));
    BYTE chunk[kCopyChunk];
    ION_COLLECTION_FOR_EACH(&b->patches, node) {
        auto *p = (ION_BINARY_PATCH *)ION_COLLECTION_NODE_DATA(node);
        ION_CHECK(copy_values(w, p->position - pos, chunk));
        pos = p->position;
        ION_CHECK(ion_binary_write_type_desc(w->output, p->type, p->length));
    }
    return copy_values(w, end - pos, chunk);
}

// Writes the section and starts a new one. A failure while writing leaves the output
// partly written and drops the section.
iERR emit_section(ION_WRITER *w)
{
    ION_BINARY_WRITER_STATE *b = bstate(w);
    if (b->top || b->lob_type != tid_none) return ion_fail(IERR_INVALID_STATE);
    iERR err = write_section(w);
    reset_section(w);
    iERR seek_err = ion_stream_seek(b->values, 0);
    if (!seek_err) seek_err = ion_stream_truncate(b->values);
    if (!err) err = seek_err;
    return err ? ion_fail(err) : IERR_OK;
}

// ---------------------------------------------------------------- back-end operations

iERR bin_init(ION_WRITER *w)
{
    ION_BINARY_WRITER_STATE *b = bstate(w);
    w->in_struct = FALSE;
    w->symbols_changed = FALSE;
    b->version_marker_written = FALSE;
    b->leading_marker_in_values = FALSE;
    b->lob_type = tid_none;
    b->top = nullptr;
    ION_CHECK(ion_collection_open(w, &b->patches, (SIZE)sizeof(ION_BINARY_PATCH)));
    return ion_stream_open_memory(&b->values);
}

iERR bin_typed_null(ION_WRITER *w, ION_TYPE type)
{
    int code = ion_helpers_binary_type_of(type);
    if (code < TID_NULL || code > TID_STRUCT || code == TID_NEG_INT) return ion_fail(IERR_INVALID_STATE);
    return write_null_byte(w, code);
}

iERR bin_bool(ION_WRITER *w, BOOL value)
{
    POSITION start = 0;
    ION_CHECK(scalar_start(w, 1, &start));
    ION_CHECK(ion_stream_write_byte(w->binary.values, (TID_BOOL << 4) | (value ? 1 : 0)));
    scalar_end(w, start);
    return IERR_OK;
}

iERR bin_int64(ION_WRITER *w, int64_t value)
{
    return write_uint_scalar(w, value < 0 ? TID_NEG_INT : TID_POS_INT, ion_helpers_abs64(value));
}

iERR bin_ion_int(ION_WRITER *w, ION_INT *value)
{
    BOOL is_null = FALSE;
    ION_CHECK(ion_int_is_null(value, &is_null));
    if (is_null) return write_null_byte(w, TID_POS_INT);
    int32_t sign = 0;
    ION_CHECK(ion_int_signum(value, &sign));
    if (sign == 0) return bin_int64(w, 0);
    SIZE n = 0;
    ION_CHECK(ion_int_abs_bytes_length(value, &n));
    return write_scalar(w, sign < 0 ? TID_NEG_INT : TID_POS_INT, n, [=](ION_STREAM *out) {
        BYTE piece[kIntPiece];
        for (SIZE off = 0; off < n;) {
            SIZE got = 0;
            ION_CHECK(ion_int_to_abs_bytes(value, off, piece, kIntPiece, &got));
            if (got <= 0) return ion_fail(IERR_INVALID_STATE);
            ION_CHECK(write_bytes(out, piece, got));
            off += got;
        }
        return IERR_OK;
    });
}

iERR bin_double(ION_WRITER *w, double value)
{
    // only a positive zero is the empty float; -0.0 keeps its sign in eight bytes
    return write_scalar(w, TID_FLOAT, ion_binary_len_ion_float(value),
                        [=](ION_STREAM *out) { return ion_binary_write_double(out, value); });
}

iERR bin_decimal(ION_WRITER *w, const decQuad *value)
{
    if (!value) return write_null_byte(w, TID_DECIMAL);
    SIZE n = 0;
    ION_CHECK(ion_binary_len_decimal(value, &n));
    return write_scalar(w, TID_DECIMAL, n,
                        [=](ION_STREAM *out) { return ion_binary_write_decimal(out, value, &w->deccontext); });
}

iERR bin_timestamp(ION_WRITER *w, ION_TIMESTAMP *value)
{
    if (!value) return write_null_byte(w, TID_TIMESTAMP);
    SIZE n = 0;
    ION_CHECK(ion_timestamp_binary_length(value, &n));
    return write_scalar(w, TID_TIMESTAMP, n,
                        [=](ION_STREAM *out) { return ion_binary_write_timestamp(out, value, &w->deccontext); });
}

// $ion_1_0 at top level: a version marker opening a new section. Values already
// pending go out first, so the marker never lands inside a section's values.
iERR write_version_marker(ION_WRITER *w)
{
    ION_BINARY_WRITER_STATE *b = bstate(w);
    if (value_pos(w) > 0 || b->patches._count > 0) ION_CHECK(emit_section(w));
    ION_CHECK(write_bytes(b->values, ION_VERSION_MARKER, ION_VERSION_MARKER_LENGTH));
    b->version_marker_written = TRUE;
    b->leading_marker_in_values = TRUE;
    return IERR_OK;
}

iERR bin_symbol_sid(ION_WRITER *w, SID sid)
{
    ION_BINARY_WRITER_STATE *b = bstate(w);
    if (sid == ION_SYS_SID_IVM && !b->top && b->lob_type == tid_none && w->annotation_count == 0)
        return write_version_marker(w);
    return write_uint_scalar(w, TID_SYMBOL, (uint64_t)(uint32_t)sid);
}

iERR bin_symbol(ION_WRITER *w, ION_STRING *symbol)
{
    if (!symbol->value) return write_null_byte(w, TID_SYMBOL);
    if (w->binary.lob_type != tid_none) return ion_fail(IERR_INVALID_STATE);
    SID sid = 0;
    ION_CHECK(ion_writer_add_symbol(w, symbol, &sid));
    // a value given by text, $ion_1_0 included: only the id call writes a version marker
    return write_uint_scalar(w, TID_SYMBOL, (uint64_t)(uint32_t)sid);
}

iERR bin_string(ION_WRITER *w, ION_STRING *value)
{
    if (!value || !value->value) return write_null_byte(w, TID_STRING);
    if (value->length < 0) return ion_fail(IERR_INVALID_ARG);
    return write_type_and_bytes(w, TID_STRING, value->value, value->length);
}

iERR bin_clob(ION_WRITER *w, BYTE *value, SIZE length)
{
    if (!value) return write_null_byte(w, TID_CLOB);
    return write_type_and_bytes(w, TID_CLOB, value, length);
}

iERR bin_blob(ION_WRITER *w, BYTE *value, SIZE length)
{
    if (!value) return write_null_byte(w, TID_BLOB);
    return write_type_and_bytes(w, TID_BLOB, value, length);
}

iERR bin_start_lob(ION_WRITER *w, ION_TYPE lob_type)
{
    ION_CHECK(open_start(w, lob_type == tid_CLOB ? TID_CLOB : TID_BLOB));
    w->binary.lob_type = lob_type;
    return IERR_OK;
}

iERR bin_append_lob(ION_WRITER *w, BYTE *value, SIZE length)
{
    if (!value || length <= 0) return ion_fail(IERR_INVALID_ARG);
    if (w->binary.lob_type == tid_none) return ion_fail(IERR_INVALID_STATE);
    ION_CHECK(write_bytes(w->binary.values, value, length));
    add_to_top(w, length);
    return IERR_OK;
}

iERR bin_finish_lob(ION_WRITER *w)
{
    if (w->binary.lob_type == tid_none) return ion_fail(IERR_INVALID_ARG);
    close_top_patch(w);
    w->binary.lob_type = tid_none;
    after_close(w);
    return IERR_OK;
}

iERR bin_start_container(ION_WRITER *w, ION_TYPE container_type)
{
    int32_t type = container_type == tid_STRUCT ? TID_STRUCT : container_type == tid_LIST ? TID_LIST : TID_SEXP;
    ION_CHECK(open_start(w, type));
    w->in_struct = type == TID_STRUCT ? TRUE : FALSE;
    return IERR_OK;
}

iERR bin_finish_container(ION_WRITER *w)
{
    ION_BINARY_WRITER_STATE *b = bstate(w);
    if (!b->top || b->lob_type != tid_none) return ion_fail(IERR_INVALID_STATE);
    close_top_patch(w);
    after_close(w);
    if (!b->top && w->options.flush_every_value) ION_CHECK(emit_section(w));
    return IERR_OK;
}

iERR bin_emit(ION_WRITER *w)
{
    return emit_section(w);
}

iERR bin_close(ION_WRITER *w)
{
    ION_BINARY_WRITER_STATE *b = bstate(w);
    iERR err = IERR_OK;
    if (b->values && (b->patches._count > 0 || value_pos(w) > 0)) err = emit_section(w);
    if (!err && w->output && ion_stream_can_write(w->output)) err = ion_stream_flush(w->output);
    if (b->values) {
        iERR close_err = ion_stream_close(b->values);
        b->values = nullptr;
        if (!err) err = close_err;
    }
    return err ? ion_fail(err) : IERR_OK;
}

const ION_WRITER_BACKEND kBinaryBackend = {
    bin_init,          bin_typed_null, bin_bool,       bin_int64,        bin_ion_int,
    bin_double,        bin_decimal,    bin_timestamp,  bin_symbol_sid,   bin_symbol,
    bin_string,        bin_clob,       bin_blob,       bin_start_lob,    bin_append_lob,
    bin_finish_lob,    bin_start_container, bin_finish_container, bin_emit, bin_close,
};

}  // namespace

const ION_WRITER_BACKEND *ion_writer_binary_backend(void)
{
    return &kBinaryBackend;
}
