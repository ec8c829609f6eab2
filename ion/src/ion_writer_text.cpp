// Ion text back end: separators and indentation, symbol quoting, escapes and the
// spelling of every scalar. Output goes straight to the writer's stream.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "decQuad.h"
#include "ion_alloc.h"
#include "ion_errors_internal.h"
#include "ion_helpers.h"
#include "ion_int.h"
#include "ion_stream.h"
#include "ion_symbol_table_impl.h"
#include "ion_timestamp.h"
#include "ion_writer_impl.h"

namespace {

const SIZE kStackStart = 10;
const BYTE kEntryStruct = 0x01;       // the container is a struct
const BYTE kEntryPendingSep = 0x02;   // the enclosing level had a pending separator
const SIZE kIntStackDigits = 256;
const int kBase64Chunk = 1024;        // characters encoded per stream write

struct TextState {
    BOOL first_value;
    BOOL pending_separator;
    char separator;
    int carry_count;      // blob bytes waiting for a complete group of three
    BYTE carry[2];
    SIZE depth;
    SIZE capacity;
    ION_TYPE *types;      // one per open container or lob
    BYTE *flags;          // kEntry* bits, parallel to types
};

TextState *state_of(ION_WRITER *w) { return (TextState *)w->text; }

bool is_lob(ION_TYPE t) { return t == tid_CLOB || t == tid_BLOB; }

ION_TYPE innermost(const TextState *t) { return t->depth > 0 ? t->types[t->depth - 1] : tid_none; }

// ---------------------------------------------------------------- raw output

iERR put_bytes(ION_WRITER *w, const void *bytes, SIZE n)
{
    if (n <= 0) return IERR_OK;
    SIZE written = 0;
    ION_CHECK(ion_stream_write(w->output, (BYTE *)bytes, n, &written));
    if (written < n) return ion_fail(IERR_WRITE_ERROR);
    return IERR_OK;
}

iERR put_byte(ION_WRITER *w, int c) { return ion_stream_write_byte(w->output, c); }

iERR put_str(ION_WRITER *w, const char *s) { return put_bytes(w, s, (SIZE)std::strlen(s)); }

iERR put_indent(ION_WRITER *w, SIZE depth)
{
    static const char kSpaces[] = "                                                                ";
    const SIZE chunk = (SIZE)sizeof kSpaces - 1;
    int64_t n = (int64_t)depth * 2;
    while (n > 0) {
        SIZE k = n < chunk ? (SIZE)n : chunk;
        ION_CHECK(put_bytes(w, kSpaces, k));
        n -= k;
    }
    return IERR_OK;
}

// ---------------------------------------------------------------- escapes

const char kHexDigits[] = "0123456789ABCDEF";

// One UTF-8 sequence at p (at most avail bytes): its code point and length; 12 when the
// bytes are not a well-formed sequence (overlong forms included).
iERR decode_utf8(const BYTE *p, SIZE avail, uint32_t *p_cp, SIZE *p_len)
{
    uint32_t c0 = p[0];
    uint32_t cp = 0, min = 0;
    SIZE len = 0;
    if (c0 < 0x80) {
        cp = c0, len = 1, min = 0;
    } else if ((c0 & 0xE0) == 0xC0) {
        cp = c0 & 0x1F, len = 2, min = 0x80;
    } else if ((c0 & 0xF0) == 0xE0) {
        cp = c0 & 0x0F, len = 3, min = 0x800;
    } else if ((c0 & 0xF8) == 0xF0) {
        cp = c0 & 0x07, len = 4, min = 0x10000;
    } else {
        return ion_fail(IERR_INVALID_UTF8);
    }
    if (len > avail) return ion_fail(IERR_INVALID_UTF8);
    for (SIZE i = 1; i < len; i++) {
        if ((p[i] & 0xC0) != 0x80) return ion_fail(IERR_INVALID_UTF8);
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (cp < min || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return ion_fail(IERR_INVALID_UTF8);
    *p_cp = cp;
    *p_len = len;
    return IERR_OK;
}

iERR put_code_point_escape(ION_WRITER *w, uint32_t cp)
{
    char buf[10];
    int digits = 0;
    buf[0] = '\\';
    if (cp < 0x100) {
        buf[1] = 'x', digits = 2;
    } else if (cp < 0x10000) {
        buf[1] = 'u', digits = 4;
    } else {
        buf[1] = 'U', digits = 8;
    }
    for (int i = 0; i < digits; i++) buf[2 + i] = kHexDigits[(cp >> (4 * (digits - 1 - i))) & 0xF];
    return put_bytes(w, buf, 2 + digits);
}

// The bytes of a string or quoted symbol, escaped for the quote character in use.
iERR put_escaped_text(ION_WRITER *w, const BYTE *p, SIZE n, int quote)
{
    const bool escape_all = w->options.escape_all_non_ascii != 0;
    SIZE i = 0;
    while (i < n) {
        SIZE run = i;
        while (run < n) {
            BYTE c = p[run];
            if (c < 0x20 || c == '\\' || c == quote || (escape_all && c > 0x7E)) break;
            run++;
        }
        ION_CHECK(put_bytes(w, p + i, run - i));
        i = run;
        if (i >= n) break;
        BYTE c = p[i];
        if (c <= 0x7E) {
            ION_CHECK(put_str(w, ion_helpers_escape_char(c)));
            i++;
            continue;
        }
        uint32_t cp = 0;
        SIZE len = 0;
        ION_CHECK(decode_utf8(p + i, n - i, &cp, &len));
        if (cp == 0x7F) {
            ION_CHECK(put_byte(w, 0x7F));
        } else {
            ION_CHECK(put_code_point_escape(w, cp));
        }
        i += len;
    }
    return IERR_OK;
}

// Clob bytes: every byte outside printable ASCII is one \xHH escape (or a short escape),
// so each escape stands for exactly one byte.
iERR put_clob_bytes(ION_WRITER *w, const BYTE *p, SIZE n)
{
    SIZE i = 0;
    while (i < n) {
        SIZE run = i;
        while (run < n) {
            BYTE c = p[run];
            if (c < 0x20 || c > 0x7E || c == '\\' || c == '"') break;
            run++;
        }
        ION_CHECK(put_bytes(w, p + i, run - i));
        i = run;
        if (i >= n) break;
        ION_CHECK(put_str(w, ion_helpers_escape_char(p[i])));
        i++;
    }
    return IERR_OK;
}

// Whole groups of three bytes as base64; n must be a multiple of 3.
iERR put_base64_groups(ION_WRITER *w, const BYTE *p, SIZE n)
{
    char buf[kBase64Chunk + 8];
    SIZE used = 0;
    for (SIZE i = 0; i + 3 <= n; i += 3) {
        int32_t v = ((int32_t)p[i] << 16) | ((int32_t)p[i + 1] << 8) | p[i + 2];
        ion_helpers_base64_quad(v, buf + used);
        used += 4;
        if (used >= kBase64Chunk) {
            ION_CHECK(put_bytes(w, buf, used));
            used = 0;
        }
    }
    return put_bytes(w, buf, used);
}

// The last one or two bytes of a blob with "=" padding.
iERR put_base64_tail(ION_WRITER *w, const BYTE *p, int n)
{
    if (n <= 0) return IERR_OK;
    int32_t v = (int32_t)p[0] << 16;
    if (n > 1) v |= (int32_t)p[1] << 8;
    char quad[5];
    ion_helpers_base64_quad(v, quad);
    if (n == 1) quad[2] = '=';
    quad[3] = '=';
    return put_bytes(w, quad, 4);
}

// ---------------------------------------------------------------- symbols

// A symbol as it goes out: a text, or an id that the writer's table gives no text, written
// bare as "$" and its digits (the only spelling that reads back as an id).
struct SymbolOut {
    ION_STRING text = ION_STRING_INIT;
    bool id_form = false;
    char digits[16];
};

// A symbol id through the writer's table: its text, or the id form.
iERR sid_out(ION_WRITER *w, SID sid, SymbolOut *out)
{
    if (sid < 0) return ion_fail(IERR_INVALID_ARG);
    ION_SYMBOL_TABLE *table = w->symbol_table;
    if (!table) ION_CHECK(ion_symbol_table_get_system_table(&table, ION_SYSTEM_VERSION));
    ION_SYMBOL *sym = nullptr;
    ION_CHECK(ion_symbol_table_find_symbol_by_sid(table, sid, &sym));
    if (sym && sym->value.value) {
        out->text = sym->value;
        return IERR_OK;
    }
    out->digits[0] = '$';
    char *end = std::to_chars(out->digits + 1, out->digits + sizeof out->digits, sid).ptr;
    out->text.value = (BYTE *)out->digits;
    out->text.length = (SIZE)(end - out->digits);
    out->id_form = true;
    return IERR_OK;
}

iERR text_out(const ION_STRING *text, SymbolOut *out)
{
    if (!text->value || text->length < 0) return ion_fail(IERR_INVALID_ARG);
    out->text = *text;
    return IERR_OK;
}

iERR put_quoted_symbol(ION_WRITER *w, const ION_STRING *text)
{
    ION_CHECK(put_byte(w, '\''));
    ION_CHECK(put_escaped_text(w, text->value, text->length, '\''));
    return put_byte(w, '\'');
}

// A symbol: bare when it is an identifier and no keyword, else in single quotes. A text of
// the form "$" and digits is quoted too: bare, it would read back as that id.
iERR put_symbol(ION_WRITER *w, const SymbolOut &sym)
{
    const ION_STRING *text = &sym.text;
    if (sym.id_form) return put_bytes(w, text->value, text->length);
    if (ion_symbol_table_needs_quotes(text) || ion_symbol_table_sid_of_id_text(text) >= 0)
        return put_quoted_symbol(w, text);
    return put_bytes(w, text->value, text->length);
}

bool is_marker_text(const ION_STRING *text)
{
    const size_t n = sizeof(ION_SYS_STR_IVM) - 1;
    return text->length == (SIZE)n && std::memcmp(text->value, ION_SYS_STR_IVM, n) == 0;
}

// The pending field name; 5 when none is pending, 2 when it was cleared.
iERR field_out(ION_WRITER *w, SymbolOut *out)
{
    switch (w->field_name_type) {
    case tid_STRING:
        return text_out(&w->field_name, out);
    case tid_INT:
        if (w->field_name_sid < 0) return ion_fail(IERR_INVALID_ARG);
        return sid_out(w, w->field_name_sid, out);
    default:
        return ion_fail(IERR_INVALID_STATE);
    }
}

// ---------------------------------------------------------------- layout

char separator_for(const ION_WRITER *w, ION_TYPE container)
{
    const bool pretty = w->options.pretty_print != 0;
    switch (container) {
    case tid_STRUCT:
    case tid_LIST: return ',';
    case tid_SEXP: return ' ';
    default: return pretty ? '\n' : ' ';   // the top level
    }
}

// Room for one more stack entry: the arrays double on the heap (freed by close), so the
// nesting is bounded by memory alone, as in the binary back end.
iERR ensure_stack_room(ION_WRITER *w)
{
    TextState *t = state_of(w);
    if (t->depth < t->capacity) return IERR_OK;
    int64_t grown = (int64_t)t->capacity * 2;
    if (grown > INT32_MAX / (int64_t)sizeof(ION_TYPE)) return ion_fail(IERR_NO_MEMORY);
    void *types = std::realloc(t->types, (size_t)grown * sizeof(ION_TYPE));
    if (!types) return ion_fail(IERR_NO_MEMORY);
    t->types = (ION_TYPE *)types;
    void *flags = std::realloc(t->flags, (size_t)grown);
    if (!flags) return ion_fail(IERR_NO_MEMORY);
    t->flags = (BYTE *)flags;
    t->capacity = (SIZE)grown;
    return IERR_OK;
}

void free_stack(TextState *t)
{
    std::free(t->types);
    std::free(t->flags);
    t->types = nullptr;
    t->flags = nullptr;
    t->capacity = 0;
    t->depth = 0;
}

// Records an open container or lob on the stack (room was ensured before any output).
void push_entry(ION_WRITER *w, ION_TYPE type)
{
    TextState *t = state_of(w);
    t->types[t->depth] = type;
    t->flags[t->depth] =
        (BYTE)((type == tid_STRUCT ? kEntryStruct : 0) | (t->pending_separator ? kEntryPendingSep : 0));
    t->depth++;
}

// Separator, indentation, field name and annotations of the next value.
iERR value_start(ION_WRITER *w)
{
    TextState *t = state_of(w);
    if (is_lob(innermost(t))) return ion_fail(IERR_INVALID_STATE);
    SymbolOut field;
    if (w->in_struct) ION_CHECK(field_out(w, &field));   // before any output

    if (w->options.pretty_print) {
        if (t->pending_separator && t->separator != '\n' && t->separator != ' ')
            ION_CHECK(put_byte(w, t->separator));
        if (!t->first_value) ION_CHECK(put_byte(w, '\n'));
        ION_CHECK(put_indent(w, t->depth));
    } else if (t->pending_separator) {
        ION_CHECK(put_byte(w, t->separator));
    }
    t->first_value = FALSE;

    if (w->in_struct) {
        ION_CHECK(put_symbol(w, field));
        ION_CHECK(put_byte(w, ':'));
        ion_writer_consume_field_name(w);
    }
    if (w->annotation_count > 0) {
        for (SIZE i = 0; i < w->annotation_count; i++) {
            const ION_WRITER_ANNOTATION_SLOT &slot = w->annotations[i];
            SymbolOut a;
            if (slot.text.value) ION_CHECK(text_out(&slot.text, &a));
            else ION_CHECK(sid_out(w, slot.sid, &a));
            ION_CHECK(put_symbol(w, a));
            ION_CHECK(put_bytes(w, "::", 2));
        }
        ion_writer_clear_annotations_internal(w);
    }
    return IERR_OK;
}

iERR after_value(ION_WRITER *w)
{
    if (w->options.flush_every_value) ION_CHECK(ion_stream_flush(w->output));
    state_of(w)->pending_separator = TRUE;
    return IERR_OK;
}

// A whole scalar given as its text.
iERR write_scalar(ION_WRITER *w, const char *text, SIZE length)
{
    ION_CHECK(value_start(w));
    ION_CHECK(put_bytes(w, text, length));
    return after_value(w);
}

iERR write_scalar(ION_WRITER *w, const char *text)
{
    return write_scalar(w, text, (SIZE)std::strlen(text));
}

// After the innermost entry was popped: separator and in-struct flag of the level now open.
void restore_level(ION_WRITER *w)
{
    TextState *t = state_of(w);
    ION_TYPE now = innermost(t);
    t->separator = separator_for(w, now);
    w->in_struct = (t->depth > 0 && (t->flags[t->depth - 1] & kEntryStruct)) ? TRUE : FALSE;
}

// ---------------------------------------------------------------- number spellings

// Shortest digits that read back to the same double, laid out as printf's %g would lay out
// that many digits (at least six): exponent form when the exponent is below -4 or not below
// the digit count, "e+0" appended otherwise. Returns the length (buf holds 64 bytes).
SIZE format_double(double v, char *buf)
{
    char sci[40];
    auto res = std::to_chars(sci, sci + sizeof sci, std::fabs(v), std::chars_format::scientific);
    const char *end = res.ptr;
    char digits[24];
    int n = 0;
    const char *p = sci;
    for (; p < end && *p != 'e'; p++)
        if (*p >= '0' && *p <= '9') digits[n++] = *p;
    int exponent = 0;
    if (p < end) {
        p++;
        if (*p == '+') p++;
        std::from_chars(p, end, exponent);
    }
    const int precision = n > 6 ? n : 6;
    char *o = buf;
    if (std::signbit(v)) *o++ = '-';
    if (exponent < -4 || exponent >= precision) {
        *o++ = digits[0];
        if (n > 1) {
            *o++ = '.';
            for (int i = 1; i < n; i++) *o++ = digits[i];
        }
        *o++ = 'e';
        *o++ = exponent < 0 ? '-' : '+';
        int mag = exponent < 0 ? -exponent : exponent;
        if (mag < 10) *o++ = '0';
        o = std::to_chars(o, buf + 63, mag).ptr;
        return (SIZE)(o - buf);
    }
    if (exponent >= 0) {
        int whole = exponent + 1;
        for (int i = 0; i < whole; i++) *o++ = i < n ? digits[i] : '0';
        if (n > whole) {
            *o++ = '.';
            for (int i = whole; i < n; i++) *o++ = digits[i];
        }
    } else {
        *o++ = '0';
        *o++ = '.';
        for (int i = 0; i < -exponent - 1; i++) *o++ = '0';
        for (int i = 0; i < n; i++) *o++ = digits[i];
    }
    std::memcpy(o, "e+0", 3);
    return (SIZE)(o + 3 - buf);
}

// ---------------------------------------------------------------- back-end operations

iERR text_init(ION_WRITER *w)
{
    auto *t = (TextState *)ion_allocation_alloc_with_owner(w, (SIZE)sizeof(TextState));
    if (!t) return ion_fail(IERR_NO_MEMORY);
    std::memset(t, 0, sizeof *t);
    t->first_value = TRUE;
    t->separator = '\n';
    t->types = (ION_TYPE *)std::malloc(kStackStart * sizeof(ION_TYPE));
    t->flags = (BYTE *)std::malloc(kStackStart);
    if (!t->types || !t->flags) {
        free_stack(t);
        return ion_fail(IERR_NO_MEMORY);
    }
    t->capacity = kStackStart;
    w->text = t;
    w->in_struct = FALSE;
    return IERR_OK;
}

iERR text_typed_null(ION_WRITER *w, ION_TYPE type)
{
    const char *text = nullptr;
    switch (type) {
    case tid_NULL: text = "null"; break;
    case tid_BOOL: text = "null.bool"; break;
    case tid_INT: text = "null.int"; break;
    case tid_FLOAT: text = "null.float"; break;
    case tid_DECIMAL: text = "null.decimal"; break;
    case tid_TIMESTAMP: text = "null.timestamp"; break;
    case tid_SYMBOL: text = "null.symbol"; break;
    case tid_STRING: text = "null.string"; break;
    case tid_CLOB: text = "null.clob"; break;
    case tid_BLOB: text = "null.blob"; break;
    case tid_STRUCT: text = "null.struct"; break;
    case tid_LIST: text = "null.list"; break;
    case tid_SEXP: text = "null.sexp"; break;
    default: return ion_fail(IERR_INVALID_STATE);
    }
    return write_scalar(w, text);
}

iERR text_bool(ION_WRITER *w, BOOL value)
{
    return write_scalar(w, value ? "true" : "false");
}

iERR text_int64(ION_WRITER *w, int64_t value)
{
    char buf[24];
    char *end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    return write_scalar(w, buf, (SIZE)(end - buf));
}

iERR text_ion_int(ION_WRITER *w, ION_INT *value)
{
    BOOL is_null = FALSE;
    ION_CHECK(ion_int_is_null(value, &is_null));
    if (is_null) return write_scalar(w, "null.int");
    SIZE need = 0;
    ION_CHECK(ion_int_char_length(value, &need));
    char local[kIntStackDigits + 1];
    char *buf = local;
    if (need + 1 > (SIZE)sizeof local) {
        buf = (char *)std::malloc((size_t)need + 1);
        if (!buf) return ion_fail(IERR_NO_MEMORY);
    }
    SIZE written = 0;
    iERR err = ion_int_to_char(value, buf, need + 1, &written);
    if (!err) err = write_scalar(w, buf, written);
    if (buf != local) std::free(buf);
    return err ? ion_fail(err) : IERR_OK;
}

iERR text_double(ION_WRITER *w, double value)
{
    switch (std::fpclassify(value)) {
    case FP_NAN: return write_scalar(w, "nan");
    case FP_INFINITE: return write_scalar(w, value < 0 ? "-inf" : "+inf");
    case FP_ZERO: return write_scalar(w, std::signbit(value) ? "-0e0" : "0e0");
    case FP_NORMAL:
    case FP_SUBNORMAL: {
        char buf[64];
        SIZE n = format_double(value, buf);
        return write_scalar(w, buf, n);
    }
    default: return ion_fail(IERR_UNRECOGNIZED_FLOAT);
    }
}

iERR text_decimal(ION_WRITER *w, const decQuad *value)
{
    if (!value) return write_scalar(w, "null.decimal");
    if (decQuadIsNaN(value)) return write_scalar(w, "nan");
    if (decQuadIsInfinite(value)) return write_scalar(w, decQuadIsSigned(value) ? "-inf" : "+inf");
    char buf[DECQUAD_String + 4];
    decQuadToString(value, buf);
    bool has_point = false, has_exponent = false;
    for (char *p = buf; *p; p++) {
        if (*p == '.') has_point = true;
        if (*p == 'E' && !has_exponent) {
            *p = 'd';
            has_exponent = true;
        }
    }
    if (!has_point && !has_exponent) std::strcat(buf, "d+0");
    return write_scalar(w, buf);
}

iERR text_timestamp(ION_WRITER *w, ION_TIMESTAMP *value)
{
    if (!value) return write_scalar(w, "null.timestamp");
    char local[256];
    SIZE n = 0;
    iERR err = ion_timestamp_to_string(value, local, (SIZE)sizeof local, &n, &w->deccontext);
    if (err != IERR_BUFFER_TOO_SMALL) {
        ION_CHECK(err);
        return write_scalar(w, local, n);
    }
    // a fraction may have thousands of places: grow a heap buffer until the text fits
    std::vector<char> buf(sizeof local);
    while (err == IERR_BUFFER_TOO_SMALL && buf.size() < 8192) {
        buf.resize(buf.size() * 4);
        err = ion_timestamp_to_string(value, buf.data(), (SIZE)buf.size(), &n, &w->deccontext);
    }
    ION_CHECK(err);
    return write_scalar(w, buf.data(), n);
}

iERR text_symbol_sid(ION_WRITER *w, SID sid)
{
    SymbolOut sym;
    ION_CHECK(sid_out(w, sid, &sym));
    ION_CHECK(value_start(w));
    ION_CHECK(put_symbol(w, sym));   // id 2 goes out bare: $ion_1_0, a version marker at top level
    return after_value(w);
}

iERR text_symbol(ION_WRITER *w, ION_STRING *symbol)
{
    if (!symbol->value) {
        if (symbol->length != 0) return ion_fail(IERR_INVALID_ARG);
        return write_scalar(w, "null.symbol");
    }
    if (symbol->length < 0) return ion_fail(IERR_INVALID_ARG);
    ION_CHECK(value_start(w));
    // the symbol value $ion_1_0 given as text stays a value: bare, it is a version marker
    SymbolOut sym;
    sym.text = *symbol;
    if (is_marker_text(symbol)) ION_CHECK(put_quoted_symbol(w, symbol));
    else ION_CHECK(put_symbol(w, sym));
    return after_value(w);
}

iERR text_string(ION_WRITER *w, ION_STRING *value)
{
    if (!value || !value->value) {
        if (value && value->length != 0) return ion_fail(IERR_INVALID_ARG);
        return write_scalar(w, "null.string");
    }
    if (value->length < 0) return ion_fail(IERR_INVALID_ARG);
    ION_CHECK(value_start(w));
    ION_CHECK(put_byte(w, '"'));
    ION_CHECK(put_escaped_text(w, value->value, value->length, '"'));
    ION_CHECK(put_byte(w, '"'));
    return after_value(w);
}

iERR text_clob(ION_WRITER *w, BYTE *value, SIZE length)
{
    if (!value) return write_scalar(w, "null.clob");
    ION_CHECK(value_start(w));
    ION_CHECK(put_bytes(w, "{{\"", 3));
    ION_CHECK(put_clob_bytes(w, value, length));
    ION_CHECK(put_bytes(w, "\"}}", 3));
    return after_value(w);
}

iERR text_blob(ION_WRITER *w, BYTE *value, SIZE length)
{
    if (!value) return write_scalar(w, "null.blob");
    ION_CHECK(value_start(w));
    ION_CHECK(put_bytes(w, "{{", 2));
    SIZE whole = length - length % 3;
    ION_CHECK(put_base64_groups(w, value, whole));
    ION_CHECK(put_base64_tail(w, value + whole, (int)(length - whole)));
    ION_CHECK(put_bytes(w, "}}", 2));
    return after_value(w);
}

iERR text_start_lob(ION_WRITER *w, ION_TYPE lob_type)
{
    if (!is_lob(lob_type)) return ion_fail(IERR_INVALID_ARG);
    ION_CHECK(ensure_stack_room(w));
    ION_CHECK(value_start(w));
    ION_CHECK(lob_type == tid_CLOB ? put_bytes(w, "{{\"", 3) : put_bytes(w, "{{", 2));
    push_entry(w, lob_type);   // a lob holds no values: the level's separator stays as it is
    state_of(w)->carry_count = 0;
    return IERR_OK;
}

iERR text_append_lob(ION_WRITER *w, BYTE *value, SIZE length)
{
    TextState *t = state_of(w);
    ION_TYPE lob = innermost(t);
    if (!is_lob(lob)) return ion_fail(IERR_INVALID_STATE);
    if (length <= 0) return IERR_OK;
    if (lob == tid_CLOB) return put_clob_bytes(w, value, length);
    // complete the carried group first
    SIZE used = 0;
    if (t->carry_count > 0) {
        while (t->carry_count < 2 && used < length) t->carry[t->carry_count++] = value[used++];
        if (used >= length) return IERR_OK;   // still short of a group
        BYTE group[3] = {t->carry[0], t->carry[1], value[used++]};
        t->carry_count = 0;
        ION_CHECK(put_base64_groups(w, group, 3));
    }
    SIZE rest = length - used;
    SIZE whole = rest - rest % 3;
    ION_CHECK(put_base64_groups(w, value + used, whole));
    for (SIZE i = used + whole; i < length; i++) t->carry[t->carry_count++] = value[i];
    return IERR_OK;
}

iERR text_finish_lob(ION_WRITER *w)
{
    TextState *t = state_of(w);
    if (t->depth == 0) return ion_fail(IERR_INVALID_STATE);
    ION_TYPE lob = innermost(t);
    if (!is_lob(lob)) return ion_fail(IERR_INVALID_ARG);
    t->depth--;
    if (lob == tid_CLOB) {
        ION_CHECK(put_bytes(w, "\"}}", 3));
    } else {
        int carried = t->carry_count;
        t->carry_count = 0;
        ION_CHECK(put_base64_tail(w, t->carry, carried));
        ION_CHECK(put_bytes(w, "}}", 2));
    }
    return after_value(w);
}

iERR text_start_container(ION_WRITER *w, ION_TYPE type)
{
    char open = 0;
    switch (type) {
    case tid_STRUCT: open = '{'; break;
    case tid_LIST: open = '['; break;
    case tid_SEXP: open = '('; break;
    default: return ion_fail(IERR_INVALID_ARG);
    }
    ION_CHECK(ensure_stack_room(w));
    ION_CHECK(value_start(w));
    TextState *t = state_of(w);
    w->in_struct = type == tid_STRUCT ? TRUE : FALSE;
    push_entry(w, type);
    t->pending_separator = FALSE;
    t->separator = separator_for(w, type);
    ION_CHECK(put_byte(w, open));
    if (w->options.flush_every_value) ION_CHECK(ion_stream_flush(w->output));
    return IERR_OK;
}

iERR text_finish_container(ION_WRITER *w)
{
    TextState *t = state_of(w);
    if (t->depth == 0) return ion_fail(IERR_INVALID_STATE);
    char close = 0;
    switch (innermost(t)) {
    case tid_STRUCT: close = '}'; break;
    case tid_LIST: close = ']'; break;
    case tid_SEXP: close = ')'; break;
    default: return ion_fail(IERR_INVALID_ARG);   // a lob is still open
    }
    t->pending_separator = (t->flags[t->depth - 1] & kEntryPendingSep) ? TRUE : FALSE;
    t->depth--;
    restore_level(w);
    if (w->options.pretty_print) {
        ION_CHECK(put_byte(w, '\n'));
        ION_CHECK(put_indent(w, t->depth));
    }
    ION_CHECK(put_byte(w, close));
    return after_value(w);
}

iERR text_emit(ION_WRITER *) { return IERR_OK; }   // text output is never held back

iERR finish_output(ION_WRITER *w)
{
    if (!w->output || !ion_stream_can_write(w->output)) return IERR_OK;
    if (w->options.pretty_print && w->text) ION_CHECK(put_byte(w, '\n'));
    return ion_stream_flush(w->output);
}

iERR text_close(ION_WRITER *w)
{
    iERR err = finish_output(w);
    if (w->text) free_stack(state_of(w));
    return err;
}

const ION_WRITER_BACKEND kTextBackend = {
    text_init,        text_typed_null, text_bool,       text_int64,      text_ion_int,
    text_double,      text_decimal,    text_timestamp,  text_symbol_sid, text_symbol,
    text_string,      text_clob,       text_blob,       text_start_lob,  text_append_lob,
    text_finish_lob,  text_start_container, text_finish_container, text_emit, text_close,
};

}  // namespace

const ION_WRITER_BACKEND *ion_writer_text_backend(void)
{
    return &kTextBackend;
}
