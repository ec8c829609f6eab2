// The text reader: walks Ion text with the scanner, collecting field names and
// annotations, applying symbol tables and version markers met at the top level, and
// converting token texts into values when they are read.
#include "ion_reader_text.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <system_error>

#include "ion_alloc.h"
#include "ion_catalog.h"
#include "ion_errors_internal.h"
#include "ion_helpers.h"
#include "ion_int.h"
#include "ion_timestamp.h"

namespace {

// Size of the first region of an owner made for a symbol table.
constexpr SIZE kTableOwnerHead = 16;

// Null until text_initialize has stored the state, so text_initialize and text_close test the
// result. The other operations use it directly and rely on a successful initialize before them.
inline ION_TEXT_READER *txt(ION_READER *r) { return (ION_TEXT_READER *)r->typed_reader.text; }

// Marks the reader as unusable and passes the error on. From then on text_next answers
// IERR_INVALID_STATE until text_reset puts a fresh state in place. It is used where a failure
// leaves the scanner somewhere inside a value, so that walking on would misread the rest.
inline iERR broken(ION_TEXT_READER *t, iERR err)
{
    t->state = ION_TEXT_STATE_ERROR;
    return ion_fail(err);
}

// Gives the flag a token must carry to be allowed right after a value in this container;
// read_separator tests it. Anything that is not a sexp, list or struct counts as the top level.
int32_t container_flag(ION_TYPE container)
{
    switch (container) {
    case tid_SEXP: return IST_FLAG_AFTER_SEXP;
    case tid_LIST: return IST_FLAG_AFTER_LIST;
    case tid_STRUCT: return IST_FLAG_AFTER_STRUCT;
    default: return IST_FLAG_AFTER_TOP;
    }
}

// At the top level the end of the input plays the part of the closing token, which lets
// read_separator and next_value treat the stream like one more container.
ION_SUB_TYPE closing_token(ION_TYPE container)
{
    switch (container) {
    case tid_SEXP: return IST_CLOSE_PAREN;
    case tid_LIST: return IST_CLOSE_BRACKET;
    case tid_STRUCT: return IST_CLOSE_SINGLE_BRACE;
    default: return IST_EOF;
    }
}

// Forgets the current value but leaves the state, the container stack and the pending skips alone,
// because callers set those themselves. Only the view in text is dropped; text_buffer stays
// allocated for the next long value. A null field_name.value afterwards means that there is no
// field name.
void clear_value(ION_READER *r, ION_TEXT_READER *t)
{
    ion_string_init(&t->field_name);
    t->_annotation_count = 0;
    t->_annotation_value_next = 0;
    t->value_type = tid_none;
    t->token = IST_NONE;
    t->value_start = -1;
    t->value_line = -1;
    t->value_offset = -1;
    t->value_used = FALSE;
    t->pieces_done = FALSE;
    ion_string_init(&t->text);
    t->text_read_pos = 0;
    r->utf8_pending = 0;
}

// ---------------------------------------------------------------- field names and annotations

iERR read_field_name(ION_TEXT_READER *t)
{
    // Runs in the BEFORE_FIELD state and leaves the reader either in BEFORE_VALUE, with name and
    // colon consumed, or in EOF when the struct ends instead.
    ION_SCANNER *sc = &t->_scanner;
    ION_SUB_TYPE token = IST_NONE;
    ION_CHECK(ion_scanner_next_token(sc, &token));
    switch (token) {
    // Reached for an empty struct, right after stepping in. After a value, read_separator has
    // already looked for the closing brace, including one behind a trailing comma.
    case IST_CLOSE_SINGLE_BRACE:
        t->token = token;
        t->state = ION_TEXT_STATE_EOF;
        return IERR_OK;
    case IST_EOF:
        return ion_fail(IERR_UNEXPECTED_EOF);
    case IST_SYMBOL_PLAIN:
    case IST_SYMBOL_QUOTED:
    case IST_STRING_PLAIN:
    case IST_STRING_LONG:
        break;
    default:
        return ion_fail(IERR_FIELD_NAME_EXPECTED);
    }
    // The name passes through the scanner's value image, which the field's own value will
    // overwrite, so it is copied out before the next token is read. text_initialize gives both
    // buffers the same size, and the two must stay in step.
    ION_CHECK(ion_scanner_read_to_image(sc));
    SIZE len = sc->_value_image.length;
    std::memcpy(t->field_name_buffer, sc->_value_image.value, (size_t)len);
    t->field_name_buffer[len] = 0;
    t->field_name.value = t->field_name_buffer;
    t->field_name.length = len;
    // Remembered because an unquoted $10 is a symbol id while '$10' in quotes is just that text;
    // symbol_token needs to know which was written.
    t->field_name_plain = token == IST_SYMBOL_PLAIN ? TRUE : FALSE;
    ION_CHECK(ion_scanner_next_token(sc, &token));
    if (token == IST_EOF) return ion_fail(IERR_UNEXPECTED_EOF);
    if (token != IST_SINGLE_COLON) return ion_fail(IERR_FIELD_NAME_EXPECTED);
    t->state = ION_TEXT_STATE_BEFORE_VALUE;
    return IERR_OK;
}

inline void mark_value_start(ION_TEXT_READER *t)
{
    // Must run straight after the token was scanned, since the scanner's figures move on with the
    // next read.
    const ION_SCANNER *sc = &t->_scanner;
    t->value_start = sc->token_start;
    t->value_line = sc->line;
    t->value_offset = sc->offset;
}

// Annotations up to the value's token.
iERR read_annotations_and_value(ION_TEXT_READER *t, ION_SUB_TYPE *p_token)
{
    ION_SCANNER *sc = &t->_scanner;
    for (;;) {
        ION_SUB_TYPE token = IST_NONE;
        ION_CHECK(ion_scanner_next_token(sc, &token));
        // Repeated until the first annotation is stored, so the start covers the annotations: for
        // a::b::5 it is marked at a and left alone on the later passes. Without annotations it is
        // the start of the value's own token.
        if (t->_annotation_count == 0) mark_value_start(t);
        if (token == IST_SYMBOL_PLAIN || token == IST_SYMBOL_QUOTED) {
            // Whether a symbol is an annotation shows only in the :: behind it, so its text has to
            // be read first. As a result an ordinary symbol value is already in the image when
            // this method returns, and symbol_to_image has nothing left to do for it.
            ION_CHECK(ion_scanner_read_to_image(sc));
            BOOL is_annotation = FALSE;
            ION_CHECK(ion_scanner_check_double_colon(sc, &is_annotation));
            if (is_annotation) {
                if (t->_annotation_count >= t->annotation_limit) return ion_fail(IERR_TOO_MANY_ANNOTATIONS);
                SIZE len = sc->_value_image.length;
                // Texts are packed one after another, each with a closing zero: a::bc:: takes 2 +
                // 3 = 5 bytes. The buffer holds max_annotation_buffered bytes plus one for each
                // permitted annotation, so the zeros do not eat into the configured text size.
                if (t->_annotation_value_next + len + 1 > t->annotation_buffer_size)
                    return ion_fail(IERR_BUFFER_TOO_SMALL);
                BYTE *dst = t->_annotation_value_buffer + t->_annotation_value_next;
                std::memcpy(dst, sc->_value_image.value, (size_t)len);
                dst[len] = 0;
                t->_annotation_value_next += len + 1;
                t->annotations[t->_annotation_count].value = dst;
                t->annotations[t->_annotation_count].length = len;
                t->annotation_plain[t->_annotation_count] = token == IST_SYMBOL_PLAIN ? 1 : 0;
                t->_annotation_count++;
                continue;
            }
            if (token == IST_SYMBOL_QUOTED && sc->_value_image.length == 0) return ion_fail(IERR_INVALID_SYMBOL);
        }
        *p_token = token;
        // The token may also be a closer, a separator or the end of input; next_value judges
        // whether it fits here.
        return IERR_OK;
    }
}

// The text the current table gives an id; null when it gives none.
const ION_STRING *text_of_id(ION_READER *r, SID id)
{
    // Id 0, a missing table, a failed lookup and a symbol without text all give null, so callers
    // have one case to handle. The result points into the current table and must not be kept once
    // that table is replaced.
    ION_SYMBOL *sym = nullptr;
    if (id <= 0 || !r->current_symtab ||
        ion_symbol_table_find_symbol_by_sid(r->current_symtab, id, &sym) != IERR_OK || !sym || !sym->value.value)
        return nullptr;
    return &sym->value;
}

// A symbol met in the text as a token. Only an unquoted $<digits> is an id: its text is the
// one the current table gives it, none when it gives none. Any other symbol is its text,
// with the id the table gives exactly that text (0 when none).
iERR symbol_token(ION_READER *r, const ION_STRING *text, bool plain, ION_STRING *p_text, SID *p_sid)
{
    ion_string_init(p_text);
    *p_sid = 0;
    // The value -1 stands for "not an id". A quoted symbol gets it without looking at the text, so
    // '$4' stays the text $4, while a plain $4 takes the text the table holds under id 4.
    SID id = plain ? ion_symbol_table_sid_of_id_text(text) : -1;
    if (id >= 0) {
        *p_sid = id;
        // An id is reported even when the table has no text for it; the text then stays null,
        // which is how callers recognise an unknown symbol.
        const ION_STRING *own = text_of_id(r, id);
        if (own) *p_text = *own;
        return IERR_OK;
    }
    *p_text = *text;
    // Nothing is copied here: the text still points at the caller's bytes, often a buffer that the
    // next value reuses. Callers that hand it out for longer must copy it.
    if (r->current_symtab) ION_CHECK(ion_symbol_table_find_symbol_by_text(r->current_symtab, p_text, p_sid, nullptr));
    return IERR_OK;
}

// The text handed out for a symbol: its own, or for an id without text "$" and its digits
// (made in the value owner).
iERR symbol_text(ION_READER *r, const ION_STRING *text, bool plain, ION_STRING *out)
{
    SID sid = 0;
    ION_CHECK(symbol_token(r, text, plain, out, &sid));
    // The text is null only for an id the table cannot resolve. Such a symbol $99 comes out as the
    // three characters "$99", built below, so callers of this method get a text in either case.
    if (out->value) return IERR_OK;
    char buf[16];
    buf[0] = '$';
    char *end = std::to_chars(buf + 1, buf + sizeof buf, sid).ptr;
    return ion_reader_copy_to_value_owner(r, (const BYTE *)buf, (SIZE)(end - buf), out);
}

inline iERR annotation_text(ION_READER *r, ION_TEXT_READER *t, SIZE i, ION_STRING *out)
{
    return symbol_text(r, &t->annotations[i], t->annotation_plain[i] != 0, out);
}

// Compares resolved texts, not the spelling in the stream, so under the system symbol table $3::
// matches $ion_symbol_table just as the written name does. An id without text takes a little
// memory in the value owner on each comparison.
iERR has_annotation_text(ION_READER *r, ION_TEXT_READER *t, const ION_STRING *text, BOOL *p_found)
{
    *p_found = FALSE;
    for (SIZE i = 0; i < t->_annotation_count; i++) {
        ION_STRING a;
        ION_CHECK(annotation_text(r, t, i, &a));
        if (a.length == text->length && std::memcmp(a.value, text->value, (size_t)a.length) == 0) {
            *p_found = TRUE;
            break;
        }
    }
    return IERR_OK;
}

// Wraps the characters without copying them. The const is cast away only to fit the type, so the
// result must be read and not written, and the text must outlive it.
inline ION_STRING sys_text(const char *text)
{
    ION_STRING s;
    s.value = (BYTE *)text;
    s.length = (SIZE)std::strlen(text);
    return s;
}

// The length is compared first, so a longer symbol that merely begins with the text does not
// match.
bool image_is(const ION_SCANNER *sc, const char *text)
{
    const size_t len = std::strlen(text);
    return (size_t)sc->_value_image.length == len && std::memcmp(sc->_value_image.value, text, len) == 0;
}

// ---------------------------------------------------------------- system values

iERR apply_version_marker(ION_READER *r)
{
    ION_SYMBOL_TABLE *system = nullptr;
    ION_CHECK(ion_symbol_table_get_system_table(&system, ION_SYSTEM_VERSION));
    // No owner is passed, unlike in apply_local_table, where the new table lives in an owner made
    // for it.
    ion_reader_install_table(r, system, nullptr);
    return IERR_OK;
}

// The struct the reader is on becomes the current local symbol table.
iERR apply_local_table(ION_READER *r)
{
    // The table is built in an owner of its own and installed only once it is complete. While it
    // loads, the reader's current table is still the old one, so symbol ids inside the struct
    // resolve against that.
    hOWNER owner = ion_allocation_alloc_owner(kTableOwnerHead);
    if (!owner) return ion_fail(IERR_NO_MEMORY);
    ION_SYMBOL_TABLE *table = nullptr;
    iERR err = ion_symbol_table_load(r, owner, &table);
    // A load that succeeds without producing a table counts as a failure too. Freeing the owner
    // then drops whatever was built, and the old table stays current.
    if (!err && !table) err = IERR_NOT_A_SYMBOL_TABLE;
    if (err) {
        ion_free_owner(owner);
        return ion_fail(err);
    }
    ion_reader_install_table(r, table, owner);
    return IERR_OK;
}

// The struct the reader is on is added to the catalog as a shared table.
iERR apply_shared_table(ION_READER *r)
{
    ION_SYMBOL_TABLE *table = nullptr;
    // Loaded without an owner, so the table stands on its own and is closed below whether or not
    // the catalog took it. The reader's current symbol table does not change.
    ION_CHECK(ion_symbol_table_load(r, nullptr, &table));
    if (!table) return ion_fail(IERR_NOT_A_SYMBOL_TABLE);
    iERR err = IERR_OK;
    // A shared table is found by its name, so one without a name or with an empty one is refused
    // before it reaches the catalog.
    if (!table->name.value || table->name.length <= 0) err = IERR_INVALID_SYMBOL_TABLE;
    if (!err) err = ion_catalog_add_symbol_table(r->_catalog, table);
    ion_symbol_table_close(table);
    return err ? ion_fail(err) : IERR_OK;
}

// ---------------------------------------------------------------- walking

iERR skip_current(ION_TEXT_READER *t)
{
    // Consumes whatever the caller left unread of the current value, so that the scanner stands
    // just behind it and read_separator can take over. States with nothing to skip are left as
    // they are.
    ION_SCANNER *sc = &t->_scanner;
    switch (t->state) {
    case ION_TEXT_STATE_IN_STREAM:
        ION_CHECK(ion_scanner_skip_value(sc));
        break;
    case ION_TEXT_STATE_CONTAINER:
        // The opening bracket was consumed when the container was found, so one closing bracket is
        // still due.
        ION_CHECK(ion_scanner_skip_to_close(sc, 1));
        break;
    case ION_TEXT_STATE_STEPPED_OUT:
        // Does the work text_step_out put off. The unread value has to go first: it may be a
        // string such as "]" whose content would otherwise be taken for a closing bracket.
        if (t->skip_value_first) ION_CHECK(ion_scanner_skip_value(sc));
        ION_CHECK(ion_scanner_skip_to_close(sc, t->skip_closers));
        t->skip_value_first = FALSE;
        t->skip_closers = 0;
        break;
    default:
        return IERR_OK;
    }
    t->state = ION_TEXT_STATE_COMPLETE;
    return IERR_OK;
}

// After a value: the separator or the end of the container.
iERR read_separator(ION_TEXT_READER *t)
{
    ION_SCANNER *sc = &t->_scanner;
    ION_SUB_TYPE token = IST_NONE;
    ION_CHECK(ion_scanner_next_token(sc, &token));
    const ION_TYPE container = t->_current_container;
    // The end of input is a proper ending only at the top level; inside a container it means that
    // a closer is absent.
    if (token == IST_EOF && container != tid_DATAGRAM) return ion_fail(IERR_UNEXPECTED_EOF);
    if (!(ion_token_kind(token)->flags & container_flag(container))) return ion_fail(IERR_UNEXPECTED_TOKEN);
    // One comma is consumed and the token behind it examined, so a trailing comma as in [1,] ends
    // the list normally.
    if (token == IST_COMMA) ION_CHECK(ion_scanner_next_token(sc, &token));
    if (token == closing_token(container)) {
        t->token = token;
        t->state = ION_TEXT_STATE_EOF;
        return IERR_OK;
    }
    // The token already belongs to the next field or value, so it is given back for
    // read_field_name or read_annotations_and_value to scan again.
    ION_CHECK(ion_scanner_unread_token(sc, token));
    t->state = container == tid_STRUCT ? ION_TEXT_STATE_BEFORE_FIELD : ION_TEXT_STATE_BEFORE_VALUE;
    return IERR_OK;
}

// Serves both the end of a container and the end of the stream. The EOF state stays until
// text_step_out or text_reset, so repeated calls of text_next keep answering tid_EOF.
iERR end_reached(ION_READER *r, ION_TEXT_READER *t, ION_TYPE *p_type)
{
    t->state = ION_TEXT_STATE_EOF;
    t->value_type = tid_EOF;
    r->_eof = TRUE;
    *p_type = tid_EOF;
    return IERR_OK;
}

iERR next_value(ION_READER *r, ION_TEXT_READER *t, ION_TYPE *p_type)
{
    ION_SCANNER *sc = &t->_scanner;
    // Each round handles one value. Version markers and applied symbol tables go round again, so
    // the caller sees the first value after them.
    for (;;) {
        ION_CHECK(skip_current(t));
        if (t->state == ION_TEXT_STATE_COMPLETE) ION_CHECK(read_separator(t));
        // Saved because clear_value resets the token, while the one that ended the container
        // should remain the current token.
        ION_SUB_TYPE end_token = t->token;
        clear_value(r, t);
        if (t->state == ION_TEXT_STATE_EOF) {
            t->token = end_token;
            return end_reached(r, t, p_type);
        }
        if (t->state == ION_TEXT_STATE_BEFORE_FIELD) {
            ION_CHECK(read_field_name(t));
            if (t->state == ION_TEXT_STATE_EOF) return end_reached(r, t, p_type);
        } else if (t->state != ION_TEXT_STATE_BEFORE_VALUE) {
            return ion_fail(IERR_INVALID_STATE);
        }

        ION_SUB_TYPE token = IST_NONE;
        ION_CHECK(read_annotations_and_value(t, &token));
        const ION_TYPE container = t->_current_container;
        // A field name or an annotation promises a value, so a closer or the end of input behind
        // it is an error, as in {a:} or [a::].
        const bool decorated = t->_annotation_count > 0 || t->field_name.value;
        if (token == IST_EOF) {
            if (decorated || container != tid_DATAGRAM) return ion_fail(IERR_UNEXPECTED_EOF);
            t->token = token;
            return end_reached(r, t, p_type);
        }
        // Reached without an error by an empty list or sexp. In a struct the field name is always
        // set by now, so a closing brace here fails; the empty struct was caught in
        // read_field_name.
        if (ion_token_kind(token)->flags & IST_FLAG_CLOSE) {
            if (decorated || token != closing_token(container)) return ion_fail(IERR_UNEXPECTED_TOKEN);
            t->token = token;
            return end_reached(r, t, p_type);
        }
        // Two opening braces start both a blob and a clob, so the scanner has to look further and
        // replaces the token with the precise one before its kind is looked up.
        if (token == IST_DOUBLE_BRACE) ION_CHECK(ion_scanner_classify_lob(sc, &token));
        const ION_TOKEN_KIND *kind = ion_token_kind(token);
        // The three states say where the value stands: its text still in the stream, a container
        // not yet entered, or fully read. A token of another kind cannot be a value, so it is
        // refused.
        if (kind->state != IST_STATE_IN_STREAM && kind->state != IST_STATE_CONTAINER &&
            kind->state != IST_STATE_COMPLETE)
            return ion_fail(IERR_UNEXPECTED_TOKEN);
        t->token = token;
        t->value_type = kind->type;
        t->state = kind->state;

        // System values count only at the top level. The same text or struct inside a container is
        // ordinary data, which also keeps the values met while a table is being loaded from inside
        // its struct out of this branch.
        if (t->container_count == 0) {
            // The marker must be unquoted and carry no annotation; '$ion_1_0' in quotes is handed
            // to the caller as a symbol.
            if (token == IST_SYMBOL_PLAIN && t->_annotation_count == 0 && image_is(sc, ION_SYS_STR_IVM)) {
                ION_CHECK(apply_version_marker(r));
                // Marked as read, so the next round goes straight to the separator.
                t->state = ION_TEXT_STATE_COMPLETE;
                continue;
            }
            if (token == IST_STRUCT && t->_annotation_count > 0) {
                ION_STRING shared = sys_text(ION_SYS_STR_SHARED_SYMBOL_TABLE);
                ION_STRING local = sys_text(ION_SYS_STR_SYMBOL_TABLE);
                BOOL is_shared = FALSE, is_local = FALSE;
                ION_CHECK(has_annotation_text(r, t, &shared, &is_shared));
                // The shared form is tested first, so a struct that carries both annotations is
                // treated as a shared table and never as a local one.
                if (!is_shared) ION_CHECK(has_annotation_text(r, t, &local, &is_local));
                if (is_shared) {
                    // With the option set to 1 the struct falls through and is returned as a
                    // normal value, without being added to the catalog. The local case below works
                    // the same way with its own option.
                    if (r->options.return_shared_symbol_tables != 1) {
                        ION_CHECK(apply_shared_table(r));
                        continue;
                    }
                } else if (is_local && r->options.return_system_values != 1) {
                    ION_CHECK(apply_local_table(r));
                    // The load moved this same reader, so the next round starts with skip_current,
                    // which finishes off the struct from whatever state the load left behind.
                    continue;
                }
            }
        }
        r->_eof = FALSE;
        *p_type = t->value_type;
        return IERR_OK;
    }
}

bool has_value(const ION_TEXT_READER *t)
{
    // False before the first next, after stepping in or out, at an end and after an error: in
    // those cases there is nothing to read, whatever the token says.
    return t->value_type != tid_none && t->value_type != tid_EOF &&
           (t->state == ION_TEXT_STATE_IN_STREAM || t->state == ION_TEXT_STATE_CONTAINER ||
            t->state == ION_TEXT_STATE_COMPLETE);
}

inline bool is_null_token(ION_SUB_TYPE token) { return (ion_token_kind(token)->flags & IST_FLAG_NULL) != 0; }

// The current value must be of one of the types (5 otherwise) and not null (8).
iERR begin_read(ION_TEXT_READER *t, ION_TYPE type1, ION_TYPE type2 = tid_none)
{
    // The type is tested before null, so read_bool on null.int gives IERR_INVALID_STATE, while
    // read_int64 on it gives IERR_NULL_VALUE. The default tid_none for the second type cannot
    // match, because has_value rules that type out.
    if (!has_value(t) || (t->value_type != type1 && t->value_type != type2)) return ion_fail(IERR_INVALID_STATE);
    if (is_null_token(t->token)) return ion_fail(IERR_NULL_VALUE);
    return IERR_OK;
}

// ---------------------------------------------------------------- texts of values

// Brings an operator symbol's text into the value buffer; too_long when it does not fit.
iERR symbol_to_image(ION_TEXT_READER *t, iERR too_long)
{
    ION_SCANNER *sc = &t->_scanner;
    // Ordinary symbols were brought in while annotations were being looked for, so only operator
    // symbols go further.
    if (sc->_value_location == ION_VALUE_IN_IMAGE) return IERR_OK;
    // If the value was used but is not in the image, an earlier attempt failed, and its text
    // cannot be read from the start again.
    if (t->value_used) return ion_fail(IERR_INVALID_STATE);
    t->value_used = TRUE;
    iERR err = ion_scanner_read_to_image(sc);
    // Too long is not fatal: the state stays IN_STREAM, so text_next can skip the rest of the
    // symbol. Other errors put the reader out of use.
    if (err == IERR_TOKEN_TOO_LONG) return ion_fail(too_long);
    if (err) return broken(t, err);
    t->state = ION_TEXT_STATE_COMPLETE;
    return IERR_OK;
}

// Reads the whole string or lob still in the stream into the reused text buffer;
// too_long beyond limit bytes.
iERR read_whole(ION_TEXT_READER *t, SIZE limit, iERR too_long)
{
    // A set pointer means the value was already read, which lets a length query be followed by the
    // actual read. It must therefore be non-null for an empty value as well.
    if (t->text.value) return IERR_OK;
    ION_SCANNER *sc = &t->_scanner;
    // Once a partial read has taken bytes from the stream, the whole value can no longer be had.
    // The other order works, since read_piece then serves from this buffer.
    if (t->value_used || sc->_value_location != ION_VALUE_IN_STREAM) return ion_fail(IERR_INVALID_STATE);
    t->value_used = TRUE;
    SIZE len = 0;
    BOOL done = FALSE;
    while (!done) {
        if (len >= limit) {
            // full: the value may still end right here
            SIZE none = 0;
            // Asks for the rest with no room at all. Success means the value ended exactly at the
            // limit; IERR_TOKEN_TOO_LONG means at least one more byte follows, and the state stays
            // IN_STREAM so that text_next can skip it.
            iERR err = ion_scanner_read_all(sc, nullptr, 0, &none);
            if (err == IERR_TOKEN_TOO_LONG) return ion_fail(too_long);
            if (err) return broken(t, err);
            break;
        }
        if (len == t->text_buffer_size) {
            SIZE size = t->text_buffer_size ? t->text_buffer_size : 2048;
            // Doubles, starting with 4096 bytes when the limit allows. Comparing with half the
            // limit first avoids overflow: with a limit of INT32_MAX, a buffer of 1073741824 bytes
            // goes to the limit instead of being doubled.
            size = size > limit / 2 ? limit : size * 2;
            auto *grown = (BYTE *)std::realloc(t->text_buffer, (size_t)size);
            // The old buffer is still held in text_buffer when growing fails, so text_close can
            // free it.
            if (!grown) return broken(t, IERR_NO_MEMORY);
            t->text_buffer = grown;
            t->text_buffer_size = size;
        }
        // The buffer may be larger than this limit, for example after a long lob, so the room is
        // cut to whichever of the two is smaller.
        SIZE room = (t->text_buffer_size < limit ? t->text_buffer_size : limit) - len;
        SIZE got = 0;
        iERR err = ion_scanner_read_piece(sc, t->text_buffer + len, room, &got, &done);
        if (err) return broken(t, err);
        len += got;
    }
    t->text.value = t->text_buffer ? t->text_buffer : (BYTE *)ion_reader_empty_text;
    t->text.length = len;
    t->state = ION_TEXT_STATE_COMPLETE;
    return IERR_OK;
}

iERR check_utf8(ION_READER *r, const BYTE *bytes, SIZE len)
{
    if (r->options.skip_character_validation) return IERR_OK;
    int32_t pending = 0;
    ION_CHECK(ion_reader_binary_validate_utf8(bytes, len, &pending));
    // The text is complete here, so continuation bytes still due mean that its last character was
    // cut off.
    if (pending) return ion_fail(IERR_INVALID_UTF8_TEXT);
    return IERR_OK;
}

// The text of the symbol value; one in the value buffer is copied into the value owner
// (the table's own texts last as long as the value owner's).
iERR value_symbol_text(ION_READER *r, ION_TEXT_READER *t, ION_STRING *image, ION_STRING *out)
{
    if (!r->current_symtab) return ion_fail(IERR_INVALID_TOKEN_KIND);
    ION_CHECK(symbol_text(r, image, t->token == IST_SYMBOL_PLAIN, out));
    // Equal pointers mean that the text still lies in the scanner's image, which the next token
    // overwrites, so it has to be copied. A different pointer leads to the table or to the value
    // owner.
    if (out->value != image->value) return IERR_OK;
    return ion_reader_copy_to_value_owner(r, image->value, image->length, out);
}

// The next piece of a text held in memory.
void piece_from(ION_TEXT_READER *t, const ION_STRING *text, BYTE *buf, SIZE buf_max, SIZE *p_length)
{
    // The position is kept in the reader between calls: "hello" read with a buffer of 2 gives 2, 2
    // and 1 bytes. The last piece sets pieces_done, after which read_piece answers length 0.
    SIZE left = text->length - t->text_read_pos;
    SIZE n = left < buf_max ? left : buf_max;
    if (n > 0) std::memcpy(buf, text->value + t->text_read_pos, (size_t)n);
    t->text_read_pos += n;
    if (t->text_read_pos >= text->length) t->pieces_done = TRUE;
    *p_length = n;
}

// The next piece of a string or lob value, from memory or from the stream.
iERR read_piece(ION_READER *r, ION_TEXT_READER *t, BYTE *buf, SIZE buf_max, bool validate, SIZE *p_length)
{
    ION_SCANNER *sc = &t->_scanner;
    // Length 0 tells the caller the value is finished. The flag is also needed for the stream
    // case, where another read would run past the end of the value.
    if (t->pieces_done) {
        *p_length = 0;
        return IERR_OK;
    }
    if (t->text.value) {
        piece_from(t, &t->text, buf, buf_max, p_length);
        return IERR_OK;
    }
    if (sc->_value_location == ION_VALUE_IN_IMAGE) {
        piece_from(t, &sc->_value_image, buf, buf_max, p_length);
        return IERR_OK;
    }
    if (sc->_value_location != ION_VALUE_IN_STREAM) return ion_fail(IERR_INVALID_STATE);
    // From here on the value can be read only in pieces; read_whole and text_read_lob_bytes refuse
    // it.
    t->value_used = TRUE;
    SIZE n = 0;
    BOOL done = FALSE;
    iERR err = ion_scanner_read_piece(sc, buf, buf_max, &n, &done);
    if (err) return broken(t, err);
    if (validate && !r->options.skip_character_validation) {
        // A character may be split between two pieces. If the first ends after two bytes of a
        // three-byte character, utf8_pending holds 1 and the check goes on from there in the next
        // piece. Only when the value is done must nothing be pending.
        err = ion_reader_binary_validate_utf8(buf, n, &r->utf8_pending);
        if (!err && done && r->utf8_pending) err = IERR_INVALID_UTF8_TEXT;
        if (err) return broken(t, err);
    }
    if (done) {
        t->pieces_done = TRUE;
        // The closing quote or braces are behind the scanner now, so the next text_next must not
        // try to skip the value again.
        t->state = ION_TEXT_STATE_COMPLETE;
    }
    *p_length = n;
    return IERR_OK;
}

// ---------------------------------------------------------------- numbers

bool is_hex_token(ION_SUB_TYPE token) { return token == IST_INT_POS_HEX || token == IST_INT_NEG_HEX; }

// Converts the digits in the scanner's image, and p_value is written only on success. The caller
// must have made sure with begin_read that the value is an int and not null.
iERR int64_of(const ION_TEXT_READER *t, int64_t *p_value)
{
    const ION_STRING &img = t->_scanner._value_image;
    const char *s = (const char *)img.value;
    const char *end = s + img.length;
    if (is_hex_token(t->token)) {
        bool negative = *s == '-';
        // Steps over "-0x" or "0x".
        const char *p = s + (negative ? 3 : 2);
        uint64_t mag = 0;
        for (; p < end; p++) {
            // If the top four bits are in use, one more digit would push them out. Leading zeros
            // do no harm, because the test looks at the value and not at the number of digits.
            if (mag >> 60) return ion_fail(IERR_NUMERIC_OVERFLOW);
            int c = *p;
            // Setting bit 0x20 turns an upper-case letter into lower case, so F and f both give
            // 15. For 0x1F the magnitude goes from 1 to 1 * 16 + 15 = 31.
            int v = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
            mag = (mag << 4) | (uint64_t)v;
        }
        return ion_helpers_int64_from_magnitude(mag, negative ? TRUE : FALSE, p_value);
    }
    int64_t v = 0;
    auto res = std::from_chars(s, end, v);
    if (res.ec == std::errc::result_out_of_range) return ion_fail(IERR_NUMERIC_OVERFLOW);
    // from_chars stops at the first character it cannot use, so the end position is checked too;
    // otherwise a partly numeric text would pass with the value of its beginning.
    if (res.ec != std::errc() || res.ptr != end) return ion_fail(IERR_INVALID_VALUE_START);
    *p_value = v;
    return IERR_OK;
}

iERR read_ion_int_into(const ION_TEXT_READER *t, ION_INT *iint)
{
    const ION_STRING &img = t->_scanner._value_image;
    // The hex conversion receives the image with its sign and 0x prefix still in place, unlike the
    // loop in int64_of, which skips them itself.
    if (is_hex_token(t->token)) return ion_int_from_hex_chars(iint, (const char *)img.value, img.length);
    return ion_int_from_chars(iint, (const char *)img.value, img.length);
}

// A double from decimal text; beyond the double range the result is an infinity or
// zero of the text's sign, as the usual text-to-double conversion gives.
iERR double_of(const ION_STRING *img, double *p_value)
{
    const char *s = (const char *)img->value;
    const char *end = s + img->length;
    double d = 0;
    auto res = std::from_chars(s, end, d, std::chars_format::general);
    if (res.ec == std::errc() && res.ptr == end) {
        *p_value = d;
        return IERR_OK;
    }
    // Only a well-formed text that is out of range goes on. from_chars gives no value then and
    // does not say whether the number was too large or too small, so the code below works that out
    // from the digits.
    if (res.ec != std::errc::result_out_of_range || res.ptr != end) return ion_fail(IERR_UNRECOGNIZED_FLOAT);
    // decimal order of magnitude of the text
    const bool negative = *s == '-';
    const char *p = negative ? s + 1 : s;
    // point counts the digits before the decimal point, and first_nonzero is the position of the
    // leading digit, not counting the point. In 0.001 they are 1 and 3.
    int64_t point = 0, first_nonzero = -1, index = 0;
    bool seen_point = false;
    for (; p < end && *p != 'e' && *p != 'E'; p++) {
        if (*p == '.') {
            seen_point = true;
            continue;
        }
        if (!seen_point) point++;
        if (*p != '0' && first_nonzero < 0) first_nonzero = index;
        index++;
    }
    int64_t exponent = 0;
    if (p < end) {
        p++;
        bool exp_negative = *p == '-';
        if (*p == '-' || *p == '+') p++;
        for (; p < end; p++) {
            // Stops growing once it has reached a thousand million, so a very long exponent cannot
            // overflow, while its size still decides the result.
            if (exponent < 1000000000) exponent = exponent * 10 + (*p - '0');
        }
        if (exp_negative) exponent = -exponent;
    }
    double magnitude = 0;
    // The sum is the power of ten of the leading digit. For 12.5e400 it is 400 + 2 - 1 - 0 = 401,
    // hence infinity; for 0.001e-400 it is -400 + 1 - 1 - 3 = -403, hence zero. As the number is
    // known to be out of range, the sign of the sum is enough.
    if (first_nonzero >= 0 && exponent + point - 1 - first_nonzero >= 0)
        magnitude = std::numeric_limits<double>::infinity();
    *p_value = negative ? -magnitude : magnitude;
    return IERR_OK;
}

// ---------------------------------------------------------------- variant operations

iERR text_reset(ION_READER *r, POSITION data_end)
{
    // Starts again at the stream's present position, and also revives a reader stopped by an
    // error. The buffers and the container stack keep their memory, and the current symbol table
    // is left alone.
    ION_TEXT_READER *t = txt(r);
    ion_scanner_reset(&t->_scanner, r->stream, data_end);
    t->container_count = 0;
    t->_current_container = tid_DATAGRAM;
    t->skip_closers = 0;
    t->skip_value_first = FALSE;
    clear_value(r, t);
    t->state = ION_TEXT_STATE_BEFORE_VALUE;
    r->_eof = FALSE;
    return IERR_OK;
}

iERR text_initialize(ION_READER *r)
{
    ION_TEXT_READER *t = txt(r);
    const ION_READER_OPTIONS &o = r->options;
    // The state and its fixed buffers are made once, in the reader's own memory; a later call only
    // resets.
    if (!t) {
        t = (ION_TEXT_READER *)ion_allocation_alloc_with_owner(r, (SIZE)sizeof(ION_TEXT_READER));
        if (!t) return ion_fail(IERR_NO_MEMORY);
        std::memset(t, 0, sizeof(*t));
        const SIZE value_size = o.symbol_threshold;
        t->annotation_limit = o.max_annotation_count;
        // One extra byte for each permitted annotation, for the zero behind its text.
        t->annotation_buffer_size = o.max_annotation_buffered + o.max_annotation_count;
        t->field_name_buffer_size = value_size;
        BYTE *value_buffer = (BYTE *)ion_allocation_alloc_with_owner(r, value_size);
        t->field_name_buffer = (BYTE *)ion_allocation_alloc_with_owner(r, value_size);
        t->annotations = (ION_STRING *)ion_allocation_alloc_with_owner(
            r, (SIZE)sizeof(ION_STRING) * t->annotation_limit);
        t->annotation_plain = (BYTE *)ion_allocation_alloc_with_owner(r, t->annotation_limit);
        t->_annotation_value_buffer = (BYTE *)ion_allocation_alloc_with_owner(r, t->annotation_buffer_size);
        if (!value_buffer || !t->field_name_buffer || !t->annotations || !t->annotation_plain ||
            !t->_annotation_value_buffer)
            return ion_fail(IERR_NO_MEMORY);
        ion_scanner_open(&t->_scanner, r->stream, value_buffer, value_size);
        // Stored only after every allocation has worked, so a failed initialize leaves no
        // half-built state for the other operations to find.
        r->typed_reader.text = t;
    }
    return text_reset(r, -1);
}

iERR text_close(ION_READER *r)
{
    // Frees just the two blocks grown with realloc; the rest lies in the reader's memory and goes
    // with it. Pointers and sizes are cleared, so a second close does nothing more.
    ION_TEXT_READER *t = txt(r);
    if (t) {
        std::free(t->_container_state_stack);
        t->_container_state_stack = nullptr;
        t->container_count = t->container_capacity = 0;
        std::free(t->text_buffer);
        t->text_buffer = nullptr;
        t->text_buffer_size = 0;
        ion_string_init(&t->text);
    }
    return IERR_OK;
}

iERR text_next(ION_READER *r, ION_TYPE *p_type)
{
    ION_TEXT_READER *t = txt(r);
    if (t->state == ION_TEXT_STATE_ERROR || t->state == ION_TEXT_STATE_NONE) return broken(t, IERR_INVALID_STATE);
    if (t->state == ION_TEXT_STATE_EOF) {
        *p_type = tid_EOF;
        return IERR_OK;
    }
    iERR err = next_value(r, t, p_type);
    // Any failure on the way to a value is final, because the scanner's place in the text is no
    // longer known.
    if (err) return broken(t, err);
    return IERR_OK;
}

iERR text_step_in(ION_READER *r)
{
    ION_TEXT_READER *t = txt(r);
    // Only a container whose opening bracket was just read can be entered. After a step out or
    // once its end has been reached, this fails.
    if (t->state != ION_TEXT_STATE_CONTAINER) return ion_fail(IERR_INVALID_STATE);
    if (t->container_count == t->container_capacity) {
        SIZE capacity = t->container_capacity ? t->container_capacity * 2 : 16;
        if (capacity < t->container_capacity) return ion_fail(IERR_NO_MEMORY);
        auto *grown = (ION_TYPE *)std::realloc(t->_container_state_stack, sizeof(ION_TYPE) * (size_t)capacity);
        // A failed allocation changes nothing: the old stack is still in place and the reader
        // remains on the container.
        if (!grown) return ion_fail(IERR_NO_MEMORY);
        t->_container_state_stack = grown;
        t->container_capacity = capacity;
    }
    // Saves the type of the enclosing container, which text_step_out takes back.
    t->_container_state_stack[t->container_count++] = t->_current_container;
    t->_current_container = t->value_type;
    // Uses value_type, so clear_value has to come after this line and the one above.
    t->state = t->value_type == tid_STRUCT ? ION_TEXT_STATE_BEFORE_FIELD : ION_TEXT_STATE_BEFORE_VALUE;
    clear_value(r, t);
    r->_eof = FALSE;
    return IERR_OK;
}

iERR text_step_out(ION_READER *r)
{
    ION_TEXT_READER *t = txt(r);
    if (t->container_count == 0) return ion_fail(IERR_STEP_OUT_AT_TOP);
    // Reads nothing from the stream. It only notes how much must be skipped, and skip_current does
    // so on the next text_next, which is also where an error in the skipped text shows up.
    switch (t->state) {
    case ION_TEXT_STATE_ERROR:
    case ION_TEXT_STATE_NONE:
        return ion_fail(IERR_INVALID_STATE);
    case ION_TEXT_STATE_EOF:
        // The closer was already read, so the container just left is a finished value of its
        // parent.
        t->state = ION_TEXT_STATE_COMPLETE;
        break;
    case ION_TEXT_STATE_STEPPED_OUT:
        // Several step outs in a row add up: leaving the inner list of [[1, 2], 3] and then the
        // outer one gives two closers to pass.
        t->skip_closers++;
        break;
    case ION_TEXT_STATE_IN_STREAM:
        // The scanner is still in front of or inside a scalar, which must be passed before closers
        // are counted.
        t->skip_value_first = TRUE;
        t->skip_closers = 1;
        t->state = ION_TEXT_STATE_STEPPED_OUT;
        break;
    case ION_TEXT_STATE_CONTAINER:
        // One for the container the reader is on but never entered, and one for the container
        // being left.
        t->skip_closers = 2;
        t->state = ION_TEXT_STATE_STEPPED_OUT;
        break;
    default:
        t->skip_closers = 1;
        t->state = ION_TEXT_STATE_STEPPED_OUT;
        break;
    }
    t->_current_container = t->_container_state_stack[--t->container_count];
    clear_value(r, t);
    r->_eof = FALSE;
    return IERR_OK;
}

iERR text_get_depth(ION_READER *r, SIZE *p_depth)
{
    *p_depth = txt(r)->container_count;
    return IERR_OK;
}

iERR text_get_type(ION_READER *r, ION_TYPE *p_type)
{
    ION_TEXT_READER *t = txt(r);
    if (t->state == ION_TEXT_STATE_ERROR || t->state == ION_TEXT_STATE_NONE || t->value_type == tid_none)
        return ion_fail(IERR_INVALID_STATE);
    *p_type = t->value_type;
    return IERR_OK;
}

iERR text_is_null(ION_READER *r, BOOL *p_is_null)
{
    ION_TEXT_READER *t = txt(r);
    if (t->state == ION_TEXT_STATE_ERROR || t->state == ION_TEXT_STATE_NONE || t->value_type == tid_none)
        return ion_fail(IERR_INVALID_STATE);
    *p_is_null = t->value_type != tid_EOF && is_null_token(t->token) ? TRUE : FALSE;
    return IERR_OK;
}

iERR text_get_field_name(ION_READER *r, ION_STRING *p_str)
{
    ION_TEXT_READER *t = txt(r);
    // Outside a struct, or before a field was read, the answer is an empty string with a null
    // pointer and not an error.
    if (t->_current_container != tid_STRUCT || !t->field_name.value) {
        ion_string_init(p_str);
        return IERR_OK;
    }
    return symbol_text(r, &t->field_name, t->field_name_plain != FALSE, p_str);
}

iERR text_get_field_token(ION_READER *r, ION_STRING *p_text, SID *p_sid)
{
    ION_TEXT_READER *t = txt(r);
    if (t->_current_container != tid_STRUCT || !t->field_name.value) {
        ion_string_init(p_text);
        *p_sid = -1;
        return IERR_OK;
    }
    return symbol_token(r, &t->field_name, t->field_name_plain != FALSE, p_text, p_sid);
}

iERR text_get_field_sid(ION_READER *r, SID *p_sid)
{
    ION_TEXT_READER *t = txt(r);
    if (t->_current_container != tid_STRUCT || !t->field_name.value || t->field_name.length == 0) {
        *p_sid = 0;
        return IERR_OK;
    }
    if (!r->current_symtab) return ion_fail(IERR_INVALID_TOKEN_KIND);
    ION_STRING text;
    return symbol_token(r, &t->field_name, t->field_name_plain != FALSE, &text, p_sid);
}

iERR text_has_any_annotations(ION_READER *r, BOOL *p_has)
{
    *p_has = txt(r)->_annotation_count > 0 ? TRUE : FALSE;
    return IERR_OK;
}

iERR text_has_annotation(ION_READER *r, ION_STRING *text, BOOL *p_found)
{
    return has_annotation_text(r, txt(r), text, p_found);
}

iERR text_get_annotation_count(ION_READER *r, SIZE *p_count)
{
    *p_count = txt(r)->_annotation_count;
    return IERR_OK;
}

iERR text_get_annotation(ION_READER *r, SIZE idx, ION_STRING *p_str)
{
    ION_TEXT_READER *t = txt(r);
    if (idx >= t->_annotation_count) return ion_fail(IERR_INVALID_ARG);
    ION_STRING a;
    ION_CHECK(annotation_text(r, t, idx, &a));
    // Copied because the annotation buffer is refilled for the next value, while the caller may
    // keep the text as long as the value owner lives.
    return ion_reader_copy_to_value_owner(r, a.value, a.length, p_str);
}

iERR text_get_annotation_token(ION_READER *r, SIZE idx, ION_STRING *p_text, SID *p_sid)
{
    ION_TEXT_READER *t = txt(r);
    if (idx >= t->_annotation_count) return ion_fail(IERR_INVALID_ARG);
    // Unlike text_get_annotation, the text is not copied: it lies in the annotation buffer or in
    // the table, so it holds at most until the next value. A null text with an id marks a symbol
    // the table cannot resolve.
    return symbol_token(r, &t->annotations[idx], t->annotation_plain[idx] != 0, p_text, p_sid);
}

iERR text_get_annotations(ION_READER *r, ION_STRING *p_strs, SIZE max_count, SIZE *p_count)
{
    ION_TEXT_READER *t = txt(r);
    // Checked up front, so a short array gets no entries at all.
    if (max_count < t->_annotation_count) return ion_fail(IERR_BUFFER_TOO_SMALL);
    for (SIZE i = 0; i < t->_annotation_count; i++) {
        ION_STRING a;
        ION_CHECK(annotation_text(r, t, i, &a));
        ION_CHECK(ion_reader_copy_to_value_owner(r, a.value, a.length, &p_strs[i]));
    }
    *p_count = t->_annotation_count;
    return IERR_OK;
}

iERR text_get_annotation_sids(ION_READER *r, SID *p_sids, SIZE max_count, SIZE *p_count)
{
    ION_TEXT_READER *t = txt(r);
    if (max_count < t->_annotation_count) return ion_fail(IERR_INVALID_ARG);
    if (!r->current_symtab) return ion_fail(IERR_INVALID_TOKEN_KIND);
    for (SIZE i = 0; i < t->_annotation_count; i++) {
        ION_STRING text;
        ION_CHECK(symbol_token(r, &t->annotations[i], t->annotation_plain[i] != 0, &text, &p_sids[i]));
    }
    *p_count = t->_annotation_count;
    return IERR_OK;
}

iERR text_get_value_offset(ION_READER *r, POSITION *p_offset)
{
    ION_TEXT_READER *t = txt(r);
    *p_offset = t->value_type == tid_EOF ? -1 : t->value_start;
    return IERR_OK;
}

iERR text_get_value_length(ION_READER *, SIZE *p_length)
{
    *p_length = -1;
    return IERR_OK;
}

iERR text_get_position(ION_READER *r, int64_t *p_bytes, int32_t *p_line, int32_t *p_offset)
{
    // Reports where the scanner stands now, which may be beyond the start of the current value;
    // text_get_value_offset gives that start.
    ION_SCANNER *sc = &txt(r)->_scanner;
    *p_bytes = ion_scanner_position(sc);
    *p_line = sc->line;
    *p_offset = sc->offset;
    return IERR_OK;
}

iERR text_read_null(ION_READER *r, ION_TYPE *p_value)
{
    ION_TEXT_READER *t = txt(r);
    if (!has_value(t)) return ion_fail(IERR_INVALID_STATE);
    // The one read that wants a null and refuses everything else. The answer is the type of the
    // null, so null.int gives tid_INT.
    if (!is_null_token(t->token)) return ion_fail(IERR_INVALID_VALUE_START);
    *p_value = t->value_type;
    return IERR_OK;
}

iERR text_read_bool(ION_READER *r, BOOL *p_value)
{
    ION_TEXT_READER *t = txt(r);
    ION_CHECK(begin_read(t, tid_BOOL));
    *p_value = t->token == IST_BOOL_TRUE ? TRUE : FALSE;
    return IERR_OK;
}

iERR text_read_int64(ION_READER *r, int64_t *p_value)
{
    ION_TEXT_READER *t = txt(r);
    ION_CHECK(begin_read(t, tid_INT));
    return int64_of(t, p_value);
}

iERR text_read_int32(ION_READER *r, int32_t *p_value)
{
    int64_t v = 0;
    ION_CHECK(text_read_int64(r, &v));
    // Read as 64 bits first, then narrowed only if the value fits.
    if (v < INT32_MIN || v > INT32_MAX) return ion_fail(IERR_NUMERIC_OVERFLOW);
    *p_value = (int32_t)v;
    return IERR_OK;
}

iERR text_read_ion_int(ION_READER *r, ION_INT *p_value)
{
    ION_TEXT_READER *t = txt(r);
    ION_CHECK(begin_read(t, tid_INT));
    return read_ion_int_into(t, p_value);
}

iERR text_load_int_value(ION_READER *r)
{
    ION_TEXT_READER *t = txt(r);
    ION_CHECK(begin_read(t, tid_INT));
    const ION_STRING &img = t->_scanner._value_image;
    // The sign is not counted. For a hex token the count still includes the two characters of 0x.
    SIZE digits = img.length - (img.value[0] == '-' ? 1 : 0);
    bool big;
    // Decides by length alone. 15 hex digits are 60 bits and 18 decimal digits stay below 2^63, so
    // shorter texts are sure to fit. Longer ones go to big_int, even though some of them, such as
    // 1000000000000000000, would fit as well.
    if (is_hex_token(t->token)) big = digits - 2 >= 16;
    else big = digits >= 19;
    if (!big) {
        int64_t v = 0;
        ION_CHECK(int64_of(t, &v));
        r->int_is_int64 = TRUE;
        r->int_value = v;
        return IERR_OK;
    }
    // Made once and reused for later large integers, so its content lasts only until the next one
    // is loaded.
    if (!r->big_int) ION_CHECK(ion_int_alloc(r, &r->big_int));
    ION_CHECK(read_ion_int_into(t, r->big_int));
    r->int_is_int64 = FALSE;
    return IERR_OK;
}

iERR text_read_double(ION_READER *r, double *p_value)
{
    ION_TEXT_READER *t = txt(r);
    ION_CHECK(begin_read(t, tid_FLOAT));
    switch (t->token) {
    case IST_PLUS_INF:
        *p_value = std::numeric_limits<double>::infinity();
        return IERR_OK;
    case IST_MINUS_INF:
        *p_value = -std::numeric_limits<double>::infinity();
        return IERR_OK;
    case IST_NAN: {
        // The NaN is copied as bits, so each one read carries exactly the same pattern.
        const uint64_t bits = 0x7FFEFEFEFEFEFEFEull;
        std::memcpy(p_value, &bits, sizeof bits);
        return IERR_OK;
    }
    default:
        return double_of(&t->_scanner._value_image, p_value);
    }
}

iERR text_read_decimal(ION_READER *r, decQuad *p_value)
{
    ION_TEXT_READER *t = txt(r);
    ION_CHECK(begin_read(t, tid_DECIMAL));
    ION_STRING &img = t->_scanner._value_image;
    char *s = (char *)img.value;
    char *mark = nullptr;
    // Ion writes the exponent with d or D, where decQuadFromString expects e. The mark is changed
    // in the image itself, so 12d3 becomes 12e3 for the call.
    for (SIZE i = 0; i < img.length; i++) {
        if (s[i] == 'd' || s[i] == 'D') {
            mark = s + i;
            break;
        }
    }
    const char saved = mark ? *mark : 0;
    if (mark) *mark = 'e';
    decContext *ctx = &r->deccontext;
    // The context is shared by the whole reader. Its flags are set aside so that the tests below
    // see only this conversion, and then put back.
    const uint32_t status = ctx->status;
    ctx->status = 0;
    decQuad d;
    decQuadFromString(&d, s, ctx);
    const uint32_t got = ctx->status;
    ctx->status = status;
    // Restored before any of the returns, so the value can be read again and the image still shows
    // the text as written.
    if (mark) *mark = saved;
    if (got & DEC_Conversion_syntax) return ion_fail(IERR_INVALID_VALUE_START);
    // An exponent beyond the format's range turns into an infinity, which is reported as overflow.
    if (!decQuadIsFinite(&d)) return ion_fail(IERR_NUMERIC_OVERFLOW);
    *p_value = d;
    return IERR_OK;
}

iERR text_read_timestamp(ION_READER *r, ION_TIMESTAMP *p_value)
{
    ION_TEXT_READER *t = txt(r);
    ION_CHECK(begin_read(t, tid_TIMESTAMP));
    const ION_STRING &img = t->_scanner._value_image;
    ION_TIMESTAMP ts;
    SIZE used = 0;
    ION_CHECK(ion_timestamp_parse(&ts, (const char *)img.value, img.length, &used, &r->deccontext));
    // The parser may stop early, so text left over behind a valid timestamp is refused. The result
    // is written only after this check.
    if (used != img.length) return ion_fail(IERR_INVALID_TIMESTAMP);
    *p_value = ts;
    return IERR_OK;
}

iERR text_read_symbol_sid(ION_READER *r, SID *p_value)
{
    ION_TEXT_READER *t = txt(r);
    ION_CHECK(begin_read(t, tid_SYMBOL));
    ION_CHECK(symbol_to_image(t, IERR_BUFFER_TOO_SMALL));
    if (!r->current_symtab) return ion_fail(IERR_INVALID_TOKEN_KIND);
    ION_STRING text;
    return symbol_token(r, &t->_scanner._value_image, t->token == IST_SYMBOL_PLAIN, &text, p_value);
}

iERR text_read_symbol_token(ION_READER *r, ION_STRING *p_text, SID *p_sid)
{
    ION_TEXT_READER *t = txt(r);
    ION_CHECK(begin_read(t, tid_SYMBOL));
    ION_CHECK(symbol_to_image(t, IERR_TOKEN_TOO_LONG));
    // Even a symbol with plain text needs a table here, because the answer includes its id.
    if (!r->current_symtab) return ion_fail(IERR_INVALID_TOKEN_KIND);
    ION_STRING image = t->_scanner._value_image;
    ION_CHECK(check_utf8(r, image.value, image.length));
    ION_CHECK(symbol_token(r, &image, t->token == IST_SYMBOL_PLAIN, p_text, p_sid));
    // A text from the table is returned as it is; one still in the scanner's image is copied,
    // because the next token overwrites it.
    if (p_text->value != image.value) return IERR_OK;
    return ion_reader_copy_to_value_owner(r, image.value, image.length, p_text);
}

iERR text_get_string_length(ION_READER *r, SIZE *p_length)
{
    ION_TEXT_READER *t = txt(r);
    ION_CHECK(begin_read(t, tid_STRING, tid_SYMBOL));
    if (t->value_type == tid_SYMBOL) {
        ION_CHECK(symbol_to_image(t, IERR_BUFFER_TOO_SMALL));
        *p_length = t->_scanner._value_image.length;
        return IERR_OK;
    }
    // The length is known only after escapes have been resolved, so the whole string is read. It
    // stays in the text buffer, and a following text_read_string takes it from there.
    ION_CHECK(read_whole(t, ION_TEXT_MAX_STRING, IERR_BUFFER_TOO_SMALL));
    *p_length = t->text.length;
    return IERR_OK;
}

iERR text_read_string(ION_READER *r, ION_STRING *p_value)
{
    ION_TEXT_READER *t = txt(r);
    ION_CHECK(begin_read(t, tid_STRING, tid_SYMBOL));
    if (t->value_type == tid_SYMBOL) {
        ION_CHECK(symbol_to_image(t, IERR_TOKEN_TOO_LONG));
        ION_STRING image = t->_scanner._value_image;
        ION_CHECK(check_utf8(r, image.value, image.length));
        return value_symbol_text(r, t, &image, p_value);
    }
    ION_CHECK(read_whole(t, ION_TEXT_MAX_STRING, IERR_TOKEN_TOO_LONG));
    ION_CHECK(check_utf8(r, t->text.value, t->text.length));
    // The text buffer is reused for the next long value, so the caller gets a copy.
    return ion_reader_copy_to_value_owner(r, t->text.value, t->text.length, p_value);
}

iERR text_read_partial_string(ION_READER *r, BYTE *p_buf, SIZE buf_max, SIZE *p_length)
{
    ION_TEXT_READER *t = txt(r);
    ION_CHECK(begin_read(t, tid_STRING, tid_SYMBOL));
    if (t->value_type == tid_SYMBOL) ION_CHECK(symbol_to_image(t, IERR_TOKEN_TOO_LONG));
    return read_piece(r, t, p_buf, buf_max, true, p_length);
}

iERR text_get_lob_size(ION_READER *r, SIZE *p_length)
{
    ION_TEXT_READER *t = txt(r);
    ION_CHECK(begin_read(t, tid_CLOB, tid_BLOB));
    // Decodes the entire lob to learn its size and keeps the bytes for the read that follows.
    ION_CHECK(read_whole(t, INT32_MAX, IERR_LOB_TOO_LONG));
    *p_length = t->text.length;
    return IERR_OK;
}

iERR text_read_lob_bytes(ION_READER *r, BYTE *p_buf, SIZE buf_max, SIZE *p_length)
{
    ION_TEXT_READER *t = txt(r);
    ION_CHECK(begin_read(t, tid_CLOB, tid_BLOB));
    if (t->text.value) {
        // The bytes are still in memory, so the caller may try again with a larger buffer.
        if (t->text.length > buf_max) return ion_fail(IERR_BUFFER_TOO_SMALL);
        if (t->text.length > 0) std::memcpy(p_buf, t->text.value, (size_t)t->text.length);
        *p_length = t->text.length;
        return IERR_OK;
    }
    ION_SCANNER *sc = &t->_scanner;
    if (t->value_used || sc->_value_location != ION_VALUE_IN_STREAM) return ion_fail(IERR_INVALID_STATE);
    // Decodes straight into the caller's buffer without a copy in between. If the buffer proves
    // too small, the bytes are gone from the stream and a second try fails, so callers that do not
    // know the size should ask text_get_lob_size first.
    t->value_used = TRUE;
    SIZE len = 0;
    iERR err = ion_scanner_read_all(sc, p_buf, buf_max, &len);
    if (err == IERR_TOKEN_TOO_LONG) return ion_fail(IERR_BUFFER_TOO_SMALL);
    if (err) return broken(t, err);
    t->state = ION_TEXT_STATE_COMPLETE;
    *p_length = len;
    return IERR_OK;
}

iERR text_read_partial_lob_bytes(ION_READER *r, BYTE *p_buf, SIZE buf_max, SIZE *p_length)
{
    ION_TEXT_READER *t = txt(r);
    ION_CHECK(begin_read(t, tid_CLOB, tid_BLOB));
    // Lob bytes need not be text, so UTF-8 checking is off.
    return read_piece(r, t, p_buf, buf_max, false, p_length);
}

}  // namespace

const ION_READER_VARIANT *ion_reader_text_variant(void)
{
    // The entries are matched by position with the members of ION_READER_VARIANT, so a new
    // operation must go in at the same place in both. Neighbours with the same signature could be
    // swapped without a compile error.
    static const ION_READER_VARIANT text_variant = {
        text_initialize,
        text_reset,
        text_close,
        text_next,
        text_step_in,
        text_step_out,
        text_get_depth,
        text_get_type,
        text_is_null,
        text_get_field_name,
        text_get_field_sid,
        text_has_any_annotations,
        text_has_annotation,
        text_get_annotation_count,
        text_get_annotation,
        text_get_annotations,
        text_get_annotation_sids,
        text_get_field_token,
        text_get_annotation_token,
        text_get_value_offset,
        text_get_value_length,
        text_get_position,
        text_read_null,
        text_read_bool,
        text_read_int32,
        text_read_int64,
        text_read_ion_int,
        text_read_double,
        text_read_decimal,
        text_read_timestamp,
        text_read_symbol_sid,
        text_read_symbol_token,
        text_get_string_length,
        text_read_string,
        text_read_partial_string,
        text_get_lob_size,
        text_read_lob_bytes,
        text_read_partial_lob_bytes,
        text_load_int_value,
    };
    return &text_variant;
}
