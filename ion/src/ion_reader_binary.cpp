// The binary reader: walks Ion 1.0 binary values over a stream, checking that no
// value crosses the end of its container, and applies version markers and local
// symbol tables met at the top level.
#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ion_alloc.h"
#include "ion_binary.h"
#include "ion_catalog_impl.h"
#include "ion_errors_internal.h"
#include "ion_helpers.h"
#include "ion_int.h"
#include "ion_reader_impl.h"
#include "ion_timestamp.h"

namespace {

// Strings longer than this over a stream of unknown length are gathered on the heap
// as they arrive before the reader's memory is taken for them.
constexpr int64_t kDirectStringLimit = 1 << 16;

inline ION_BINARY_READER *bin(ION_READER *r) { return &r->typed_reader.binary; }

// Gives the absolute position of the cursor: the stream offset of the buffer's first byte plus the
// distance into the buffer, so 4096 and 10 bytes in give 4106. The ends and starts kept in the
// reader are positions of this kind, because pointers would not survive a refill of the buffer.
inline POSITION pos_of(const ION_STREAM *s) { return s->_offset + (s->_curr - s->_buffer); }

// One byte, -1 at the end of the data.
inline iERR get_byte(ION_STREAM *s, int *p_c)
{
    if (s->_curr < s->_limit) {
        *p_c = *s->_curr++;
        return IERR_OK;
    }
    // The buffer is used up, so the stream has to fetch more or report the end.
    return ion_stream_read_byte(s, p_c);
}

// One byte inside a value: the end of the data gives 20.
inline iERR need_byte(ION_STREAM *s, int *p_c)
{
    ION_CHECK(get_byte(s, p_c));
    if (*p_c < 0) return ion_fail(IERR_UNEXPECTED_EOF);
    return IERR_OK;
}

// A VarUInt that must not exceed limit (36 otherwise).
iERR read_var_uint(ION_STREAM *s, uint64_t limit, uint64_t *p_value)
{
    uint64_t v = 0;
    int c = 0;
    do {
        ION_CHECK(need_byte(s, &c));
        // The shift below drops the top seven bits, so a value already using its top eight is
        // refused first. The limits passed in this reader are at most UINT32_MAX, where the check
        // after the shift trips earlier.
        if (v >> 56) return ion_fail(IERR_NUMERIC_OVERFLOW);
        // Each byte adds seven bits, the most significant first, and a set high bit marks the last
        // one: 02 8A gives (2 << 7) | 10 = 266.
        v = (v << 7) | (uint64_t)(c & 0x7F);
        if (v > limit) return ion_fail(IERR_NUMERIC_OVERFLOW);
    } while (!(c & 0x80));
    *p_value = v;
    return IERR_OK;
}

// Skips through the stream in steps, because ion_stream_skip counts in a SIZE while n may be
// larger. A step that comes back short means the data ended inside the value.
iERR skip_forward_slow(ION_STREAM *s, int64_t n)
{
    while (n > 0) {
        SIZE chunk = n > INT32_MAX ? INT32_MAX : (SIZE)n;
        SIZE done = 0;
        ION_CHECK(ion_stream_skip(s, chunk, &done));
        if (done < chunk) return ion_fail(IERR_UNEXPECTED_EOF);
        n -= done;
    }
    return IERR_OK;
}

// Moves the cursor when the target lies in the current buffer and leaves the rest to
// skip_forward_slow. Zero or a negative n moves nothing.
inline iERR skip_forward(ION_STREAM *s, int64_t n)
{
    if (n <= 0) return IERR_OK;
    if (s->_limit - s->_curr >= n) {
        s->_curr += n;
        return IERR_OK;
    }
    return skip_forward_slow(s, n);
}

// Reads exactly n bytes (20 when the data ends first).
iERR read_exact(ION_STREAM *s, BYTE *buf, int64_t n)
{
    // Leaving here for an empty read means buf is not touched.
    if (n <= 0) return IERR_OK;
    if (s->_limit - s->_curr >= n) {
        std::memcpy(buf, s->_curr, (size_t)n);
        s->_curr += n;
        return IERR_OK;
    }
    SIZE got = 0;
    // The callers keep n within a SIZE: read_string_bytes refuses longer strings, and read_piece
    // never asks for more than the caller's buffer holds.
    iERR err = ion_stream_read(s, buf, (SIZE)n, &got);
    // IERR_EOF is not returned as it is: the count check below turns it into IERR_UNEXPECTED_EOF,
    // since here the end falls inside a value.
    if (err && err != IERR_EOF) return ion_fail(err);
    if (got != n) return ion_fail(IERR_UNEXPECTED_EOF);
    return IERR_OK;
}

// Bytes surely present after the current position; -1 when the stream cannot tell.
int64_t known_data_left(const ION_STREAM *s)
{
    // A stream that is not paged has all its data in the one buffer, so the distance to the limit
    // is exact.
    if (!_ion_stream_is_paged(s)) return s->_limit - s->_curr;
    return -1;
}

// ---------------------------------------------------------------- value header

// Contents length from the descriptor; the VarUInt length follows for L 14.
iERR read_length(ION_STREAM *s, int tid, int64_t *p_len)
{
    // The high four bits are the type code and the low four are L. B3 is type 11, a list, with
    // three content bytes, while BE is a list whose length follows as a VarUInt.
    int t = tid >> 4;
    int l = tid & 0x0F;
    switch (t) {
    case TID_NULL:
        if (l != ION_lnIsNull) return ion_fail(IERR_INVALID_VALUE_START);
        *p_len = 0;
        return IERR_OK;
    // For a bool L is the value itself and not a length, so there are no content bytes.
    // bin_read_bool judges which values of L it accepts.
    case TID_BOOL:
        *p_len = 0;
        return IERR_OK;
    case TID_STRUCT:
        // For a struct L 1 means that a VarUInt length follows, as with L 14, so D1 cannot be
        // taken as one byte of contents.
        if (l == 1) l = ION_lnIsVarLen;   // sorted struct
        break;
    case 15:
        return ion_fail(IERR_INVALID_STATE);
    default:
        break;
    }
    if (l == ION_lnIsVarLen) {
        uint64_t len = 0;
        // The cap keeps a length from the data within 32 bits, so adding it to a position stays
        // far from the end of int64.
        ION_CHECK(read_var_uint(s, UINT32_MAX, &len));
        *p_len = (int64_t)len;
    } else if (l == ION_lnIsNull) {
        *p_len = 0;
    } else {
        *p_len = l;
    }
    return IERR_OK;
}

// An annotation_start of -1 means "no wrapper" to the methods that report annotations, offset and
// length, so it is cleared together with the ids. The count test spares a call for the usual value
// that has none.
inline void clear_annotations(ION_BINARY_READER *b)
{
    if (b->annotation_sids._count) ion_collection_reset(&b->annotation_sids);
    b->annotation_start = -1;
}

// ION_TYPE of each binary type code (14 and 15: none).
const ION_TYPE kTypeOfCode[16] = {tid_NULL,   tid_BOOL,   tid_INT,  tid_INT,  tid_FLOAT, tid_DECIMAL,
                                  tid_TIMESTAMP, tid_SYMBOL, tid_STRING, tid_CLOB, tid_BLOB, tid_LIST,
                                  tid_SEXP,   tid_STRUCT, tid_none, tid_none};

// Marks the end of the current level, not necessarily of the stream: stepping out clears _eof
// again through enter_level. With the state at BETWEEN the value readers refuse to run, while
// bin_get_type looks at _eof first and answers tid_EOF.
void set_eof(ION_READER *r)
{
    ION_BINARY_READER *b = bin(r);
    r->_eof = TRUE;
    b->value_type = tid_EOF;
    b->value_len = 0;
    b->state = ION_BINARY_STATE_BETWEEN;
    clear_annotations(b);
}

// After E0 at the top level: 1 when 01 00 EA follow (consumed), else the bytes are put back.
iERR check_version_marker(ION_STREAM *s, bool *p_is_marker)
{
    static const BYTE rest[3] = {0x01, 0x00, 0xEA};
    // With three bytes at hand they are only looked at, so a mismatch leaves nothing to put back.
    if (s->_limit - s->_curr >= 3) {
        *p_is_marker = std::memcmp(s->_curr, rest, 3) == 0;
        if (*p_is_marker) s->_curr += 3;
        return IERR_OK;
    }
    // The marker may straddle the end of the buffer, so it is read byte by byte and what was taken
    // is remembered.
    int got[3];
    int n = 0;
    bool match = true;
    while (n < 3) {
        int c = 0;
        ION_CHECK(get_byte(s, &c));
        // Recorded before it is compared, so that the byte that breaks the match is put back too.
        got[n++] = c;
        if (c != rest[n - 1]) {
            match = false;
            break;
        }
    }
    if (!match) {
        // Put back last byte first, which restores the order: after 01 00 05 the calls unread 05,
        // then 00, then 01.
        for (int i = n; i > 0; i--) ION_CHECK(ion_stream_unread_byte(s, got[i - 1]));
    }
    *p_is_marker = match;
    return IERR_OK;
}

iERR load_symbol_table(ION_READER *r, int tid, POSITION wrapper_end);

// Reads an annotation wrapper whose descriptor was read at pos, up to the
// wrapped value's descriptor (in *p_tid).
iERR read_wrapper(ION_READER *r, int wrapper_tid, POSITION pos, int *p_tid, POSITION *p_wrapper_end)
{
    ION_BINARY_READER *b = bin(r);
    ION_STREAM *s = r->stream;
    // pos is where the wrapper's descriptor stands, one byte behind the stream, and becomes the
    // offset reported for the annotated value.
    b->annotation_start = pos;
    int64_t wrapper_len = 0;
    ION_CHECK(read_length(s, wrapper_tid, &wrapper_len));
    // The wrapper's length counts from the byte after its length field. For E5 82 84 87 21 05 at
    // position 10 the cursor is now at 11 and the wrapper ends at 16.
    POSITION wrapper_end = pos_of(s) + wrapper_len;
    // Compared without a test for ION_NO_END, so that constant must be greater than any real
    // position. next_header relies on the same thing.
    if (wrapper_end > b->container_end) return ion_fail(IERR_INVALID_BINARY);
    uint64_t list_len = 0;
    ION_CHECK(read_var_uint(s, UINT32_MAX, &list_len));
    if (list_len == 0) return ion_fail(IERR_INVALID_BINARY);
    // In the example 82 gives a list of 2 bytes, the cursor is at 12 and the list ends at 14,
    // which leaves 21 05 for the value.
    POSITION list_end = pos_of(s) + (int64_t)list_len;
    // the list and at least the wrapped value's descriptor must fit the wrapper
    if (list_end >= wrapper_end) return ion_fail(IERR_INVALID_BINARY);
    while (pos_of(s) < list_end) {
        uint64_t sid = 0;
        // The limit makes the cast to SID below lossless. The id is read before a slot is
        // appended, so a failed read leaves no unset entry in the list.
        ION_CHECK(read_var_uint(s, INT32_MAX, &sid));
        auto *slot = (SID *)ion_collection_append(&b->annotation_sids);
        if (!slot) return ion_fail(IERR_NO_MEMORY);
        *slot = (SID)sid;
    }
    // The loop also ends when the last id runs over the end of the list, and that shows as a
    // position beyond list_end.
    if (pos_of(s) != list_end) return ion_fail(IERR_INVALID_BINARY);
    int c = 0;
    // Only the descriptor is taken here. The caller reads the value's length and checks that the
    // value ends exactly at the wrapper's end.
    ION_CHECK(need_byte(s, &c));
    *p_tid = c;
    *p_wrapper_end = wrapper_end;
    return IERR_OK;
}

bool has_annotation_sid(ION_BINARY_READER *b, SID sid)
{
    ION_COLLECTION_FOR_EACH(&b->annotation_sids, node) {
        if (*(SID *)ION_COLLECTION_NODE_DATA(node) == sid) return true;
    }
    return false;
}

// ---------------------------------------------------------------- reading values

// The current value must be unread and of one of the binary types in mask.
inline iERR begin_read(ION_BINARY_READER *b, unsigned mask)
{
    // The state comes first, because value_tid keeps the last value's descriptor after that value
    // has been consumed. A string or lob read in part is still ON_VALUE and passes.
    if (b->state != ION_BINARY_STATE_ON_VALUE) return ion_fail(IERR_INVALID_STATE);
    // The mask has one bit for each type code: descriptor 35 is type 3, so bit 8 is tested, and
    // kIntTypes, with bits 4 and 8, accepts it.
    if (!(mask & (1u << (b->value_tid >> 4)))) return ion_fail(IERR_INVALID_STATE);
    return IERR_OK;
}

// A null has no content bytes, just like an empty value, so value_len cannot tell them apart: 8F
// is a null string and 80 an empty one. Only the descriptor can.
inline bool is_null_value(const ION_BINARY_READER *b)
{
    return (b->value_tid >> 4) == TID_NULL || (b->value_tid & 0x0F) == ION_lnIsNull;
}

// Before reading n content bytes: they must lie inside the current container.
inline iERR check_room(ION_READER *r, int64_t n)
{
    // For a value without a wrapper the walking code records the length without comparing it with
    // the container, so the reading methods call this before they consume contents.
    ION_BINARY_READER *b = bin(r);
    if (b->container_end != ION_NO_END && pos_of(r->stream) + n > b->container_end)
        return ion_fail(IERR_UNEXPECTED_EOF);
    return IERR_OK;
}

// A zero value_len keeps the next call of next from skipping anything. The descriptor and type
// stay as they were, and bin_read_null still uses the type after this call.
inline void value_consumed(ION_BINARY_READER *b)
{
    b->value_len = 0;
    b->state = ION_BINARY_STATE_BETWEEN;
}

// The current value's len content bytes when they lie whole in the current buffer and
// inside the container; null when the careful path must read them.
inline const BYTE *contents_at_hand(ION_READER *r, int64_t len)
{
    // Consumes nothing. A null answer is no error in itself: the careful path repeats the checks
    // and picks the error code.
    ION_STREAM *s = r->stream;
    ION_BINARY_READER *b = bin(r);
    if (s->_limit - s->_curr < len) return nullptr;
    if (b->container_end != ION_NO_END && pos_of(s) + len > b->container_end) return nullptr;
    return s->_curr;
}

// The whole value's contents, taken from the buffer: the value is read.
inline void take_contents(ION_READER *r, int64_t len)
{
    // Call this only after contents_at_hand has returned a pointer for the same length; the bounds
    // are not checked again.
    r->stream->_curr += len;
    value_consumed(bin(r));
}

// Unsigned big-endian bytes.
inline uint64_t uint_of(const BYTE *p, int64_t len)
{
    // 01 2C gives 300, and no bytes give 0. len must not exceed 8, or the first bytes are shifted
    // out; the callers ensure it.
    uint64_t v = 0;
    for (int64_t i = 0; i < len; i++) v = (v << 8) | p[i];
    return v;
}

// A read failed after consuming bytes: go back to where it started when the stream
// can, so the value may be read again; otherwise it counts as consumed.
iERR read_failed(ION_READER *r, POSITION start, int64_t value_len, iERR err)
{
    ION_BINARY_READER *b = bin(r);
    // The position test covers errors found before a byte was taken, for which no seek is needed.
    if (pos_of(r->stream) == start || ion_stream_seek(r->stream, start) == IERR_OK) {
        // Restoring the length along with the state lets the same value be read again, perhaps by
        // another method, and lets next skip the right number of bytes.
        b->value_len = value_len;
        b->state = ION_BINARY_STATE_ON_VALUE;
    } else {
        value_consumed(b);
    }
    // The caller gets the error that made the read fail, whether or not the seek worked.
    return ion_fail(err);
}

#define TYPE_BIT(t) (1u << (t))
constexpr unsigned kIntTypes = TYPE_BIT(TID_POS_INT) | TYPE_BIT(TID_NEG_INT);
constexpr unsigned kLobTypes = TYPE_BIT(TID_CLOB) | TYPE_BIT(TID_BLOB);
// Has a bit for all sixteen type codes, so begin_read then tests only the state.
constexpr unsigned kAnyType = 0xFFFFu;

// Magnitude of an int of at most 8 bytes.
iERR read_int_magnitude(ION_READER *r, uint64_t *p_mag)
{
    // Leaves value_len and the state alone, so the caller must mark the value consumed on success
    // or go back through read_failed. A length of 0 gives magnitude 0.
    ION_BINARY_READER *b = bin(r);
    ION_STREAM *s = r->stream;
    int64_t len = b->value_len;
    if (len > 8) return ion_fail(IERR_NUMERIC_OVERFLOW);
    ION_CHECK(check_room(r, len));
    uint64_t mag = 0;
    if (s->_limit - s->_curr >= len) {
        for (int64_t i = 0; i < len; i++) mag = (mag << 8) | s->_curr[i];
        s->_curr += len;
    } else {
        // The bytes are not all in the buffer, so the stream has to gather them.
        ION_CHECK(ion_binary_read_uint_64(s, (SIZE)len, &mag));
    }
    *p_mag = mag;
    return IERR_OK;
}

// A whole non-null value of one of the types: decode(len, &value) reads its len bytes,
// all of them. On an error the reader stays on the value.
template <class T, class Decode>
iERR read_whole_value(ION_READER *r, unsigned types, T *p_value, Decode decode)
{
    // The caller's variable is written only on success, because decode fills a local copy. The
    // position and length are saved first, as decode moves the cursor and read_failed needs both
    // to return.
    ION_BINARY_READER *b = bin(r);
    ION_CHECK(begin_read(b, types));
    if (is_null_value(b)) return ion_fail(IERR_NULL_VALUE);
    POSITION start = pos_of(r->stream);
    int64_t len = b->value_len;
    T value{};
    iERR err = decode(len, &value);
    // A decoder that stops early or runs over has misread the contents. Without this test the next
    // header would be looked for at the wrong byte.
    if (!err && pos_of(r->stream) != start + len) err = IERR_INVALID_BINARY;
    if (err) return read_failed(r, start, len, err);
    value_consumed(b);
    *p_value = value;
    return IERR_OK;
}

iERR read_int64_value(ION_READER *r, int64_t *p_value)
{
    return read_whole_value(r, kIntTypes, p_value, [r](int64_t, int64_t *p_v) {
        uint64_t mag = 0;
        iERR err = read_int_magnitude(r, &mag);
        // The sign is in the type code and not in the bytes: 21 05 is 5 and 31 05 is -5. When the
        // magnitude does not fit, read_whole_value goes back to the value, which can then be read
        // as an ION_INT.
        if (!err) err = ion_helpers_int64_from_magnitude(mag, (bin(r)->value_tid >> 4) == TID_NEG_INT, p_v);
        return err;
    });
}

// Reads a string's remaining bytes into memory of the value owner.
iERR read_string_bytes(ION_READER *r, int64_t len, BYTE **p_bytes)
{
    ION_STREAM *s = r->stream;
    if (len > INT32_MAX) return ion_fail(IERR_NUMERIC_OVERFLOW);
    ION_CHECK(check_room(r, len));
    int64_t left = known_data_left(s);
    // When all the data is in memory, a length beyond it fails before any memory is taken.
    if (left >= 0 && len > left) return ion_fail(IERR_UNEXPECTED_EOF);
    // Gathering is for the case where nothing bounds the length: the stream cannot tell what is
    // left and no container end was there for check_room to compare with.
    if (left < 0 && bin(r)->container_end == ION_NO_END && len > kDirectStringLimit) {
        // unknown amount of data: collect what really arrives before allocating
        std::vector<BYTE> gathered;
        int64_t done = 0;
        while (done < len) {
            // The vector grows by at most 65536 bytes ahead of the data. A string of 150000 bytes
            // comes in steps of 65536, 65536 and 18928, and a huge length with little data behind
            // it costs one step before the read fails.
            int64_t want = len - done < kDirectStringLimit ? len - done : kDirectStringLimit;
            gathered.resize((size_t)(done + want));
            ION_CHECK(read_exact(s, gathered.data() + done, want));
            done += want;
        }
        BYTE *bytes = (BYTE *)ion_reader_alloc_value(r, (SIZE)len);
        if (!bytes) return ion_fail(IERR_NO_MEMORY);
        // The vector goes away on return, so the text must move into memory of the value owner.
        std::memcpy(bytes, gathered.data(), (size_t)len);
        *p_bytes = bytes;
        return IERR_OK;
    }
    BYTE *bytes = (BYTE *)ion_reader_alloc_value(r, (SIZE)len);
    if (!bytes) return ion_fail(IERR_NO_MEMORY);
    ION_CHECK(read_exact(s, bytes, len));
    *p_bytes = bytes;
    return IERR_OK;
}

// The text of a symbol id in the current table. A symbol's own text is handed out as
// the table holds it: the table lasts at least as long as the value owner's texts (both
// change only at the top level). A made-up text is copied into the value owner. Id 0 is
// $0, the symbol of unknown text, and reads as that.
iERR sid_text(ION_READER *r, SID sid, ION_STRING *p_str)
{
    if (sid < 0) return ion_fail(IERR_INVALID_SYMBOL);
    if (sid == 0) return ion_reader_copy_to_value_owner(r, (const BYTE *)"$0", 2, p_str);
    if (!r->current_symtab) return ion_fail(IERR_INVALID_STATE);
    ION_SYMBOL *sym = nullptr;
    ION_CHECK(ion_symbol_table_find_symbol_by_sid(r->current_symtab, sid, &sym));
    // The text returned here is the table's own and not a copy, so callers must not change or free
    // it.
    if (sym && sym->value.value) {
        *p_str = sym->value;
        return IERR_OK;
    }
    if (!ion_reader_alloc_value(r, 0)) return ion_fail(IERR_NO_MEMORY);   // makes the owner
    ION_STRING text;
    ion_string_init(&text);
    ION_CHECK(ion_symbol_table_find_by_sid_in_owner(r->current_symtab, sid, r->value_owner, &text));
    // An id without text is no error: the caller gets a null string and IERR_OK.
    if (!text.value) {
        ion_string_init(p_str);
        return IERR_OK;
    }
    return ion_reader_copy_to_value_owner(r, text.value, text.length, p_str);
}

iERR read_symbol_sid_value(ION_READER *r, SID *p_sid)
{
    return read_whole_value(r, TYPE_BIT(TID_SYMBOL), p_sid, [r](int64_t len, SID *p_v) {
        uint64_t v = 0;
        // Four bytes are enough for any SID. The length is tested before reading, so a longer one
        // consumes nothing.
        iERR err = len > 4 ? IERR_NUMERIC_OVERFLOW : read_int_magnitude(r, &v);
        // Four bytes can hold up to 0xFFFFFFFF, but a SID is signed, so the upper half of that
        // range is refused.
        if (!err && v > INT32_MAX) err = IERR_NUMERIC_OVERFLOW;
        *p_v = (SID)v;
        return err;
    });
}

// Bytes of a string or lob into the caller's buffer: at most buf_max of what remains.
iERR read_piece(ION_READER *r, BYTE *buf, SIZE buf_max, bool validate, SIZE *p_length)
{
    ION_BINARY_READER *b = bin(r);
    int64_t n = b->value_len < buf_max ? b->value_len : buf_max;
    POSITION start = pos_of(r->stream);
    int64_t len_before = b->value_len;
    // utf8_pending counts the continuation bytes still due from the previous piece. A three-byte
    // character cut after its first byte leaves 2 for the next call to find.
    int32_t pending_before = r->utf8_pending;
    iERR err = check_room(r, n);
    if (!err) err = read_exact(r->stream, buf, n);
    if (!err && validate) {
        err = ion_reader_binary_validate_utf8(buf, (SIZE)n, &r->utf8_pending);
        // a sequence cut off by the end of the value is ill-formed too
        if (!err && n == b->value_len && r->utf8_pending) err = IERR_INVALID_UTF8_TEXT;
    }
    // Both the count and the position go back, so the same piece can be asked for again.
    if (err) {
        r->utf8_pending = pending_before;
        return read_failed(r, start, len_before, err);
    }
    // value_len is what remains to be read, while content_len keeps the full length for
    // bin_get_value_length.
    b->value_len -= n;
    // A value of 10 bytes read into a buffer of 4 comes as 4, 4 and 2 bytes. The third piece
    // brings the remainder to 0, and pieces_done then lets a further partial read answer 0 bytes,
    // where BETWEEN alone would be an error.
    if (b->value_len == 0) {
        b->state = ION_BINARY_STATE_BETWEEN;
        b->pieces_done = TRUE;
    }
    *p_length = (SIZE)n;
    return IERR_OK;
}

// ---------------------------------------------------------------- local symbol tables

struct PendingImport {
    // Points at the text bin_read_string returned rather than owning a copy. It stays null when
    // the import names nothing, and build_table then passes the import over.
    ION_STRING name = ION_STRING_INIT;
    int32_t version = 0;
    // -1 stands for an import that gives no max_id, and is handed on as it is.
    int32_t max_id = -1;
};

// The reader's own walking, used on the struct of a local symbol table.
iERR next_value(ION_READER *r, ION_TYPE *p_type) { return ion_reader_binary_next(r, p_type); }

iERR read_text_value(ION_READER *r, ION_TYPE type, ION_STRING *p_text)
{
    // A symbol is accepted as well as a string. Its id is looked up in the table still in force,
    // since the new one is not installed until its whole struct has been read.
    if (type != tid_STRING && type != tid_SYMBOL) return ion_fail(IERR_INVALID_STATE);
    return ion_reader_binary_variant.read_string(r, p_text);
}

iERR read_import(ION_READER *r, PendingImport *imp)
{
    // The reader must be on the import's struct. A null struct has length 0, so it opens as an
    // empty level and leaves the defaults in place.
    ION_CHECK(ion_reader_binary_step_in(r));
    for (;;) {
        ION_TYPE type = tid_none;
        ION_CHECK(next_value(r, &type));
        if (type == tid_EOF) break;
        SID fid = bin(r)->value_field_id;
        if (fid == ION_SYS_SID_NAME) {
            ION_CHECK(read_text_value(r, type, &imp->name));
        } else if (fid == ION_SYS_SID_VERSION || fid == ION_SYS_SID_MAX_ID) {
            if (type != tid_INT) return ion_fail(IERR_INVALID_STATE);
            int32_t v = 0;
            // A null int makes this fail with IERR_NULL_VALUE, which fails the whole table. When a
            // field is repeated the last one counts.
            ION_CHECK(ion_reader_binary_variant.read_int32(r, &v));
            if (fid == ION_SYS_SID_VERSION) imp->version = v;
            else imp->max_id = v;
        }
    }
    return ion_reader_binary_step_out(r);
}

iERR read_imports(ION_READER *r, std::vector<PendingImport> *imports)
{
    ION_CHECK(ion_reader_binary_step_in(r));
    for (;;) {
        ION_TYPE type = tid_none;
        ION_CHECK(next_value(r, &type));
        if (type == tid_EOF) break;
        // Elements of other types are passed over: the following call of next skips their
        // contents.
        if (type != tid_STRUCT) continue;
        PendingImport imp;
        ION_CHECK(read_import(r, &imp));
        imports->push_back(imp);
    }
    return ion_reader_binary_step_out(r);
}

// Symbol texts with the id they declare (0: the next id).
iERR read_symbols(ION_READER *r, ION_TYPE container, std::vector<std::pair<std::string, SID>> *symbols)
{
    ION_CHECK(ion_reader_binary_step_in(r));
    for (;;) {
        ION_TYPE type = tid_none;
        ION_CHECK(next_value(r, &type));
        if (type == tid_EOF) break;
        if (type != tid_STRING || is_null_value(bin(r))) continue;
        // In a struct the field id is the id the symbol declares. In a list there is none, so 0
        // asks build_table for the next one.
        SID sid = container == tid_STRUCT ? bin(r)->value_field_id : 0;
        ION_STRING text = ION_STRING_INIT;
        ION_CHECK(ion_reader_binary_variant.read_string(r, &text));
        // Copied with its length, so the text no longer depends on the reader's memory and may
        // contain zero bytes.
        symbols->emplace_back(std::string((const char *)text.value, (size_t)text.length), sid);
    }
    return ion_reader_binary_step_out(r);
}

iERR build_table(ION_READER *r, const ION_STRING *name, bool have_version, int32_t version,
                 bool have_max_id, int32_t max_id, const std::vector<PendingImport> &imports,
                 const std::vector<std::pair<std::string, SID>> &symbols, ION_SYMBOL_TABLE *t)
{
    // The have_ flags tell a field that is absent from one that holds 0, and only fields that were
    // present are set on the table.
    if (name->value && name->length > 0) ION_CHECK(ion_symbol_table_set_name(t, (ION_STRING *)name));
    if (have_version) ION_CHECK(ion_symbol_table_set_version(t, version));
    if (have_max_id) ION_CHECK(ion_symbol_table_set_max_sid(t, max_id));
    for (const PendingImport &imp : imports) {
        if (!imp.name.value || imp.name.length <= 0) continue;   // cannot be resolved
        ION_SYMBOL_TABLE *match = nullptr;
        // A named import needs a catalog and a match in it. Without either the load fails, rather
        // than going on with ids whose meaning is unknown.
        if (!r->_catalog) return ion_fail(IERR_IMPORT_NOT_FOUND);
        ION_CHECK(ion_catalog_find_best_match(r->_catalog, (ION_STRING *)&imp.name, imp.version, &match));
        if (!match) return ion_fail(IERR_IMPORT_NOT_FOUND);
        ION_CHECK(ion_symbol_table_append_import(t, (ION_STRING *)&imp.name, imp.version, imp.max_id));
        ION_CHECK(ion_symbol_table_import_symbols(t, match));
    }
    for (const auto &sym : symbols) {
        // text borrows the bytes of the std::string, which last only until load_symbol_table
        // returns.
        ION_STRING text;
        text.value = (BYTE *)sym.first.data();
        text.length = (int32_t)sym.first.size();
        // A declared id is used as given; otherwise it is one more than the symbols t now holds,
        // so 12 symbols give 13. The imports are merged above before any id is taken here. The sum
        // is made in 64 bits, so the test below sees an overflow instead of a wrapped number.
        int64_t sid = sym.second > 0 ? sym.second : (int64_t)t->symbols._count + 1;
        if (sid > INT32_MAX) return ion_fail(IERR_NUMERIC_OVERFLOW);
        ION_CHECK(ion_symbol_table_define_symbol(t, &text, (SID)sid, t, nullptr));
    }
    return IERR_OK;
}

// Walks the fields of the table's struct; the reader is inside it.
iERR walk_table_fields(ION_READER *r, ION_STRING *name, bool *have_version, int32_t *version,
                       bool *have_max_id, int32_t *max_id, std::vector<PendingImport> *imports,
                       std::vector<std::pair<std::string, SID>> *symbols)
{
    for (;;) {
        ION_TYPE type = tid_none;
        ION_CHECK(next_value(r, &type));
        if (type == tid_EOF) return IERR_OK;
        bool null_value = is_null_value(bin(r));
        switch (bin(r)->value_field_id) {
        case ION_SYS_SID_NAME: {
            // A null string leaves the table unnamed. A value that is neither string nor symbol is
            // refused by read_text_value.
            if (type == tid_STRING && null_value) break;
            ION_STRING text = ION_STRING_INIT;
            ION_CHECK(read_text_value(r, type, &text));
            *name = text;
            break;
        }
        case ION_SYS_SID_VERSION:
        case ION_SYS_SID_MAX_ID: {
            if (type != tid_INT) return ion_fail(IERR_INVALID_STATE);
            int32_t v = 0;
            ION_CHECK(ion_reader_binary_variant.read_int32(r, &v));
            if (bin(r)->value_field_id == ION_SYS_SID_VERSION) {
                *have_version = true;
                *version = v;
            } else {
                *have_max_id = true;
                *max_id = v;
            }
            break;
        }
        case ION_SYS_SID_IMPORTS:
            // A null list opens as an empty level, so it adds no imports and needs no test of its
            // own.
            if (type == tid_LIST) ION_CHECK(read_imports(r, imports));
            break;
        case ION_SYS_SID_SYMBOLS:
            if (type == tid_STRUCT || type == tid_LIST) ION_CHECK(read_symbols(r, type, symbols));
            break;
        default:
            break;
        }
    }
}

// Loads the struct whose descriptor tid was just read as the new local symbol table.
iERR load_symbol_table(ION_READER *r, int tid, POSITION wrapper_end)
{
    ION_BINARY_READER *b = bin(r);
    ION_STREAM *s = r->stream;
    // The walk below changes these fields through step_in and step_out, and it may fail at any
    // depth. They are saved so that the error path can return to the level the load began on.
    const SIZE outer_depth = b->parent_stack._count;
    const POSITION outer_end = b->container_end;
    const int32_t outer_parent = b->parent_tid;
    const BOOL outer_in_struct = b->in_struct;

    ION_SYMBOL_TABLE *t = nullptr;
    iERR err = IERR_OK;
    int64_t len = 0;
    b->value_tid = tid;
    // The descriptor is one byte and has just been read.
    b->value_start = pos_of(s) - 1;
    err = read_length(s, tid, &len);
    // The struct must fill its wrapper exactly; a gap or an overrun means that one of the two
    // lengths is wrong.
    if (!err && pos_of(s) + len != wrapper_end) err = IERR_INVALID_BINARY;
    if (!err) {
        // Sets the fields next_header would set for a value, so that step_in accepts this struct
        // as the current one.
        b->content_start = pos_of(s);
        b->content_len = len;
        b->value_len = len;
        b->value_type = tid_STRUCT;
        b->state = ION_BINARY_STATE_ON_VALUE;
        err = ion_reader_binary_step_in(r);
    }
    ION_STRING name = ION_STRING_INIT;
    bool have_version = false, have_max_id = false;
    int32_t version = 0, max_id = 0;
    std::vector<PendingImport> imports;
    std::vector<std::pair<std::string, SID>> symbols;
    // From here each step runs only while err is clear, so a failure falls through to the single
    // cleanup below.
    if (!err) err = walk_table_fields(r, &name, &have_version, &version, &have_max_id, &max_id, &imports,
                                      &symbols);
    if (!err) err = ion_reader_binary_step_out(r);
    if (!err) {
        // The catalog's system table is preferred, and the library's own is the fallback for a
        // reader without a catalog.
        ION_SYMBOL_TABLE *system = r->_catalog ? r->_catalog->system_symbol_table : nullptr;
        if (!system) err = ion_symbol_table_get_system_table(&system, ION_SYSTEM_VERSION);
        if (!err) err = ion_symbol_table_open(&t, nullptr, system);
    }
    if (!err) err = build_table(r, &name, have_version, version, have_max_id, max_id, imports, symbols, t);
    if (err) {
        // The new table was opened without an owner and is still held only here, so it is freed as
        // an owner itself.
        if (t) ion_free_owner(t);
        while (b->parent_stack._count > outer_depth) ion_collection_pop_tail(&b->parent_stack);
        b->container_end = outer_end;
        b->parent_tid = outer_parent;
        b->in_struct = outer_in_struct;
        // The stream now stands somewhere inside the struct, where no value can be trusted to
        // begin. BROKEN makes each later call of next return the same error until the reader is
        // reset.
        b->state = ION_BINARY_STATE_BROKEN;
        b->broken_error = err;
        return ion_fail(err);
    }
    // Comes after build_table because name and the import names may point at text of the table in
    // force until now. Once this is done t is no longer freed here.
    ion_reader_install_table(r, t, t);
    clear_annotations(b);
    // The table may be the last thing in the data given to reset. next_header sees the flag and
    // completes the end through set_eof.
    if (b->container_end != ION_NO_END && pos_of(s) >= b->container_end) r->_eof = TRUE;
    return IERR_OK;
}

// ---------------------------------------------------------------- variant operations

iERR bin_get_depth(ION_READER *r, SIZE *p_depth)
{
    *p_depth = bin(r)->parent_stack._count;
    return IERR_OK;
}

iERR bin_get_type(ION_READER *r, ION_TYPE *p_type)
{
    ION_BINARY_READER *b = bin(r);
    // Tested before the state, because the end of a level also leaves the state at BETWEEN, which
    // on its own is an error here. Ask for the type before reading the value: a finished read
    // makes the state BETWEEN.
    if (r->_eof) {
        *p_type = tid_EOF;
        return IERR_OK;
    }
    if (b->state == ION_BINARY_STATE_BETWEEN) return ion_fail(IERR_INVALID_STATE);
    *p_type = b->value_type;
    return IERR_OK;
}

iERR bin_is_null(ION_READER *r, BOOL *p_is_null)
{
    ION_BINARY_READER *b = bin(r);
    if (b->state != ION_BINARY_STATE_ON_VALUE) return ion_fail(IERR_INVALID_STATE);
    *p_is_null = is_null_value(b) ? TRUE : FALSE;
    return IERR_OK;
}

iERR bin_get_field_name(ION_READER *r, ION_STRING *p_str)
{
    ION_BINARY_READER *b = bin(r);
    // Outside a struct there is no field name, which gives a null string and no error.
    if (!b->in_struct) {
        ion_string_init(p_str);
        return IERR_OK;
    }
    // The id is -1 inside a struct until next has found a value there.
    if (b->value_field_id < 0) return ion_fail(IERR_INVALID_SYMBOL);
    if (b->value_field_id == 0) return sid_text(r, 0, p_str);
    if (!r->current_symtab) return ion_fail(IERR_INVALID_STATE);
    if (!ion_reader_alloc_value(r, 0)) return ion_fail(IERR_NO_MEMORY);
    return ion_symbol_table_find_by_sid_in_owner(r->current_symtab, b->value_field_id, r->value_owner, p_str);
}

// An id as a symbol token: the text the current table gives it, or none.
iERR sid_token(ION_READER *r, SID sid, ION_STRING *p_text, SID *p_sid)
{
    // Unlike sid_text this makes up no text: id 0, or an id the table has no text for, gives a
    // null text beside the id, and the caller can tell an unknown symbol from one spelled "$0".
    ion_string_init(p_text);
    *p_sid = sid;
    if (sid < 0) return ion_fail(IERR_INVALID_SYMBOL);
    if (sid == 0) return IERR_OK;
    if (!r->current_symtab) return ion_fail(IERR_INVALID_STATE);
    ION_SYMBOL *sym = nullptr;
    ION_CHECK(ion_symbol_table_find_symbol_by_sid(r->current_symtab, sid, &sym));
    if (sym && sym->value.value) *p_text = sym->value;
    return IERR_OK;
}

iERR bin_get_field_token(ION_READER *r, ION_STRING *p_text, SID *p_sid)
{
    ION_BINARY_READER *b = bin(r);
    if (!b->in_struct) {
        ion_string_init(p_text);
        *p_sid = -1;
        return IERR_OK;
    }
    return sid_token(r, b->value_field_id, p_text, p_sid);
}

iERR bin_get_field_sid(ION_READER *r, SID *p_sid)
{
    *p_sid = bin(r)->value_field_id;
    return IERR_OK;
}

iERR bin_has_any_annotations(ION_READER *r, BOOL *p_has)
{
    *p_has = bin(r)->annotation_start >= 0 ? TRUE : FALSE;
    return IERR_OK;
}

iERR bin_has_annotation(ION_READER *r, ION_STRING *text, BOOL *p_found)
{
    *p_found = FALSE;
    if (!r->current_symtab) return ion_fail(IERR_INVALID_STATE);
    SID sid = 0;
    // The text is turned into an id once and the ids are compared, so the annotations' own texts
    // are not needed. A text the table does not know cannot match.
    ION_CHECK(ion_symbol_table_find_by_name(r->current_symtab, text, &sid));
    if (sid > 0 && has_annotation_sid(bin(r), sid)) *p_found = TRUE;
    return IERR_OK;
}

iERR bin_get_annotation_count(ION_READER *r, SIZE *p_count)
{
    *p_count = bin(r)->annotation_sids._count;
    return IERR_OK;
}

iERR bin_get_annotation(ION_READER *r, SIZE idx, ION_STRING *p_str)
{
    ION_BINARY_READER *b = bin(r);
    if (idx >= b->annotation_sids._count) return ion_fail(IERR_INVALID_ARG);
    SIZE i = 0;
    ION_COLLECTION_FOR_EACH(&b->annotation_sids, node) {
        if (i++ == idx) return sid_text(r, *(SID *)ION_COLLECTION_NODE_DATA(node), p_str);
    }
    // Reached with a negative idx, which passes the test against the count but equals no index.
    return ion_fail(IERR_INVALID_ARG);
}

iERR bin_get_annotation_token(ION_READER *r, SIZE idx, ION_STRING *p_text, SID *p_sid)
{
    ION_BINARY_READER *b = bin(r);
    if (idx >= b->annotation_sids._count) return ion_fail(IERR_INVALID_ARG);
    SIZE i = 0;
    ION_COLLECTION_FOR_EACH(&b->annotation_sids, node) {
        if (i++ == idx) return sid_token(r, *(SID *)ION_COLLECTION_NODE_DATA(node), p_text, p_sid);
    }
    return ion_fail(IERR_INVALID_ARG);
}

iERR bin_get_annotations(ION_READER *r, ION_STRING *p_strs, SIZE max_count, SIZE *p_count)
{
    ION_BINARY_READER *b = bin(r);
    // Nothing is written when the array is too small. bin_get_annotation_count gives the size that
    // is needed.
    if (max_count < b->annotation_sids._count) return ion_fail(IERR_BUFFER_TOO_SMALL);
    SIZE i = 0;
    ION_COLLECTION_FOR_EACH(&b->annotation_sids, node) {
        // When one text fails, the entries before it are already filled but the count is not set.
        ION_CHECK(sid_text(r, *(SID *)ION_COLLECTION_NODE_DATA(node), &p_strs[i]));
        i++;
    }
    *p_count = i;
    return IERR_OK;
}

iERR bin_get_annotation_sids(ION_READER *r, SID *p_sids, SIZE max_count, SIZE *p_count)
{
    ION_BINARY_READER *b = bin(r);
    if (max_count < b->annotation_sids._count) return ion_fail(IERR_BUFFER_TOO_SMALL);
    SIZE i = 0;
    ION_COLLECTION_FOR_EACH(&b->annotation_sids, node) p_sids[i++] = *(SID *)ION_COLLECTION_NODE_DATA(node);
    *p_count = i;
    return IERR_OK;
}

iERR bin_get_value_offset(ION_READER *r, POSITION *p_offset)
{
    ION_BINARY_READER *b = bin(r);
    if (b->state == ION_BINARY_STATE_BROKEN) return ion_fail(IERR_INVALID_STATE);
    if (r->_eof) *p_offset = -1;
    else *p_offset = b->annotation_start >= 0 ? b->annotation_start : b->value_start;
    return IERR_OK;
}

iERR bin_get_value_length(ION_READER *r, SIZE *p_length)
{
    ION_BINARY_READER *b = bin(r);
    if (b->state == ION_BINARY_STATE_BROKEN) return ion_fail(IERR_INVALID_STATE);
    if (r->_eof) {
        *p_length = -1;
        return IERR_OK;
    }
    // Header plus contents, and the wrapper's bytes before the header if there is one. For E5 82
    // 84 87 21 05 at 10 the value starts at 14 and its contents at 15: (15 - 14) + 1 = 2, plus 14
    // - 10 = 4, gives 6. content_len is used because value_len shrinks while the value is read.
    int64_t len = (b->content_start - b->value_start) + b->content_len;
    if (b->annotation_start >= 0) len += b->value_start - b->annotation_start;
    if (len > INT32_MAX) return ion_fail(IERR_NUMERIC_OVERFLOW);
    *p_length = (SIZE)len;
    return IERR_OK;
}

// Binary data has no lines, so line and offset are -1 and only the byte position means something.
iERR bin_get_position(ION_READER *r, int64_t *p_bytes, int32_t *p_line, int32_t *p_offset)
{
    *p_bytes = pos_of(r->stream);
    *p_line = -1;
    *p_offset = -1;
    return IERR_OK;
}

iERR bin_read_null(ION_READER *r, ION_TYPE *p_value)
{
    ION_BINARY_READER *b = bin(r);
    ION_CHECK(begin_read(b, kAnyType));
    // L 15 makes a null of any type, and the type is part of the answer: 8F reads as a null of
    // tid_STRING.
    if ((b->value_tid & 0x0F) != ION_lnIsNull) return ion_fail(IERR_INVALID_VALUE_START);
    value_consumed(b);
    *p_value = b->value_type;
    return IERR_OK;
}

iERR bin_read_bool(ION_READER *r, BOOL *p_value)
{
    ION_BINARY_READER *b = bin(r);
    ION_CHECK(begin_read(b, TYPE_BIT(TID_BOOL)));
    switch (b->value_tid & 0x0F) {
    case 0: *p_value = FALSE; break;
    case 1: *p_value = TRUE; break;
    // These returns come before value_consumed, so the reader stays on the value.
    case ION_lnIsNull: return ion_fail(IERR_NULL_VALUE);
    default: return ion_fail(IERR_INVALID_STATE);
    }
    value_consumed(b);
    return IERR_OK;
}

iERR bin_read_int64(ION_READER *r, int64_t *p_value)
{
    ION_BINARY_READER *b = bin(r);
    const int t = b->value_tid >> 4;
    // The short way for an int that lies whole in the buffer. The state is tested first because
    // value_tid may belong to a value already read.
    if (b->state == ION_BINARY_STATE_ON_VALUE && (t == TID_POS_INT || t == TID_NEG_INT) && !is_null_value(b) &&
        b->value_len <= 8) {
        const BYTE *p = contents_at_hand(r, b->value_len);
        int64_t v = 0;
        // Nothing has been consumed yet, so a magnitude that does not fit goes to read_int64_value
        // below, which finds the error again and reports it.
        if (p && ion_helpers_int64_from_magnitude(uint_of(p, b->value_len), t == TID_NEG_INT, &v) == IERR_OK) {
            take_contents(r, b->value_len);
            *p_value = v;
            return IERR_OK;
        }
    }
    return read_int64_value(r, p_value);
}

iERR bin_read_int32(ION_READER *r, int32_t *p_value)
{
    ION_BINARY_READER *b = bin(r);
    // Saved before the read, which marks the value consumed. An int such as 3000000000 reads well
    // as 64 bits and fails only the range test below; going back lets the caller ask again with
    // bin_read_int64.
    POSITION start = pos_of(r->stream);
    int64_t len = b->value_len;
    int64_t v = 0;
    ION_CHECK(read_int64_value(r, &v));
    if (v < INT32_MIN || v > INT32_MAX) return read_failed(r, start, len, IERR_NUMERIC_OVERFLOW);
    *p_value = (int32_t)v;
    return IERR_OK;
}

// The whole magnitude of the int the reader is on into iint, with its sign.
iERR read_ion_int_value(ION_READER *r, ION_INT *iint)
{
    // Does not test the state, type or null: both callers do that first.
    ION_BINARY_READER *b = bin(r);
    POSITION start = pos_of(r->stream);
    int64_t len = b->value_len;
    // The length is passed on as a SIZE, so a longer one is refused before the cast.
    iERR err = len > INT32_MAX ? IERR_NUMERIC_OVERFLOW : check_room(r, len);
    if (!err) err = ion_binary_read_ion_int(r->stream, (SIZE)len, (b->value_tid >> 4) == TID_NEG_INT, iint);
    if (err) return read_failed(r, start, len, err);
    value_consumed(b);
    return IERR_OK;
}

iERR bin_read_ion_int(ION_READER *r, ION_INT *p_value)
{
    ION_BINARY_READER *b = bin(r);
    ION_CHECK(begin_read(b, kIntTypes));
    if (is_null_value(b)) return ion_fail(IERR_NULL_VALUE);
    return read_ion_int_value(r, p_value);
}

iERR bin_load_int_value(ION_READER *r)
{
    ION_BINARY_READER *b = bin(r);
    ION_CHECK(begin_read(b, kIntTypes));
    if (is_null_value(b)) return ion_fail(IERR_NULL_VALUE);
    POSITION start = pos_of(r->stream);
    int64_t len = b->value_len;
    bool negative = (b->value_tid >> 4) == TID_NEG_INT;
    iERR err = IERR_OK;
    // Allocated on first use and kept in the reader for later ints.
    if (!r->big_int) err = ion_int_alloc(r, &r->big_int);
    if (err) return ion_fail(err);
    // Up to 8 bytes the result goes to int_value if int64 can hold it and to big_int otherwise;
    // int_is_int64 says which one to look at.
    if (len <= 8) {
        uint64_t mag = 0;
        err = read_int_magnitude(r, &mag);
        if (err) return read_failed(r, start, len, err);
        int64_t value = 0;
        if (ion_helpers_int64_from_magnitude(mag, negative, &value) == IERR_OK) {
            r->int_is_int64 = TRUE;
            r->int_value = value;
        } else {
            // Reached by an 8-byte magnitude outside int64, such as positive 0x8000000000000000.
            // The magnitude is laid out again as big-endian bytes, with shift 56 for the first and
            // 0 for the last.
            BYTE bytes[8];
            for (int i = 0; i < 8; i++) bytes[i] = (BYTE)(mag >> (56 - 8 * i));
            err = ion_int_from_abs_bytes(r->big_int, bytes, 8, negative ? TRUE : FALSE);
            if (err) return read_failed(r, start, len, err);
            r->int_is_int64 = FALSE;
        }
        value_consumed(b);
        return IERR_OK;
    }
    // An int of more than 8 bytes goes to big_int even when leading zero bytes make its value
    // small.
    ION_CHECK(read_ion_int_value(r, r->big_int));
    r->int_is_int64 = FALSE;
    return IERR_OK;
}

iERR bin_read_double(ION_READER *r, double *p_value)
{
    ION_BINARY_READER *b = bin(r);
    // A null float has value_len 0 and so does not come this way; the general path below reports
    // it.
    if (b->state == ION_BINARY_STATE_ON_VALUE && (b->value_tid >> 4) == TID_FLOAT && b->value_len == 8) {
        const BYTE *p = contents_at_hand(r, 8);
        if (p) {
            // The contents are the bits of the double, most significant byte first. Building the
            // integer and copying its bits gives the number without depending on the machine's
            // byte order or on alignment.
            uint64_t bits = uint_of(p, 8);
            std::memcpy(p_value, &bits, sizeof bits);
            take_contents(r, 8);
            return IERR_OK;
        }
    }
    return read_whole_value(r, TYPE_BIT(TID_FLOAT), p_value, [r](int64_t len, double *p_v) {
        iERR err = (len != 0 && len != 8) ? IERR_INVALID_BINARY : check_room(r, len);
        return err ? err : ion_binary_read_double(r->stream, (SIZE)len, p_v);
    });
}

iERR bin_read_decimal(ION_READER *r, decQuad *p_value)
{
    return read_whole_value(r, TYPE_BIT(TID_DECIMAL), p_value, [r](int64_t len, decQuad *p_v) {
        // The decoder knows only its length, so the container's end is checked here.
        // read_whole_value then checks that it used exactly len bytes.
        iERR err = check_room(r, len);
        return err ? err : ion_binary_read_decimal(r->stream, (SIZE)len, &r->deccontext, p_v);
    });
}

iERR bin_read_timestamp(ION_READER *r, ION_TIMESTAMP *p_value)
{
    return read_whole_value(r, TYPE_BIT(TID_TIMESTAMP), p_value, [r](int64_t len, ION_TIMESTAMP *p_v) {
        iERR err = check_room(r, len);
        return err ? err : ion_binary_read_timestamp(r->stream, (SIZE)len, &r->deccontext, p_v);
    });
}

iERR bin_read_symbol_sid(ION_READER *r, SID *p_value) { return read_symbol_sid_value(r, p_value); }

iERR bin_read_symbol_token(ION_READER *r, ION_STRING *p_text, SID *p_sid)
{
    POSITION start = pos_of(r->stream);
    int64_t len = bin(r)->value_len;
    SID sid = 0;
    ION_CHECK(read_symbol_sid_value(r, &sid));
    iERR err = sid_token(r, sid, p_text, p_sid);
    // The id was read but could not be resolved. Going back to the value lets the caller still
    // fetch the bare id with bin_read_symbol_sid.
    if (err) return read_failed(r, start, len, err);
    return IERR_OK;
}

iERR bin_get_string_length(ION_READER *r, SIZE *p_length)
{
    ION_BINARY_READER *b = bin(r);
    ION_CHECK(begin_read(b, TYPE_BIT(TID_STRING)));
    // A null string answers 0 here, where bin_get_lob_size reports a null lob as an error.
    if (is_null_value(b)) {
        *p_length = 0;
        return IERR_OK;
    }
    if (b->value_len > INT32_MAX) return ion_fail(IERR_NUMERIC_OVERFLOW);
    *p_length = (SIZE)b->value_len;
    return IERR_OK;
}

iERR bin_read_string(ION_READER *r, ION_STRING *p_value)
{
    ION_BINARY_READER *b = bin(r);
    ION_CHECK(begin_read(b, TYPE_BIT(TID_STRING) | TYPE_BIT(TID_SYMBOL)));
    if ((b->value_tid >> 4) == TID_SYMBOL) {
        // an id of the table in force, in the buffer: its text as the table holds it
        const int64_t n = b->value_len;
        // The short way needs an id of 1 to 4 bytes in the buffer and a table to look it up in.
        const BYTE *p = n >= 1 && n <= 4 && !is_null_value(b) && r->current_symtab ? contents_at_hand(r, n) : nullptr;
        if (p) {
            uint64_t sid = uint_of(p, n);
            ION_SYMBOL *sym = nullptr;
            // Consumes only when the table has a text to give. Id 0, ids without text and errors
            // go on to the careful path, which starts again from the same byte.
            if (sid > 0 && sid <= INT32_MAX &&
                ion_symbol_table_find_symbol_by_sid(r->current_symtab, (SID)sid, &sym) == IERR_OK && sym &&
                sym->value.value) {
                take_contents(r, n);
                *p_value = sym->value;
                return IERR_OK;
            }
        }
        POSITION start = pos_of(r->stream);
        int64_t len = b->value_len;
        SID sid = 0;
        ION_CHECK(read_symbol_sid_value(r, &sid));
        ION_STRING text;
        iERR err = sid_text(r, sid, &text);
        if (err) return read_failed(r, start, len, err);
        *p_value = text;
        return IERR_OK;
    }
    // A null string succeeds with a null text, while a null symbol was refused above with
    // IERR_NULL_VALUE.
    if (is_null_value(b)) {
        value_consumed(b);
        ion_string_init(p_value);
        return IERR_OK;
    }
    POSITION start = pos_of(r->stream);
    int64_t len = b->value_len;
    // An empty string gets this pointer instead of null, so that it can be told from a null
    // string.
    BYTE *bytes = (BYTE *)ion_reader_empty_text;
    iERR err = len > 0 ? read_string_bytes(r, len, &bytes) : IERR_OK;
    if (!err && !r->options.skip_character_validation) {
        // Starts from what earlier partial reads left, since this may be only the rest of a string
        // whose last piece ended inside a character. Working on a copy leaves the reader's count
        // right if the read fails.
        int32_t pending = r->utf8_pending;
        err = ion_reader_binary_validate_utf8(bytes, (SIZE)len, &pending);
        if (!err && pending) err = IERR_INVALID_UTF8_TEXT;
    }
    if (err) return read_failed(r, start, len, err);
    value_consumed(b);
    p_value->value = bytes;
    p_value->length = (int32_t)len;
    return IERR_OK;
}

iERR bin_read_partial_string(ION_READER *r, BYTE *p_buf, SIZE buf_max, SIZE *p_length)
{
    ION_BINARY_READER *b = bin(r);
    // A finished string and a value never started are both BETWEEN; pieces_done marks the first,
    // which answers 0 bytes as the end of the pieces.
    if (b->state == ION_BINARY_STATE_BETWEEN && b->pieces_done) {
        *p_length = 0;   // all read
        return IERR_OK;
    }
    ION_CHECK(begin_read(b, TYPE_BIT(TID_STRING)));
    if (is_null_value(b)) {
        value_consumed(b);
        *p_length = 0;
        return IERR_OK;
    }
    return read_piece(r, p_buf, buf_max, !r->options.skip_character_validation, p_length);
}

iERR bin_get_lob_size(ION_READER *r, SIZE *p_length)
{
    ION_BINARY_READER *b = bin(r);
    ION_CHECK(begin_read(b, kLobTypes));
    if (is_null_value(b)) return ion_fail(IERR_NULL_VALUE);
    if (b->value_len > INT32_MAX) return ion_fail(IERR_NUMERIC_OVERFLOW);
    *p_length = (SIZE)b->value_len;
    return IERR_OK;
}

iERR bin_read_lob_bytes(ION_READER *r, BYTE *p_buf, SIZE buf_max, SIZE *p_length)
{
    ION_BINARY_READER *b = bin(r);
    ION_CHECK(begin_read(b, kLobTypes));
    if (is_null_value(b)) return ion_fail(IERR_NULL_VALUE);
    // This method gives all that remains or nothing. A buffer that is too small consumes no bytes,
    // so the call can be repeated with a larger one.
    if (b->value_len > buf_max) return ion_fail(IERR_BUFFER_TOO_SMALL);
    return read_piece(r, p_buf, buf_max, false, p_length);
}

iERR bin_read_partial_lob_bytes(ION_READER *r, BYTE *p_buf, SIZE buf_max, SIZE *p_length)
{
    ION_BINARY_READER *b = bin(r);
    if (b->state == ION_BINARY_STATE_BETWEEN && b->pieces_done) {
        *p_length = 0;   // all read
        return IERR_OK;
    }
    ION_CHECK(begin_read(b, kLobTypes));
    if (is_null_value(b)) return ion_fail(IERR_NULL_VALUE);
    return read_piece(r, p_buf, buf_max, false, p_length);
}

}  // namespace

// ---------------------------------------------------------------- walking

iERR ion_reader_binary_open(ION_READER *r)
{
    ION_BINARY_READER *b = bin(r);
    // The fields are cleared before the collections are opened in them, and reset comes last
    // because it needs both collections open.
    std::memset(b, 0, sizeof(*b));
    ION_CHECK(ion_collection_open(r, &b->annotation_sids, (SIZE)sizeof(SID)));
    ION_CHECK(ion_collection_open(r, &b->parent_stack, (SIZE)sizeof(ION_BINARY_FRAME)));
    return ion_reader_binary_reset(r, -1);
}

iERR ion_reader_binary_reset(ION_READER *r, POSITION data_end)
{
    ION_BINARY_READER *b = bin(r);
    // Empties the collections without closing them, so a reader can be reset many times. The
    // stream and the current symbol table are left alone.
    ion_collection_reset(&b->annotation_sids);
    ion_collection_reset(&b->parent_stack);
    b->state = ION_BINARY_STATE_BETWEEN;
    b->in_struct = FALSE;
    b->parent_tid = ION_BINARY_TOP_LEVEL;
    // A negative data_end means that the end is unknown. Otherwise the end of the data acts as the
    // end of the outermost container.
    b->container_end = data_end < 0 ? ION_NO_END : data_end;
    b->annotation_start = -1;
    b->value_start = -1;
    b->content_start = -1;
    b->value_type = tid_none;
    b->value_field_id = -1;
    b->value_tid = 0;
    b->value_len = 0;
    b->content_len = 0;
    b->broken_error = IERR_OK;
    b->pieces_done = FALSE;
    r->_eof = FALSE;
    r->utf8_pending = 0;
    return IERR_OK;
}

// A VarUInt of at most four bytes at p, which moves past it; false when it is longer.
static inline bool short_var_uint(const BYTE *&p, uint32_t *p_value)
{
    // Four bytes give at most 28 bits, 268435455, which fits a SID without an overflow test. The
    // limit of the buffer is not tested: the caller must have four bytes at p. On false p has
    // moved all the same, so it must be the caller's own copy.
    uint32_t v = 0;
    int c = 0;
    for (int n = 0; n < 4; n++) {
        c = *p++;
        v = (v << 7) | (uint32_t)(c & 0x7F);
        if (c & 0x80) break;
    }
    *p_value = v;
    return (c & 0x80) != 0;
}

// The common case of next, decided in the bytes at hand: a value without annotations
// whose field id (of up to four bytes) and header lie in the current buffer. Answers
// false, having consumed nothing, when next_header must read it (annotation wrappers,
// version markers and local symbol tables, the end of the container or of the buffer,
// long ids and lengths, and every malformed header).
static inline bool next_in_buffer(ION_BINARY_READER *b, ION_STREAM *s, ION_TYPE *p_type)
{
    const BYTE *p = s->_curr;
    // The most this can look at is 4 bytes of field id, the descriptor and 4 bytes of length, 9 in
    // all, so one test up front covers every read below.
    if (s->_limit - p < 16) return false;
    auto position = [s](const BYTE *q) { return s->_offset + (POSITION)(q - s->_buffer); };
    if (position(p) >= b->container_end) return false;
    SID fid = -1;
    if (b->in_struct) {
        uint32_t v = 0;
        if (!short_var_uint(p, &v)) return false;
        fid = (SID)v;
        // A field id with no value after it; next_header reads it again and reports the error.
        if (position(p) >= b->container_end) return false;
    }
    const POSITION value_start = position(p);
    const int c = *p++;
    const int t = c >> 4;
    int64_t len = c & 0x0F;
    switch (t) {
    case TID_NULL:
        if (len != ION_lnIsNull) return false;
        len = 0;
        break;
    case TID_BOOL:
        len = 0;
        break;
    case TID_UTA:   // annotations, version markers
    case 15:
        return false;
    default:
        // D1 is the struct form with a length following, as in read_length. The two must agree on
        // each descriptor accepted here.
        if (t == TID_STRUCT && len == 1) len = ION_lnIsVarLen;
        if (len == ION_lnIsVarLen) {
            uint32_t v = 0;
            if (!short_var_uint(p, &v)) return false;
            len = (int64_t)v;
        } else if (len == ION_lnIsNull) {
            len = 0;
        }
        break;
    }
    // Up to here only locals have changed, which is what lets each return of false leave the
    // reader as it was. A new reason to answer false has to come before this line.
    s->_curr = (BYTE *)p;
    clear_annotations(b);
    b->value_field_id = fid;
    b->value_start = value_start;
    b->content_start = position(p);
    b->value_tid = c;
    // content_len stays fixed for reporting, and value_len counts down as the contents are read.
    b->content_len = len;
    b->value_len = len;
    b->value_type = kTypeOfCode[t];
    b->state = ION_BINARY_STATE_ON_VALUE;
    *p_type = b->value_type;
    return true;
}

static __attribute__((noinline)) iERR next_header(ION_READER *r, ION_TYPE *p_type);

iERR ion_reader_binary_next(ION_READER *r, ION_TYPE *p_type)
{
    ION_BINARY_READER *b = bin(r);
    ION_STREAM *s = r->stream;
    // A failed symbol table leaves later ids without meaning, so the error that broke the reader
    // is repeated and no further values are given.
    if (b->state == ION_BINARY_STATE_BROKEN)
        return ion_fail(b->broken_error ? b->broken_error : IERR_INVALID_STATE);
    // The end of a level stays the answer until the caller steps out or resets.
    if (r->_eof) {
        *p_type = tid_EOF;
        return IERR_OK;
    }
    // Skips what the caller left unread: a whole value, a container never stepped into, or the
    // rest of a string or lob read in pieces.
    if (b->state == ION_BINARY_STATE_ON_VALUE && b->value_len > 0) {
        ION_CHECK(skip_forward(s, b->value_len));
    }
    b->value_len = 0;
    b->state = ION_BINARY_STATE_BETWEEN;
    b->pieces_done = FALSE;
    // A character cut off in the abandoned value must not count against the next string.
    r->utf8_pending = 0;
    if (next_in_buffer(b, s, p_type)) return IERR_OK;
    return next_header(r, p_type);
}

// The rest of next, byte by byte through the stream.
static iERR next_header(ION_READER *r, ION_TYPE *p_type)
{
    ION_BINARY_READER *b = bin(r);
    ION_STREAM *s = r->stream;

    // Goes round again after a version marker or a symbol table, neither of which is handed to the
    // caller, until there is a value or the end.
    for (;;) {
        POSITION pos = pos_of(s);
        if (pos >= b->container_end) {
            set_eof(r);
            *p_type = tid_EOF;
            return IERR_OK;
        }
        clear_annotations(b);
        b->value_field_id = -1;
        int c = 0;
        if (b->in_struct) {
            ION_CHECK(get_byte(s, &c));
            if (c < 0) {
                set_eof(r);
                *p_type = tid_EOF;
                return IERR_OK;
            }
            uint64_t fid = (uint64_t)(c & 0x7F);
            while (!(c & 0x80)) {
                ION_CHECK(need_byte(s, &c));
                fid = (fid << 7) | (uint64_t)(c & 0x7F);
                // fid was within INT32_MAX before the shift, so seven more bits cannot overflow 64
                // and this test sees the true number.
                if (fid > INT32_MAX) return ion_fail(IERR_NUMERIC_OVERFLOW);
            }
            b->value_field_id = (SID)fid;
            // Taken again so that value_start names the value's descriptor and not its field id.
            pos = pos_of(s);
            if (pos >= b->container_end) return ion_fail(IERR_INVALID_BINARY);   // a name without a value
        }
        ION_CHECK(get_byte(s, &c));
        if (c < 0) {
            if (b->in_struct) return ion_fail(IERR_UNEXPECTED_EOF);   // a field name without a value
            set_eof(r);
            *p_type = tid_EOF;
            return IERR_OK;
        }
        const bool top = b->parent_tid == ION_BINARY_TOP_LEVEL;
        // Only the top level has version markers. Inside a container E0 goes on to read_wrapper,
        // which refuses it because a wrapper of length 0 has no room for a list and a value. An E0
        // that is no marker ends the same way.
        if (top && c == 0xE0) {
            bool marker = false;
            ION_CHECK(check_version_marker(s, &marker));
            if (marker) {
                ION_SYMBOL_TABLE *system = nullptr;
                ION_CHECK(ion_symbol_table_get_system_table(&system, ION_SYSTEM_VERSION));
                // After a marker only the system symbols are known; ids from an earlier local
                // table no longer apply.
                r->current_symtab = system;
                b->state = ION_BINARY_STATE_BETWEEN;
                continue;
            }
        }
        // If an error returns from the middle of a header, this state keeps the reading methods
        // from using the half-filled fields.
        b->state = ION_BINARY_STATE_HEADER;
        POSITION wrapper_end = -1;
        if ((c >> 4) == TID_UTA) {
            int inner = 0;
            ION_CHECK(read_wrapper(r, c, pos, &inner, &wrapper_end));
            // A struct with the symbol table annotation is applied only at the top level. Deeper
            // down it is an ordinary value and goes to the caller.
            if (top && (inner >> 4) == TID_STRUCT && has_annotation_sid(b, ION_SYS_SID_SYMBOL_TABLE)) {
                ION_CHECK(load_symbol_table(r, inner, wrapper_end));
                if (r->_eof) {
                    set_eof(r);
                    *p_type = tid_EOF;
                    return IERR_OK;
                }
                b->state = ION_BINARY_STATE_BETWEEN;
                continue;
            }
            c = inner;
            // The inner descriptor is one byte behind the cursor; the wrapper's own start is kept
            // in annotation_start.
            b->value_start = pos_of(s) - 1;
        } else {
            b->value_start = pos;
        }
        int64_t len = c & 0x0F;
        // Between bool and struct an L of 0 to 13 is the length itself and needs no call. The rest
        // have special forms: a length that follows, a null, a bool's value, a D1 struct, or code
        // 15, which read_length refuses.
        if (len >= ION_lnIsVarLen || (c >> 4) <= TID_BOOL || (c >> 4) >= TID_STRUCT)
            ION_CHECK(read_length(s, c, &len));
        b->content_start = pos_of(s);
        // For E5 82 84 87 21 05 at 10 the contents start at 15 and are 1 byte long, which meets
        // the wrapper's end at 16.
        if (wrapper_end >= 0 && b->content_start + len != wrapper_end) return ion_fail(IERR_INVALID_BINARY);
        b->value_tid = c;
        b->content_len = len;
        b->value_len = len;
        b->value_type = kTypeOfCode[c >> 4];
        b->state = ION_BINARY_STATE_ON_VALUE;
        *p_type = b->value_type;
        return IERR_OK;
    }
}

// Before the first value of the level just stepped into or back to.
static void enter_level(ION_READER *r)
{
    ION_BINARY_READER *b = bin(r);
    b->state = ION_BINARY_STATE_BETWEEN;
    // After step_in this is what keeps next from skipping the very contents that are to be walked.
    b->value_len = 0;
    b->value_type = tid_none;
    b->value_field_id = -1;
    b->value_tid = 0;
    b->pieces_done = FALSE;
    clear_annotations(b);
    // An inner level may have ended, but the outer one can still have values.
    r->_eof = FALSE;
}

iERR ion_reader_binary_step_in(ION_READER *r)
{
    ION_BINARY_READER *b = bin(r);
    if (b->state != ION_BINARY_STATE_ON_VALUE) return ion_fail(IERR_INVALID_STATE);
    int t = b->value_tid >> 4;
    if (t != TID_LIST && t != TID_SEXP && t != TID_STRUCT) return ion_fail(IERR_INVALID_STATE);
    // Worked out before enter_level sets value_len to 0. A null container has length 0, so its
    // level ends at once.
    POSITION end = pos_of(r->stream) + b->value_len;
    if (b->container_end != ION_NO_END && end > b->container_end) return ion_fail(IERR_UNEXPECTED_EOF);
    auto *frame = (ION_BINARY_FRAME *)ion_collection_append(&b->parent_stack);
    if (!frame) return ion_fail(IERR_NO_MEMORY);
    // The frame keeps what step_out must restore: the parent's own end, type and struct flag, and
    // the position just after this container.
    frame->next_position = end;
    frame->parent_tid = b->parent_tid;
    frame->in_struct = b->in_struct;
    frame->container_end = b->container_end;
    b->container_end = end;
    b->parent_tid = t;
    b->in_struct = t == TID_STRUCT ? TRUE : FALSE;
    enter_level(r);
    return IERR_OK;
}

iERR ion_reader_binary_step_out(ION_READER *r)
{
    ION_BINARY_READER *b = bin(r);
    if (b->parent_stack._count == 0) return ion_fail(IERR_STEP_OUT_AT_TOP);
    auto *frame = (ION_BINARY_FRAME *)ion_collection_tail(&b->parent_stack);
    // The frame's fields are copied out before the pop, after which the frame must not be used.
    POSITION next = frame->next_position;
    b->parent_tid = frame->parent_tid;
    b->container_end = frame->container_end;
    b->in_struct = frame->in_struct;
    ion_collection_pop_tail(&b->parent_stack);
    enter_level(r);
    r->utf8_pending = 0;
    POSITION pos = pos_of(r->stream);
    if (pos > next) {
        if (b->parent_stack._count > 0) return ion_fail(IERR_INVALID_BINARY);
        return IERR_OK;
    }
    // The caller may leave before the end of the level: with the cursor at 90 and the container
    // ending at 120, the 30 bytes in between are skipped. The outer level was restored above, so
    // it is in place even if the skip fails.
    return skip_forward(r->stream, next - pos);
}

iERR ion_reader_binary_validate_utf8(const BYTE *bytes, SIZE len, int32_t *p_pending)
{
    // Checks text that may come in pieces. *p_pending brings in the continuation bytes due from
    // the previous piece and takes out those still due; at the end of a whole string the caller
    // must see 0. It is written only on success.
    int32_t due = *p_pending;
    SIZE i = 0;
    while (i < len) {
        // While continuation bytes are due an ASCII byte is an error, so the quick scan must not
        // run over it.
        if (!due) {
            // runs of ASCII, eight bytes at a time
            while (i + 8 <= len) {
                uint64_t w;
                std::memcpy(&w, bytes + i, 8);
                // Any byte of 0x80 or more sets a bit of the mask, whatever the byte order. The
                // loop below then finds it byte by byte.
                if (w & 0x8080808080808080ULL) break;
                i += 8;
            }
            if (i >= len) break;
        }
        BYTE c = bytes[i++];
        if (due) {
            if (c < 0x80 || c > 0xBF) return ion_fail(IERR_INVALID_UTF8_TEXT);
            due--;
        } else if (c < 0x80) {
            continue;
        } else if (c >= 0xC0 && c <= 0xDF) {
            due = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            // The lead byte sets how many bytes must follow: E2 82 AC sets 2, and the next two
            // bytes count it down to 0. If the piece ends after E2, 2 is carried over.
            due = 2;
        } else if (c >= 0xF0 && c <= 0xF7) {
            due = 3;
        } else {
            // A continuation byte with no lead before it, or a byte from F8 up, which starts no
            // sequence.
            return ion_fail(IERR_INVALID_UTF8_TEXT);
        }
    }
    *p_pending = due;
    return IERR_OK;
}

// The entries are matched to the members of ION_READER_VARIANT by position, so their order must
// follow that type. It differs from the order of the definitions above, for example in
// bin_read_int32 before bin_read_int64.
const ION_READER_VARIANT ion_reader_binary_variant = {
    ion_reader_binary_open,
    ion_reader_binary_reset,
    nullptr,   // close: nothing of its own to release
    ion_reader_binary_next,
    ion_reader_binary_step_in,
    ion_reader_binary_step_out,
    bin_get_depth,
    bin_get_type,
    bin_is_null,
    bin_get_field_name,
    bin_get_field_sid,
    bin_has_any_annotations,
    bin_has_annotation,
    bin_get_annotation_count,
    bin_get_annotation,
    bin_get_annotations,
    bin_get_annotation_sids,
    bin_get_field_token,
    bin_get_annotation_token,
    bin_get_value_offset,
    bin_get_value_length,
    bin_get_position,
    bin_read_null,
    bin_read_bool,
    bin_read_int32,
    bin_read_int64,
    bin_read_ion_int,
    bin_read_double,
    bin_read_decimal,
    bin_read_timestamp,
    bin_read_symbol_sid,
    bin_read_symbol_token,
    bin_get_string_length,
    bin_read_string,
    bin_read_partial_string,
    bin_get_lob_size,
    bin_read_lob_bytes,
    bin_read_partial_lob_bytes,
    bin_load_int_value,
};
