// The Ion text scanner.
#include "ion_scanner.h"

#include <cstring>

#include "ion_errors_internal.h"
#include "ion_helpers.h"

// Turns Ion text into tokens and hands out the text of values that are too long or irregular to
// hold in a fixed buffer. A token is found by its first character. Numbers and timestamps are
// copied as text into the value image, while strings, symbols and lobs stay in the stream and are
// decoded piece by piece. Lower layers read bytes through a small last-in, first-out pushback
// stack, fold line ends into single characters and keep line and column. A caller takes a token,
// then reads or skips any value left in the stream before it asks for the next token. After a
// double opening brace it must first have the lob classified.
#define V3 (IST_FLAG_AFTER_TOP | IST_FLAG_AFTER_SEXP)

// A row gives a token's Ion type, the state it puts a reader in, flags for where it may stand, and
// its name. Closing tokens carry tid_EOF because they end a container. The double brace has no
// type yet, since only the characters after it tell a clob from a blob. Null containers are
// complete values, not containers, so there is nothing to step into. Operator symbols are flagged
// for s-expressions only.
const ION_TOKEN_KIND ion_token_kinds[IST_KIND_COUNT] = {
    {tid_none, IST_STATE_NOT_VALUE, 0, "IST_ERROR"},
    {tid_EOF, IST_STATE_EOF, IST_FLAG_AFTER_TOP, "IST_EOF"},
    {tid_none, IST_STATE_NONE, 0, "IST_NONE"},
    {tid_none, IST_STATE_COLON, 0, "IST_SINGLE_COLON"},
    {tid_EOF, IST_STATE_COMPLETE, IST_FLAG_CLOSE | IST_FLAG_AFTER_STRUCT, "IST_CLOSE_SINGLE_BRACE"},
    {tid_none, IST_STATE_LOB_START, V3, "IST_DOUBLE_BRACE"},
    {tid_EOF, IST_STATE_COMPLETE, IST_FLAG_CLOSE | IST_FLAG_AFTER_SEXP, "IST_CLOSE_PAREN"},
    {tid_EOF, IST_STATE_COMPLETE, IST_FLAG_CLOSE | IST_FLAG_AFTER_LIST, "IST_CLOSE_BRACKET"},
    {tid_none, IST_STATE_NOT_VALUE, IST_FLAG_AFTER_LIST | IST_FLAG_AFTER_STRUCT, "IST_COMMA"},
    {tid_NULL, IST_STATE_COMPLETE, IST_FLAG_NULL | V3, "IST_NULL_NULL"},
    {tid_BOOL, IST_STATE_COMPLETE, IST_FLAG_NULL | V3, "IST_NULL_BOOL"},
    {tid_INT, IST_STATE_COMPLETE, IST_FLAG_NULL | V3, "IST_NULL_INT"},
    {tid_FLOAT, IST_STATE_COMPLETE, IST_FLAG_NULL | V3, "IST_NULL_FLOAT"},
    {tid_DECIMAL, IST_STATE_COMPLETE, IST_FLAG_NULL | V3, "IST_NULL_DECIMAL"},
    {tid_TIMESTAMP, IST_STATE_COMPLETE, IST_FLAG_NULL | V3, "IST_NULL_TIMESTAMP"},
    {tid_SYMBOL, IST_STATE_COMPLETE, IST_FLAG_NULL | V3, "IST_NULL_SYMBOL"},
    {tid_STRING, IST_STATE_COMPLETE, IST_FLAG_NULL | V3, "IST_NULL_STRING"},
    {tid_CLOB, IST_STATE_COMPLETE, IST_FLAG_NULL | V3, "IST_NULL_CLOB"},
    {tid_BLOB, IST_STATE_COMPLETE, IST_FLAG_NULL | V3, "IST_NULL_BLOB"},
    {tid_SEXP, IST_STATE_COMPLETE, IST_FLAG_NULL | V3, "IST_NULL_SEXP"},
    {tid_LIST, IST_STATE_COMPLETE, IST_FLAG_NULL | V3, "IST_NULL_LIST"},
    {tid_STRUCT, IST_STATE_COMPLETE, IST_FLAG_NULL | V3, "IST_NULL_STRUCT"},
    {tid_BOOL, IST_STATE_COMPLETE, V3, "IST_BOOL_TRUE"},
    {tid_BOOL, IST_STATE_COMPLETE, V3, "IST_BOOL_FALSE"},
    {tid_INT, IST_STATE_COMPLETE, IST_FLAG_NUMBER | V3, "IST_INT_NEG_DECIMAL"},
    {tid_INT, IST_STATE_COMPLETE, IST_FLAG_NUMBER | V3, "IST_INT_NEG_HEX"},
    {tid_INT, IST_STATE_COMPLETE, IST_FLAG_NUMBER | V3, "IST_INT_POS_DECIMAL"},
    {tid_INT, IST_STATE_COMPLETE, IST_FLAG_NUMBER | V3, "IST_INT_POS_HEX"},
    {tid_FLOAT, IST_STATE_COMPLETE, IST_FLAG_NUMBER | V3, "IST_FLOAT_64"},
    {tid_FLOAT, IST_STATE_COMPLETE, IST_FLAG_NUMBER | V3, "IST_FLOAT_32"},
    {tid_DECIMAL, IST_STATE_COMPLETE, IST_FLAG_NUMBER | V3, "IST_DECIMAL"},
    {tid_DECIMAL, IST_STATE_COMPLETE, IST_FLAG_NUMBER | V3, "IST_DECIMAL_D"},
    {tid_TIMESTAMP, IST_STATE_COMPLETE, V3, "IST_TIMESTAMP_YEAR"},
    {tid_TIMESTAMP, IST_STATE_COMPLETE, V3, "IST_TIMESTAMP_MONTH"},
    {tid_TIMESTAMP, IST_STATE_COMPLETE, V3, "IST_TIMESTAMP_DAY"},
    {tid_TIMESTAMP, IST_STATE_COMPLETE, V3, "IST_TIMESTAMP_TIME"},
    {tid_TIMESTAMP, IST_STATE_COMPLETE, V3, "IST_TIMESTAMP_WITH_SECS"},
    {tid_TIMESTAMP, IST_STATE_COMPLETE, V3, "IST_TIMESTAMP_WITH_FRAC_SECS"},
    {tid_SYMBOL, IST_STATE_COMPLETE, V3, "IST_SYMBOL_PLAIN"},
    {tid_SYMBOL, IST_STATE_COMPLETE, V3, "IST_SYMBOL_QUOTED"},
    {tid_SYMBOL, IST_STATE_IN_STREAM, IST_FLAG_AFTER_SEXP, "IST_SYMBOL_EXTENDED"},
    {tid_FLOAT, IST_STATE_COMPLETE, V3, "IST_PLUS_INF"},
    {tid_FLOAT, IST_STATE_COMPLETE, V3, "IST_MINUS_INF"},
    {tid_FLOAT, IST_STATE_COMPLETE, V3, "IST_NAN"},
    {tid_STRING, IST_STATE_IN_STREAM, V3, "IST_STRING_PLAIN"},
    {tid_STRING, IST_STATE_IN_STREAM, V3, "IST_STRING_LONG"},
    {tid_CLOB, IST_STATE_IN_STREAM, V3, "IST_CLOB_PLAIN"},
    {tid_CLOB, IST_STATE_IN_STREAM, V3, "IST_CLOB_LONG"},
    {tid_BLOB, IST_STATE_IN_STREAM, V3, "IST_BLOB"},
    {tid_SEXP, IST_STATE_CONTAINER, IST_FLAG_OPEN | V3, "IST_SEXP"},
    {tid_LIST, IST_STATE_CONTAINER, IST_FLAG_OPEN | V3, "IST_LIST"},
    {tid_STRUCT, IST_STATE_CONTAINER, IST_FLAG_OPEN | V3, "IST_STRUCT"},
    {tid_DATAGRAM, IST_STATE_NOT_VALUE, 0, "IST_DATAGRAM"},
};

#undef V3

namespace {

// ---------------------------------------------------------------- character classes

inline bool is_line_end(int c) { return c >= ION_CHAR_NL_LF; }

// A zero byte counts as white space, and so does each folded line end.
inline bool is_white(int c) { return c == ' ' || c == '\t' || c == 0 || is_line_end(c); }

inline bool is_digit(int c) { return c >= '0' && c <= '9'; }

inline bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

inline bool is_ident_start(int c) { return is_letter(c) || c == '$' || c == '_'; }

inline bool is_ident_char(int c) { return is_ident_start(c) || is_digit(c); }

// The slash is in this set, so callers must have ruled out a comment before they treat it as an
// operator.
inline bool is_operator_char(int c)
{
    switch (c) {
    case '!': case '#': case '%': case '&': case '*': case '+': case '-': case '.': case '/':
    case ';': case '<': case '=': case '>': case '?': case '^': case '`': case '|': case '~':
    case '@':
        return true;
    default:
        return false;
    }
}

// Returns -1 for anything that is not a hex digit, including line ends and the end of data, so
// callers can loop while the result is not negative.
inline int hex_value(int c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Base64 digit values; -1 for any other byte.
struct Base64Table {
    int8_t v[256];
    constexpr Base64Table() : v()
    {
        // Every entry starts as -1 because zero is a real digit value, that of 'A'. The ranges
        // then give 'a' 26 and '0' 52.
        for (int i = 0; i < 256; i++) v[i] = -1;
        for (int i = 0; i < 26; i++) {
            v['A' + i] = (int8_t)i;
            v['a' + i] = (int8_t)(26 + i);
        }
        for (int i = 0; i < 10; i++) v['0' + i] = (int8_t)(52 + i);
        v[(unsigned char)'+'] = 62;
        v[(unsigned char)'/'] = 63;
    }
};
// Built at compile time, so lookups need no setup call and no guard against first use.
constexpr Base64Table kBase64;

// The digit value of a character (line ends and the end of data included); -1 when none.
inline int base64_value(int c) { return c >= 0 && c < 256 ? kBase64.v[c] : -1; }

// The stream's _offset is the position of the first byte in its buffer, so adding the distance
// already read gives the absolute position. Bytes pushed back are not taken off here.
inline POSITION stream_position(const ION_STREAM *s) { return s->_offset + (s->_curr - s->_buffer); }

// ---------------------------------------------------------------- bytes and characters

inline iERR push_raw(ION_SCANNER *sc, int b)
{
    // The stack is fixed in size, so a path that looks further ahead must still fit its give-backs
    // here. A line end of two bytes takes two places and the end of data takes one.
    if (sc->pushback_count >= ION_SCANNER_PUSHBACK_MAX) return ion_fail(IERR_INVALID_STATE);
    sc->pushback[sc->pushback_count++] = (int16_t)b;
    return IERR_OK;
}

// Pushed back bytes come first, newest first, and skip the data_end test because they were already
// let through once. INT64_MAX in data_end means there is no limit. With a limit, reaching it looks
// just like the end of the stream.
inline iERR read_raw(ION_SCANNER *sc, int *p_b)
{
    if (sc->pushback_count > 0) {
        *p_b = sc->pushback[--sc->pushback_count];
        return IERR_OK;
    }
    ION_STREAM *s = sc->stream;
    if (sc->data_end != INT64_MAX && stream_position(s) >= sc->data_end) {
        *p_b = ION_CHAR_EOF;
        return IERR_OK;
    }
    if (s->_curr < s->_limit) {
        *p_b = *s->_curr++;
        return IERR_OK;
    }
    return ion_stream_read_byte(s, p_b);
}

inline void new_line(ION_SCANNER *sc)
{
    // The column of the line just ended is kept so that unread_char can return to it. Only one is
    // kept, so two line ends given back in a row would not restore the earlier column.
    sc->line++;
    sc->prev_line_offset = sc->offset;
    sc->offset = 0;
}

// Handles what the short path of read_char leaves out: line ends, pushed back bytes, a data limit
// and an empty buffer. "\n", "\r" and "\r\n" each come back as one character with its own code, so
// long strings can later reproduce the original bytes.
iERR read_char_slow(ION_SCANNER *sc, int *p_c)
{
    int b = 0;
    ION_CHECK(read_raw(sc, &b));
    if (b == '\n') {
        new_line(sc);
        *p_c = ION_CHAR_NL_LF;
    } else if (b == '\r') {
        int b2 = 0;
        ION_CHECK(read_raw(sc, &b2));
        if (b2 == '\n') {
            *p_c = ION_CHAR_NL_CRLF;
        } else {
            // The byte after a lone "\r" goes back raw and not through unread_char, because it has
            // not been counted in the column yet. It may also be the end of data, stored as -1.
            ION_CHECK(push_raw(sc, b2));
            *p_c = ION_CHAR_NL_CR;
        }
        new_line(sc);
    } else {
        // The end of data takes up no column, which matches unread_char leaving the column alone
        // for it.
        if (b >= 0) sc->offset++;
        *p_c = b;
    }
    return IERR_OK;
}

// One character: a byte, a line end or ION_CHAR_EOF.
inline iERR read_char(ION_SCANNER *sc, int *p_c)
{
    // The common case takes one byte from the buffer without a call. It must not run while bytes
    // are pushed back, or they would come out after later ones, nor under a data limit, which it
    // does not test.
    if (sc->pushback_count == 0 && sc->data_end == INT64_MAX) {
        ION_STREAM *s = sc->stream;
        if (s->_curr < s->_limit) {
            int b = *s->_curr;
            if (b != '\n' && b != '\r') {
                s->_curr++;
                sc->offset++;
                *p_c = b;
                return IERR_OK;
            }
        }
    }
    return read_char_slow(sc, p_c);
}

// Undoes read_char exactly, with line and column. Several characters must be given back in the
// reverse of the order they were read.
iERR unread_char(ION_SCANNER *sc, int c)
{
    switch (c) {
    case ION_CHAR_EOF:
        return push_raw(sc, -1);
    case ION_CHAR_NL_LF:
    case ION_CHAR_NL_CR:
    case ION_CHAR_NL_CRLF:
        // The stack returns the newest byte first, so "\n" is pushed before "\r" for the pair to
        // come back as "\r\n".
        if (c == ION_CHAR_NL_CRLF) ION_CHECK(push_raw(sc, '\n'));
        ION_CHECK(push_raw(sc, c == ION_CHAR_NL_LF ? '\n' : '\r'));
        sc->line--;
        sc->offset = sc->prev_line_offset;
        return IERR_OK;
    default:
        sc->offset--;
        return push_raw(sc, c);
    }
}

// After a 0xEF just read: consumes BB BF and sets *p_bom, else gives the bytes back.
iERR check_bom(ION_SCANNER *sc, bool *p_bom)
{
    // The caller still holds the 0xEF. If the mark is incomplete, the third byte is given back
    // before the second so that they are read again in order.
    int c2 = 0, c3 = 0;
    *p_bom = false;
    ION_CHECK(read_char(sc, &c2));
    if (c2 != 0xBB) return unread_char(sc, c2);
    ION_CHECK(read_char(sc, &c3));
    if (c3 != 0xBF) {
        ION_CHECK(unread_char(sc, c3));
        return unread_char(sc, c2);
    }
    *p_bom = true;
    return IERR_OK;
}

// The first character that is not white space, a byte order mark or (with comments)
// part of a comment (consumed).
iERR skip_white(ION_SCANNER *sc, bool comments, int *p_c)
{
    // The character returned is already consumed, so a caller that does not want it must give it
    // back. Comments and white space passed on the way are gone for good, with their lines
    // counted.
    for (;;) {
        int c = 0;
        ION_CHECK(read_char(sc, &c));
        if (is_white(c)) continue;
        if (c == 0xEF) {
            bool bom = false;
            ION_CHECK(check_bom(sc, &bom));
            if (bom) continue;
        } else if (comments && c == '/') {
            int c2 = 0;
            ION_CHECK(read_char(sc, &c2));
            if (c2 == '/') {
                do ION_CHECK(read_char(sc, &c2));
                while (c2 != ION_CHAR_EOF && !is_line_end(c2));
                continue;
            }
            if (c2 == '*') {
                int prev = 0;
                for (;;) {
                    ION_CHECK(read_char(sc, &c2));
                    if (c2 == ION_CHAR_EOF) return ion_fail(IERR_UNEXPECTED_EOF);
                    if (prev == '*' && c2 == '/') break;
                    prev = c2;
                }
                continue;
            }
            // A slash that starts no comment is returned as an ordinary character, with the one
            // after it back in place.
            ION_CHECK(unread_char(sc, c2));
        }
        *p_c = c;
        return IERR_OK;
    }
}

inline iERR skip_white_and_comments(ION_SCANNER *sc, int *p_c) { return skip_white(sc, true, p_c); }

// White space inside a lob: no comments there.
inline iERR skip_lob_white(ION_SCANNER *sc, int *p_c) { return skip_white(sc, false, p_c); }

// Whether c ends a keyword or number (a following "/" must start a comment).
iERR is_terminator(ION_SCANNER *sc, int c, bool *p_yes)
{
    switch (c) {
    case ION_CHAR_EOF: case 0: case '\t': case ' ': case ION_CHAR_NL_LF: case ION_CHAR_NL_CR:
    case ION_CHAR_NL_CRLF: case '"': case '\'': case '(': case ')': case ',': case ':': case '[':
    case ']': case '{': case '}':
        *p_yes = true;
        return IERR_OK;
    case '/': {
        int c2 = 0;
        ION_CHECK(read_char(sc, &c2));
        ION_CHECK(unread_char(sc, c2));
        *p_yes = c2 == '*' || c2 == '/';
        return IERR_OK;
    }
    default:
        *p_yes = false;
        return IERR_OK;
    }
}

// ---------------------------------------------------------------- the value image

inline void image_clear(ION_SCANNER *sc)
{
    // Writes the ending zero at once, so the value buffer must have room for at least one byte.
    sc->_value_image.value = sc->value_buffer;
    sc->_value_image.length = 0;
    sc->value_buffer[0] = 0;
}

inline iERR image_add(ION_SCANNER *sc, int c)
{
    // One byte is held back for the ending zero: a buffer of 5 takes 4 characters and the fifth
    // fails.
    if (sc->_value_image.length >= sc->value_buffer_size - 1) return ion_fail(IERR_TOKEN_TOO_LONG);
    sc->value_buffer[sc->_value_image.length++] = (BYTE)c;
    return IERR_OK;
}

inline void image_finish(ION_SCANNER *sc)
{
    // The zero is not counted in the length. Setting the location tells later calls that nothing
    // of this value is left in the stream.
    sc->value_buffer[sc->_value_image.length] = 0;
    sc->_value_location = ION_VALUE_IN_IMAGE;
}

// The opening quotes must be consumed by now, or the first character of an unquoted symbol given
// back, because reading goes on from exactly this point. Padding and pending bytes of an earlier
// value are cleared so they cannot leak into this one.
void begin_stream_value(ION_SCANNER *sc, ION_SUB_TYPE kind)
{
    sc->value_kind = kind;
    sc->value_done = FALSE;
    sc->b64_padded = FALSE;
    sc->_pending_bytes_pos = sc->_pending_bytes_end = 0;
    sc->_value_location = ION_VALUE_IN_STREAM;
}

// ---------------------------------------------------------------- keywords and numbers

// Reads the characters of rest; *p_match when they all match and a terminator follows,
// otherwise every character read is given back.
iERR match_rest(ION_SCANNER *sc, const char *rest, bool *p_match)
{
    // The array bounds rest at 8 characters, and rest must not be empty because the test below
    // looks at the last character read.
    int got[8];
    int n = 0;
    *p_match = false;
    for (const char *p = rest; *p; p++) {
        int c = 0;
        ION_CHECK(read_char(sc, &c));
        got[n++] = c;
        if (c != *p) break;
    }
    // The loop also stores the character that failed to match. With "rue" against "rux" three
    // characters are read, so the count alone would pass and the last one has to be compared too.
    bool all = n == (int)std::strlen(rest) && got[n - 1] == rest[n - 1];
    if (all) {
        int c = 0;
        bool term = false;
        ION_CHECK(read_char(sc, &c));
        ION_CHECK(is_terminator(sc, c, &term));
        // The terminator belongs to the next token and goes back even on a match. In "trues" the
        // "s" is no terminator, so "rue" is given back as well and the word becomes a plain
        // symbol.
        ION_CHECK(unread_char(sc, c));
        if (term) {
            *p_match = true;
            return IERR_OK;
        }
    }
    while (n > 0) ION_CHECK(unread_char(sc, got[--n]));
    return IERR_OK;
}

// After "+" or "-" that starts no number: the infinity, else an operator symbol from c on.
iERR scan_inf_or_operator(ION_SCANNER *sc, int c, ION_SUB_TYPE inf, ION_SUB_TYPE *p_token)
{
    // Here the sign has been consumed and the character after it has not. For "+infx" the match
    // fails, "inf" goes back, and then the sign does too, so that it opens the operator symbol's
    // text.
    bool match = false;
    ION_CHECK(match_rest(sc, "inf", &match));
    if (match) {
        *p_token = inf;
        return IERR_OK;
    }
    ION_CHECK(unread_char(sc, c));
    *p_token = IST_SYMBOL_EXTENDED;
    begin_stream_value(sc, IST_SYMBOL_EXTENDED);
    return IERR_OK;
}

// After "n": null, a typed null, nan or a plain symbol.
iERR scan_n(ION_SCANNER *sc, ION_SUB_TYPE *p_token)
{
    // Trying "an" first costs nothing, because match_rest gives back what it read when the word is
    // not nan.
    bool match = false;
    ION_CHECK(match_rest(sc, "an", &match));
    if (match) {
        *p_token = IST_NAN;
        return IERR_OK;
    }
    int got[3];
    int n = 0;
    static const char kUll[] = "ull";
    for (; n < 3; n++) {
        ION_CHECK(read_char(sc, &got[n]));
        if (got[n] != kUll[n]) {
            // The character that did not match has to be counted too, or it would be lost when the
            // loop near the end gives everything back.
            n++;
            break;
        }
    }
    // Three characters are also read when only the third one is wrong, so the last one is compared
    // as well.
    if (n == 3 && got[2] == 'l') {
        int c = 0;
        bool term = false;
        ION_CHECK(read_char(sc, &c));
        // A dot after null rules out a plain symbol: from here on the text is either a known typed
        // null or an error, and nothing is given back to try again.
        if (c == '.') {
            char name[11];
            int len = 0;
            ION_CHECK(read_char(sc, &c));
            // Ten letters are more than the longest name, "timestamp" with nine. For a longer word
            // c is then the eleventh letter, which fails the terminator test.
            while (len < 10 && c >= 'a' && c <= 'z') {
                name[len++] = (char)c;
                ION_CHECK(read_char(sc, &c));
            }
            name[len] = 0;
            ION_CHECK(is_terminator(sc, c, &term));
            // The shortest type name is "int", so fewer than three letters cannot match any entry.
            if (!term || len < 3) return ion_fail(IERR_INVALID_VALUE_START);
            static const struct {
                const char *name;
                ION_SUB_TYPE token;
            } kNulls[] = {
                {"null", IST_NULL_NULL},         {"bool", IST_NULL_BOOL},     {"int", IST_NULL_INT},
                {"float", IST_NULL_FLOAT},       {"decimal", IST_NULL_DECIMAL},
                {"timestamp", IST_NULL_TIMESTAMP}, {"symbol", IST_NULL_SYMBOL}, {"string", IST_NULL_STRING},
                {"clob", IST_NULL_CLOB},         {"blob", IST_NULL_BLOB},     {"list", IST_NULL_LIST},
                {"sexp", IST_NULL_SEXP},         {"struct", IST_NULL_STRUCT},
            };
            for (const auto &k : kNulls) {
                if (std::strcmp(k.name, name) == 0) {
                    // In "null.int," the comma goes back so that the next token can start with it.
                    ION_CHECK(unread_char(sc, c));
                    *p_token = k.token;
                    return IERR_OK;
                }
            }
            return ion_fail(IERR_INVALID_VALUE_START);
        }
        ION_CHECK(is_terminator(sc, c, &term));
        // Given back before the test so that both outcomes find it in the stream. For "nullable"
        // the "a" goes back here, then "ull" and "n" below, and the symbol is read from its first
        // letter.
        ION_CHECK(unread_char(sc, c));
        if (term) {
            *p_token = IST_NULL_NULL;
            return IERR_OK;
        }
    }
    while (n > 0) ION_CHECK(unread_char(sc, got[--n]));
    ION_CHECK(unread_char(sc, 'n'));
    begin_stream_value(sc, IST_SYMBOL_PLAIN);
    *p_token = IST_SYMBOL_PLAIN;
    return IERR_OK;
}

// Ends a number or timestamp in the image at c, which must be a terminator (else bad).
iERR finish_image_token(ION_SCANNER *sc, int c, ION_SUB_TYPE token, iERR bad, ION_SUB_TYPE *p_token)
{
    // Whatever ends the token is left in the stream: "12," leaves the comma, while "12a" fails
    // with the error the caller chose.
    bool term = false;
    ION_CHECK(is_terminator(sc, c, &term));
    if (!term) return ion_fail(bad);
    ION_CHECK(unread_char(sc, c));
    image_finish(sc);
    *p_token = token;
    return IERR_OK;
}

// Two digits into the image; 10 when they are missing.
iERR timestamp_digits(ION_SCANNER *sc, int count)
{
    // Takes exactly count characters and tests only that they are digits. Whether a month or an
    // hour is in range is not decided here.
    for (int i = 0; i < count; i++) {
        int c = 0;
        ION_CHECK(read_char(sc, &c));
        if (!is_digit(c)) return ion_fail(IERR_INVALID_TIMESTAMP);
        ION_CHECK(image_add(sc, c));
    }
    return IERR_OK;
}

// Takes one fixed separator, such as the colon between hours and minutes, into the image so that
// the image keeps the timestamp's full text.
iERR timestamp_char(ION_SCANNER *sc, int want)
{
    int c = 0;
    ION_CHECK(read_char(sc, &c));
    if (c != want) return ion_fail(IERR_INVALID_TIMESTAMP);
    return image_add(sc, c);
}

// After four digits of year; c is "-" or "T".
iERR scan_timestamp(ION_SCANNER *sc, int c, ION_SUB_TYPE *p_token)
{
    // The token is raised step by step to the finest part read so far. "2024-05-06T07:08Z" passes
    // month and day and ends as IST_TIMESTAMP_TIME; with ":09" before the Z it would be
    // IST_TIMESTAMP_WITH_SECS.
    ION_SUB_TYPE token = IST_TIMESTAMP_YEAR;
    if (c == 'T') {
        ION_CHECK(image_add(sc, c));
        ION_CHECK(read_char(sc, &c));
    } else {
        ION_CHECK(image_add(sc, c));
        ION_CHECK(timestamp_digits(sc, 2));
        token = IST_TIMESTAMP_MONTH;
        ION_CHECK(read_char(sc, &c));
        if (c == '-') {
            ION_CHECK(image_add(sc, c));
            ION_CHECK(timestamp_digits(sc, 2));
            token = IST_TIMESTAMP_DAY;
            ION_CHECK(read_char(sc, &c));
        }
        if (c == 'T') {
            ION_CHECK(image_add(sc, c));
            ION_CHECK(read_char(sc, &c));
            // A time may follow only a full date. In "2024-05T10" the "1" is not taken here and
            // fails the terminator test at the end. "2024-05-06T" with nothing after it stays a
            // day.
            if (token == IST_TIMESTAMP_DAY && is_digit(c)) {
                ION_CHECK(image_add(sc, c));
                ION_CHECK(timestamp_digits(sc, 1));
                ION_CHECK(timestamp_char(sc, ':'));
                ION_CHECK(timestamp_digits(sc, 2));
                token = IST_TIMESTAMP_TIME;
                ION_CHECK(read_char(sc, &c));
                if (c == ':') {
                    ION_CHECK(image_add(sc, c));
                    ION_CHECK(timestamp_digits(sc, 2));
                    token = IST_TIMESTAMP_WITH_SECS;
                    ION_CHECK(read_char(sc, &c));
                    if (c == '.') {
                        ION_CHECK(image_add(sc, c));
                        // Requires one digit after the point; the loop takes as many more as there
                        // are, up to the size of the image.
                        ION_CHECK(timestamp_digits(sc, 1));
                        ION_CHECK(read_char(sc, &c));
                        while (is_digit(c)) {
                            ION_CHECK(image_add(sc, c));
                            ION_CHECK(read_char(sc, &c));
                        }
                        token = IST_TIMESTAMP_WITH_FRAC_SECS;
                    }
                }
                // Once a time is given, an offset is required: Z, or a sign with hours and
                // minutes. "2024-05-06T07:08" alone fails.
                if (c == 'Z' || c == 'z') {
                    ION_CHECK(image_add(sc, c));
                } else if (c == '+' || c == '-') {
                    ION_CHECK(image_add(sc, c));
                    ION_CHECK(timestamp_digits(sc, 2));
                    ION_CHECK(timestamp_char(sc, ':'));
                    ION_CHECK(timestamp_digits(sc, 2));
                } else {
                    return ion_fail(IERR_INVALID_TIMESTAMP);
                }
                // Leaves c on the character after the offset, as the other branches do, so the
                // shared ending can test it.
                ION_CHECK(read_char(sc, &c));
            }
        }
    }
    return finish_image_token(sc, c, token, IERR_INVALID_TIMESTAMP, p_token);
}

// Digits after an exponent mark and its optional sign; c is the mark.
iERR scan_exponent(ION_SCANNER *sc, int *p_c)
{
    // The mark itself is already in the image. On success p_c holds the first character after the
    // digits, read but not given back, for the caller to go on with.
    int c = 0;
    ION_CHECK(read_char(sc, &c));
    if (c == '+' || c == '-') {
        ION_CHECK(image_add(sc, c));
        ION_CHECK(read_char(sc, &c));
    }
    // A mark or sign with no digit after it is an error, so "1e" and "1e+" both fail.
    if (!is_digit(c)) return ion_fail(IERR_INVALID_VALUE_START);
    while (is_digit(c)) {
        ION_CHECK(image_add(sc, c));
        ION_CHECK(read_char(sc, &c));
    }
    *p_c = c;
    return IERR_OK;
}

// A number or timestamp starting with the digit c (after "-" when negative).
iERR scan_number(ION_SCANNER *sc, int c, bool negative, ION_SUB_TYPE *p_token)
{
    // The number is checked for its form and kept as text with its sign, prefix and exponent. No
    // value is computed, so its length is limited only by the image.
    image_clear(sc);
    if (negative) ION_CHECK(image_add(sc, '-'));
    const int first = c;
    ION_CHECK(image_add(sc, c));
    ION_CHECK(read_char(sc, &c));
    ION_SUB_TYPE token;
    if (first == '0' && (c == 'x' || c == 'X')) {
        ION_CHECK(image_add(sc, c));
        ION_CHECK(read_char(sc, &c));
        int digits = 0;
        while (hex_value(c) >= 0) {
            ION_CHECK(image_add(sc, c));
            ION_CHECK(read_char(sc, &c));
            digits++;
        }
        // "0x" by itself is no number.
        if (digits == 0) return ion_fail(IERR_INVALID_VALUE_START);
        token = negative ? IST_INT_NEG_HEX : IST_INT_POS_HEX;
    } else {
        int digits = 1;
        while (is_digit(c)) {
            ION_CHECK(image_add(sc, c));
            ION_CHECK(read_char(sc, &c));
            digits++;
        }
        // This test comes before the one for leading zeros because a year may start with zero:
        // "0999T" is a timestamp. It also means "12-3" fails as a timestamp, not as a number.
        if (c == '-' || c == 'T') {
            if (negative || digits != 4) return ion_fail(IERR_INVALID_TIMESTAMP);
            return scan_timestamp(sc, c, p_token);
        }
        // A single zero is fine, as in "0" or "0.5", but "007" is not.
        if (first == '0' && digits > 1) return ion_fail(IERR_LEADING_ZERO);
        token = negative ? IST_INT_NEG_DECIMAL : IST_INT_POS_DECIMAL;
        if (c == '.') {
            // The loop below may find nothing, so "1." is accepted as a decimal with no fraction
            // digits.
            token = IST_DECIMAL;
            ION_CHECK(image_add(sc, c));
            ION_CHECK(read_char(sc, &c));
            while (is_digit(c)) {
                ION_CHECK(image_add(sc, c));
                ION_CHECK(read_char(sc, &c));
            }
        }
        // The exponent mark has the last word on the type: "1.5" is a decimal, "1.5d3" is
        // IST_DECIMAL_D and "1.5e3" is IST_FLOAT_64. The same holds without a point, so "1e3" is
        // no integer.
        if (c == 'd' || c == 'D') {
            token = IST_DECIMAL_D;
            ION_CHECK(image_add(sc, c));
            ION_CHECK(scan_exponent(sc, &c));
        } else if (c == 'e' || c == 'E') {
            token = IST_FLOAT_64;
            ION_CHECK(image_add(sc, c));
            ION_CHECK(scan_exponent(sc, &c));
        }
    }
    return finish_image_token(sc, c, token, IERR_INVALID_VALUE_START, p_token);
}

// ---------------------------------------------------------------- values in the stream

// UTF-8 of a code point (at most 0x10FFFF, no surrogates); the byte count.
int utf8_encode(uint32_t cp, BYTE *out)
{
    // The buffer must hold four bytes. 0xE9 becomes C3 A9, because 0xE9 >> 6 is 3 and the low six
    // bits are 0x29. 0x1F600 becomes F0 9F 98 80.
    if (cp < 0x80) {
        out[0] = (BYTE)cp;
        return 1;
    }
    if (cp < 0x800) {
        out[0] = (BYTE)(0xC0 | (cp >> 6));
        out[1] = (BYTE)(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = (BYTE)(0xE0 | (cp >> 12));
        out[1] = (BYTE)(0x80 | ((cp >> 6) & 0x3F));
        out[2] = (BYTE)(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = (BYTE)(0xF0 | (cp >> 18));
    out[1] = (BYTE)(0x80 | ((cp >> 12) & 0x3F));
    out[2] = (BYTE)(0x80 | ((cp >> 6) & 0x3F));
    out[3] = (BYTE)(0x80 | (cp & 0x3F));
    return 4;
}

iERR read_hex_digits(ION_SCANNER *sc, int count, uint32_t *p_value)
{
    // Each digit shifts the earlier ones up by four bits, so eight digits fill the 32 bits exactly
    // and count must not be larger.
    uint32_t v = 0;
    for (int i = 0; i < count; i++) {
        int c = 0;
        ION_CHECK(read_char(sc, &c));
        if (c == ION_CHAR_EOF) return ion_fail(IERR_UNEXPECTED_EOF);
        int h = hex_value(c);
        if (h < 0) return ion_fail(IERR_INVALID_ESCAPE);
        v = (v << 4) | (uint32_t)h;
    }
    *p_value = v;
    return IERR_OK;
}

// After a backslash: the bytes the escape stands for (none for a line continuation).
// In a clob \xHH is the byte HH itself.
iERR read_escape(ION_SCANNER *sc, bool clob, BYTE *out, int *p_len)
{
    int c = 0;
    ION_CHECK(read_char(sc, &c));
    // The single byte escapes only set b and share the ending below. The other cases write their
    // own bytes and return.
    int b = -1;
    switch (c) {
    case '"': b = 0x22; break;
    case '\'': b = 0x27; break;
    case '/': b = 0x2F; break;
    case '?': b = 0x3F; break;
    case '\\': b = 0x5C; break;
    case '0': b = 0x00; break;
    case 'a': b = 0x07; break;
    case 'b': b = 0x08; break;
    case 'f': b = 0x0C; break;
    case 'n': b = 0x0A; break;
    case 'r': b = 0x0D; break;
    case 't': b = 0x09; break;
    case 'v': b = 0x0B; break;
    // A backslash at a line end gives no bytes. Read_char has folded "\r\n" into one character, so
    // the whole line end is dropped.
    case ION_CHAR_NL_LF:
    case ION_CHAR_NL_CR:
    case ION_CHAR_NL_CRLF:
        *p_len = 0;
        return IERR_OK;
    case ION_CHAR_EOF:
        return ion_fail(IERR_UNEXPECTED_EOF);
    case 'x': {
        uint32_t cp = 0;
        ION_CHECK(read_hex_digits(sc, 2, &cp));
        // In a string the two digits name a code point, so \xE9 gives the two bytes C3 A9. In a
        // clob it gives the single byte E9.
        if (clob) {
            out[0] = (BYTE)cp;
            *p_len = 1;
        } else {
            *p_len = utf8_encode(cp, out);
        }
        return IERR_OK;
    }
    case 'u': {
        uint32_t cp = 0;
        ION_CHECK(read_hex_digits(sc, 4, &cp));
        if (ion_helpers_is_high_surrogate((int)cp)) {
            int c1 = 0, c2 = 0;
            ION_CHECK(read_char(sc, &c1));
            if (c1 != '\\') return ion_fail(IERR_INVALID_UTF8_TEXT);
            ION_CHECK(read_char(sc, &c2));
            if (c2 != 'u') return ion_fail(IERR_INVALID_UTF8_TEXT);
            uint32_t low = 0;
            ION_CHECK(read_hex_digits(sc, 4, &low));
            if (!ion_helpers_is_low_surrogate((int)low)) return ion_fail(IERR_INVALID_UTF8_TEXT);
            cp = (uint32_t)ion_helpers_combine_surrogates((int)cp, (int)low);
        } else if (ion_helpers_is_low_surrogate((int)cp)) {
            return ion_fail(IERR_INVALID_UTF8_TEXT);
        }
        *p_len = utf8_encode(cp, out);
        return IERR_OK;
    }
    case 'U': {
        uint32_t cp = 0;
        ION_CHECK(read_hex_digits(sc, 8, &cp));
        // The range is tested first so that the cast to int in the next test cannot turn a large
        // value negative.
        if (cp > 0x10FFFF) return ion_fail(IERR_INVALID_ESCAPE);
        if (ion_helpers_is_surrogate((int)cp)) return ion_fail(IERR_INVALID_UTF8_TEXT);
        *p_len = utf8_encode(cp, out);
        return IERR_OK;
    }
    default:
        return ion_fail(IERR_INVALID_ESCAPE);
    }
    out[0] = (BYTE)b;
    *p_len = 1;
    return IERR_OK;
}

// After a clob's string: "}}" must follow.
iERR expect_lob_close(ION_SCANNER *sc)
{
    int c = 0;
    // Comments are not recognised here, so one between the string and the closing braces is an
    // error.
    ION_CHECK(skip_lob_white(sc, &c));
    if (c == '}') {
        ION_CHECK(read_char(sc, &c));
        if (c == '}') return IERR_OK;
    }
    // If one closing brace was found, c is now the character after it, so the tests below judge
    // the first character that does not fit. A quote means a second string was started, which gets
    // its own error.
    if (c == ION_CHAR_EOF) return ion_fail(IERR_UNEXPECTED_EOF);
    if (c == '"' || c == '\'') return ion_fail(IERR_UNEXPECTED_TOKEN);
    return ion_fail(IERR_UNTERMINATED_LOB);
}

// Copies the unit's bytes into buf as far as they fit, keeping the rest pending.
inline void emit(ION_SCANNER *sc, const BYTE *unit, int len, BYTE *buf, SIZE buf_max, SIZE *p_n)
{
    // Pending bytes must be empty on entry, because they are overwritten. That holds since
    // ion_scanner_read_piece drains them first, and bytes are left over only when buf is full,
    // which ends the caller's loop. With room for one byte, C3 A9 puts C3 in buf and keeps A9 for
    // the next call.
    SIZE n = *p_n;
    int i = 0;
    while (i < len && n < buf_max) buf[n++] = unit[i++];
    if (i < len) {
        std::memcpy(sc->_pending_bytes, unit + i, (size_t)(len - i));
        sc->_pending_bytes_pos = 0;
        sc->_pending_bytes_end = len - i;
    }
    *p_n = n;
}

// Strings, quoted symbols and clobs in double quotes.
iERR read_quoted(ION_SCANNER *sc, int quote, bool clob, BYTE *buf, SIZE buf_max, SIZE *p_n)
{
    SIZE n = *p_n;
    // If the last character fills buf, the closing quote is still unread. The next call then finds
    // it, adds no bytes and marks the value done.
    while (n < buf_max) {
        int c = 0;
        ION_CHECK(read_char(sc, &c));
        if (c == quote) {
            sc->value_done = TRUE;
            if (clob) ION_CHECK(expect_lob_close(sc));
            break;
        }
        // Ordinary bytes, those of UTF-8 sequences among them, are copied as they are. The quote
        // was tested above, so only escapes, line ends and the end of data are left below.
        if (c >= 0 && c < 0x100 && c != '\\') {
            buf[n++] = (BYTE)c;
            continue;
        }
        if (c == ION_CHAR_EOF) return ion_fail(IERR_UNEXPECTED_EOF);
        if (is_line_end(c)) return ion_fail(IERR_NEWLINE_IN_STRING);
        BYTE unit[4];
        int len = 0;
        ION_CHECK(read_escape(sc, clob, unit, &len));
        emit(sc, unit, len, buf, buf_max, &n);
    }
    *p_n = n;
    return IERR_OK;
}

// After a quote: whether two more follow (consumed); otherwise what was read is given back.
iERR rest_of_triple_quote(ION_SCANNER *sc, bool *p_yes)
{
    int c2 = 0;
    *p_yes = false;
    // For the empty symbol '' the second quote is followed by something else. Both characters go
    // back, the later one first, and read_quoted then meets the closing quote at once.
    ION_CHECK(read_char(sc, &c2));
    if (c2 == '\'') {
        int c3 = 0;
        ION_CHECK(read_char(sc, &c3));
        if (c3 == '\'') {
            *p_yes = true;
            return IERR_OK;
        }
        ION_CHECK(unread_char(sc, c3));
    }
    return unread_char(sc, c2);
}

// After a closing ''': whether another long string follows (its quotes consumed).
iERR next_long_segment(ION_SCANNER *sc, bool clob, bool *p_more)
{
    int c = 0;
    *p_more = false;
    // Comments may stand between the segments of a string but not of a clob, where a slash is just
    // an unexpected character.
    ION_CHECK(skip_white(sc, !clob, &c));
    if (c == '\'') {
        ION_CHECK(rest_of_triple_quote(sc, p_more));
        if (*p_more) return IERR_OK;
    }
    // Only c and any quotes after it go back. The white space and comments before it stay
    // consumed, which changes nothing for the next token because it would skip them too.
    return unread_char(sc, c);
}

// Long strings and clobs made of them; adjacent segments join.
iERR read_long(ION_SCANNER *sc, bool clob, BYTE *buf, SIZE buf_max, SIZE *p_n)
{
    SIZE n = *p_n;
    while (n < buf_max) {
        int c = 0;
        ION_CHECK(read_char(sc, &c));
        // This test leaves the quote, the backslash, line ends and the end of data for the switch
        // below.
        if (c >= 0 && c < 0x100 && c != '\\' && c != '\'') {
            buf[n++] = (BYTE)c;
            continue;
        }
        BYTE unit[4];
        int len = 0;
        switch (c) {
        case ION_CHAR_EOF:
            return ion_fail(IERR_UNEXPECTED_EOF);
        case ION_CHAR_NL_LF:
            unit[len++] = '\n';
            break;
        case ION_CHAR_NL_CR:
            unit[len++] = '\r';
            break;
        // A line end inside a long string is data and comes back with the bytes it had in the
        // text. The two bytes go through emit because buf may have room for only one.
        case ION_CHAR_NL_CRLF:
            unit[len++] = '\r';
            unit[len++] = '\n';
            break;
        case '\\':
            ION_CHECK(read_escape(sc, clob, unit, &len));
            break;
        default: {   // a quote
            bool closed = false;
            ION_CHECK(rest_of_triple_quote(sc, &closed));
            if (closed) {
                bool more = false;
                ION_CHECK(next_long_segment(sc, clob, &more));
                // Reading goes on in the next segment as if there had been no break, so '''ab'''
                // '''cd''' gives "abcd".
                if (more) continue;
                sc->value_done = TRUE;
                if (clob) ION_CHECK(expect_lob_close(sc));
                *p_n = n;
                return IERR_OK;
            }
            // One quote, or two, not followed by a third is text. The characters looked at after
            // it were given back, so each is judged again on its own.
            unit[len++] = '\'';
            break;
        }
        }
        emit(sc, unit, len, buf, buf_max, &n);
    }
    *p_n = n;
    return IERR_OK;
}

// After a "}" in a blob: the second one ends it.
iERR close_blob(ION_SCANNER *sc)
{
    int c = 0;
    ION_CHECK(read_char(sc, &c));
    if (c == '}') {
        sc->value_done = TRUE;
        return IERR_OK;
    }
    if (c == ION_CHAR_EOF) return ion_fail(IERR_UNEXPECTED_EOF);
    return ion_fail(IERR_UNTERMINATED_LOB);
}

// One base64 group of a blob: up to three bytes, or the end of the blob.
iERR read_base64_group(ION_SCANNER *sc, BYTE *out, int *p_len)
{
    int c = 0;
    *p_len = 0;
    // Padding ends the data, so from then on only white space and the two closing braces are
    // accepted. The flag carries this over to later calls.
    if (sc->b64_padded) {
        ION_CHECK(skip_lob_white(sc, &c));
        if (c == '}') {
            ION_CHECK(read_char(sc, &c));
            if (c == '}') {
                sc->value_done = TRUE;
                return IERR_OK;
            }
        }
        if (c == ION_CHAR_EOF) return ion_fail(IERR_UNEXPECTED_EOF);
        return ion_fail(IERR_INVALID_BASE64);
    }
    uint32_t bits = 0;
    int count = 0, pads = 0;
    // White space and line ends may stand between any two digits, so each one is fetched through
    // skip_lob_white.
    while (count < 4) {
        ION_CHECK(skip_lob_white(sc, &c));
        int v = base64_value(c);
        if (v >= 0) {
            if (pads) return ion_fail(IERR_INVALID_BASE64);
            bits = (bits << 6) | (uint32_t)v;
            count++;
            continue;
        }
        if (c == '=') {
            // One digit holds only six bits, less than a byte, so padding cannot come before the
            // third place.
            if (count < 2) return ion_fail(IERR_INVALID_BASE64);
            bits <<= 6;
            pads++;
            count++;
            continue;
        }
        if (c == ION_CHAR_EOF) return ion_fail(IERR_UNEXPECTED_EOF);
        // The blob may end only between groups. A brace after one to three characters is an error.
        if (c == '}' && count == 0) return close_blob(sc);
        return ion_fail(IERR_INVALID_BASE64);
    }
    // The 24 bits are split into three bytes and the padded ones left out of the length. "TWE="
    // gives 0x4D6100 with one pad, so 4D 61 is returned with length 2.
    out[0] = (BYTE)(bits >> 16);
    out[1] = (BYTE)(bits >> 8);
    out[2] = (BYTE)bits;
    *p_len = 3 - pads;
    if (pads) sc->b64_padded = TRUE;
    return IERR_OK;
}

// Whether bytes may be taken straight from the stream's buffer.
inline bool direct(const ION_SCANNER *sc) { return sc->pushback_count == 0 && sc->data_end == INT64_MAX; }

// Moves straight over the buffered bytes keep accepts, where that is allowed.
template <class Keep>
inline void skip_direct(ION_SCANNER *sc, Keep keep)
{
    // The predicate must refuse "\n" and "\r". They would otherwise be counted as columns, and the
    // line number would not move.
    if (!direct(sc)) return;
    ION_STREAM *s = sc->stream;
    const BYTE *p = s->_curr;
    const BYTE *end = s->_limit;
    while (p < end && keep(*p)) p++;
    sc->offset += (int32_t)(p - s->_curr);
    s->_curr = (BYTE *)p;
}

iERR read_blob(ION_SCANNER *sc, BYTE *buf, SIZE buf_max, SIZE *p_n)
{
    SIZE n = *p_n;
    while (n < buf_max && !sc->value_done) {
        // Runs only with room for three bytes, so a group never has to be split between buf and
        // the pending bytes here. Padding, white space, line ends, braces and groups cut by the
        // end of the buffer fall through to the slower path.
        if (buf_max - n >= 3 && !sc->b64_padded && direct(sc)) {
            // whole groups of four digits straight from the buffer
            ION_STREAM *s = sc->stream;
            const BYTE *p = s->_curr;
            const BYTE *end = s->_limit;
            while (end - p >= 4 && buf_max - n >= 3) {
                int a = kBase64.v[p[0]], b = kBase64.v[p[1]], c = kBase64.v[p[2]], d = kBase64.v[p[3]];
                // A character that is no digit has the value -1, whose sign bit survives the
                // combination, so one test covers all four. "TWFu" passes and gives 4D 61 6E.
                if ((a | b | c | d) < 0) break;
                uint32_t bits = (uint32_t)a << 18 | (uint32_t)b << 12 | (uint32_t)c << 6 | (uint32_t)d;
                buf[n++] = (BYTE)(bits >> 16);
                buf[n++] = (BYTE)(bits >> 8);
                buf[n++] = (BYTE)bits;
                p += 4;
            }
            // No line ends were passed, so the column grows by the number of bytes.
            sc->offset += (int32_t)(p - s->_curr);
            s->_curr = (BYTE *)p;
            // With buf full another group must not be read, since emit would have to keep all of
            // it.
            if (n >= buf_max) break;
        }
        BYTE unit[3];
        int len = 0;
        ION_CHECK(read_base64_group(sc, unit, &len));
        emit(sc, unit, len, buf, buf_max, &n);
    }
    *p_n = n;
    return IERR_OK;
}

// Skips the rest of a blob without decoding it.
iERR skip_blob(ION_SCANNER *sc)
{
    for (;;) {
        // Line ends are left to read_char below so that lines are counted.
        skip_direct(sc, [](BYTE b) { return kBase64.v[b] >= 0 || b == '=' || b == ' ' || b == '\t'; });
        int c = 0;
        ION_CHECK(read_char(sc, &c));
        // Only the kind of character is tested: digits are not grouped in fours and the place of
        // padding is not looked at.
        if (is_white(c) || c == '=' || base64_value(c) >= 0) continue;
        if (c == ION_CHAR_EOF) return ion_fail(IERR_UNEXPECTED_EOF);
        if (c != '}') return ion_fail(IERR_INVALID_BASE64);
        return close_blob(sc);
    }
}

// Skips the rest of a double-quoted string or quoted symbol without decoding it.
iERR skip_quoted(ION_SCANNER *sc, int quote)
{
    for (;;) {
        // Passes ordinary text in one run. The quote, the backslash and raw line ends stop it
        // because each needs a decision or a line count.
        skip_direct(sc, [quote](BYTE b) { return b != quote && b != '\\' && b != '\n' && b != '\r'; });
        int c = 0;
        ION_CHECK(read_char(sc, &c));
        if (c == quote) break;
        if (c == '\\') {
            // The character after a backslash is dropped unseen, so an escaped quote or backslash
            // cannot end the value. Longer escapes need no care, since their digits pass as
            // ordinary text.
            ION_CHECK(read_char(sc, &c));
            if (c == ION_CHAR_EOF) return ion_fail(IERR_UNEXPECTED_EOF);
        } else if (c == ION_CHAR_EOF) {
            return ion_fail(IERR_UNEXPECTED_EOF);
        } else if (is_line_end(c)) {
            return ion_fail(IERR_NEWLINE_IN_STRING);
        }
    }
    sc->value_done = TRUE;
    return IERR_OK;
}

}  // namespace

// ---------------------------------------------------------------- setting up

void ion_scanner_open(ION_SCANNER *sc, ION_STREAM *stream, BYTE *value_buffer, SIZE value_buffer_size)
{
    std::memset(sc, 0, sizeof(*sc));
    // The buffer is set before the reset because clearing the image writes to its first byte.
    sc->value_buffer = value_buffer;
    sc->value_buffer_size = value_buffer_size;
    ion_scanner_reset(sc, stream, -1);
}

void ion_scanner_reset(ION_SCANNER *sc, ION_STREAM *stream, POSITION data_end)
{
    // The value buffer is kept, so a scanner can be pointed at new data without being opened
    // again. The stream is not moved, and scanning starts where it stands.
    sc->stream = stream;
    image_clear(sc);
    sc->_value_location = ION_VALUE_NONE;
    sc->token_start = -1;
    sc->_pending_bytes_pos = sc->_pending_bytes_end = 0;
    sc->_unread_sub_type = IST_NONE;
    sc->_unread_value_location = ION_VALUE_NONE;
    sc->_unread_image_length = 0;
    sc->_unread_token_start = -1;
    sc->line = 1;
    sc->offset = 0;
    sc->prev_line_offset = 0;
    sc->pushback_count = 0;
    // A negative end means no limit. Any limit also turns off the fast paths, which do not test it
    // for each byte.
    sc->data_end = data_end < 0 ? INT64_MAX : data_end;
    sc->value_kind = IST_NONE;
    // With no value begun, a read gives zero bytes and reports the end instead of failing on the
    // kind.
    sc->value_done = TRUE;
    sc->b64_padded = FALSE;
}

POSITION ion_scanner_position(const ION_SCANNER *sc)
{
    // Bytes pushed back count as unread, so they are taken off. The marker for the end of data is
    // also on that stack but is no byte, hence the test for a negative entry.
    POSITION pos = stream_position(sc->stream);
    for (int32_t i = 0; i < sc->pushback_count; i++)
        if (sc->pushback[i] >= 0) pos--;
    return pos;
}

// ---------------------------------------------------------------- tokens

iERR ion_scanner_next_token(ION_SCANNER *sc, ION_SUB_TYPE *p_token)
{
    // A token put back is returned without touching the stream. Its image text is not copied
    // anywhere, so value_buffer must be unchanged since it was put back.
    if (sc->_unread_sub_type != IST_NONE) {
        *p_token = sc->_unread_sub_type;
        sc->_value_location = sc->_unread_value_location;
        sc->_value_image.value = sc->value_buffer;
        sc->_value_image.length = sc->_unread_image_length;
        sc->token_start = sc->_unread_token_start;
        sc->_unread_sub_type = IST_NONE;
        return IERR_OK;
    }
    // Starts fresh. If a value still has text in the stream, the caller must have read or skipped
    // it, or the rest of that text would be taken for tokens.
    image_clear(sc);
    sc->_value_location = ION_VALUE_NONE;
    sc->_pending_bytes_pos = sc->_pending_bytes_end = 0;

    int c = 0;
    ION_CHECK(skip_white_and_comments(sc, &c));
    // The first character has been consumed, so the start lies one byte back. For "  [" the
    // position is 3 and the start is 2. At the end of data nothing was consumed.
    sc->token_start = ion_scanner_position(sc) - (c == ION_CHAR_EOF ? 0 : 1);
    ION_SUB_TYPE token = IST_ERROR;
    bool match = false;
    switch (c) {
    case ION_CHAR_EOF:
        token = IST_EOF;
        break;
    case '"':
        token = IST_STRING_PLAIN;
        begin_stream_value(sc, token);
        break;
    case '\'': {
        bool long_string = false;
        // The second and third characters decide between a long string and a quoted symbol. If it
        // is a symbol they are back in the stream.
        ION_CHECK(rest_of_triple_quote(sc, &long_string));
        token = long_string ? IST_STRING_LONG : IST_SYMBOL_QUOTED;
        begin_stream_value(sc, token);
        break;
    }
    case '(': token = IST_SEXP; break;
    case ')': token = IST_CLOSE_PAREN; break;
    case '[': token = IST_LIST; break;
    case ']': token = IST_CLOSE_BRACKET; break;
    case '}': token = IST_CLOSE_SINGLE_BRACE; break;
    case ',': token = IST_COMMA; break;
    case ':': token = IST_SINGLE_COLON; break;
    case '{': {
        int c2 = 0;
        ION_CHECK(read_char(sc, &c2));
        if (c2 == '{') {
            // The lob's kind is still open here. ion_scanner_classify_lob has to be called next,
            // because the text that follows is not made of ordinary tokens.
            token = IST_DOUBLE_BRACE;
        } else {
            ION_CHECK(unread_char(sc, c2));
            token = IST_STRUCT;
        }
        break;
    }
    case '+':
        ION_CHECK(scan_inf_or_operator(sc, c, IST_PLUS_INF, &token));
        break;
    case '-': {
        int c2 = 0;
        ION_CHECK(read_char(sc, &c2));
        // A digit right after the minus makes a number, so in "-5" the sign is part of the
        // integer. Otherwise the character goes back first, because the search for "inf" starts
        // with it.
        if (is_digit(c2)) {
            ION_CHECK(scan_number(sc, c2, true, &token));
            break;
        }
        ION_CHECK(unread_char(sc, c2));
        ION_CHECK(scan_inf_or_operator(sc, c, IST_MINUS_INF, &token));
        break;
    }
    case 't':
    case 'f':
        ION_CHECK(match_rest(sc, c == 't' ? "rue" : "alse", &match));
        if (match) {
            token = c == 't' ? IST_BOOL_TRUE : IST_BOOL_FALSE;
        } else {
            // The first letter goes back so that reading the symbol gives its whole text: "total"
            // and not "otal".
            ION_CHECK(unread_char(sc, c));
            token = IST_SYMBOL_PLAIN;
            begin_stream_value(sc, token);
        }
        break;
    case 'n':
        ION_CHECK(scan_n(sc, &token));
        break;
    default:
        if (is_digit(c)) {
            ION_CHECK(scan_number(sc, c, false, &token));
        } else if (is_ident_start(c)) {
            ION_CHECK(unread_char(sc, c));
            token = IST_SYMBOL_PLAIN;
            begin_stream_value(sc, token);
        } else if (is_operator_char(c)) {
            // A slash that gets here starts no comment, since skip_white has already consumed
            // those.
            ION_CHECK(unread_char(sc, c));
            token = IST_SYMBOL_EXTENDED;
            begin_stream_value(sc, token);
        } else {
            return ion_fail(IERR_INVALID_VALUE_START);
        }
        break;
    }
    *p_token = token;
    return IERR_OK;
}

iERR ion_scanner_unread_token(ION_SCANNER *sc, ION_SUB_TYPE token)
{
    // There is room for one token, and IST_NONE marks the place as empty. The location, image
    // length and start are saved with it. How far a value in the stream has been read is not, so
    // the text must not be touched in between.
    if (sc->_unread_sub_type != IST_NONE) return ion_fail(IERR_INVALID_STATE);
    sc->_unread_sub_type = token;
    sc->_unread_value_location = sc->_value_location;
    sc->_unread_image_length = sc->_value_image.length;
    sc->_unread_token_start = sc->token_start;
    return IERR_OK;
}

iERR ion_scanner_classify_lob(ION_SCANNER *sc, ION_SUB_TYPE *p_token)
{
    int c = 0;
    // Comments cannot be allowed here because the slash is a base64 digit.
    ION_CHECK(skip_lob_white(sc, &c));
    if (c == '"') {
        begin_stream_value(sc, IST_CLOB_PLAIN);
        *p_token = IST_CLOB_PLAIN;
        return IERR_OK;
    }
    if (c == '\'') {
        bool long_string = false;
        ION_CHECK(rest_of_triple_quote(sc, &long_string));
        // A single quote can start neither a clob nor base64, so only three of them are accepted.
        if (!long_string) return ion_fail(IERR_INVALID_BASE64);
        begin_stream_value(sc, IST_CLOB_LONG);
        *p_token = IST_CLOB_LONG;
        return IERR_OK;
    }
    if (c == ION_CHAR_EOF) return ion_fail(IERR_UNEXPECTED_EOF);
    if (c == '}') {
        ION_CHECK(read_char(sc, &c));
        if (c == ION_CHAR_EOF) return ion_fail(IERR_UNEXPECTED_EOF);
        if (c != '}') return ion_fail(IERR_INVALID_BASE64);
        begin_stream_value(sc, IST_BLOB);
        // An empty blob is already closed here. The flag is set after begin_stream_value, which
        // clears it.
        sc->value_done = TRUE;
        *p_token = IST_BLOB;
        return IERR_OK;
    }
    if (base64_value(c) < 0) return ion_fail(IERR_INVALID_BASE64);
    // The digit goes back because the first group has to start with it.
    ION_CHECK(unread_char(sc, c));
    begin_stream_value(sc, IST_BLOB);
    *p_token = IST_BLOB;
    return IERR_OK;
}

iERR ion_scanner_check_double_colon(ION_SCANNER *sc, BOOL *p_found)
{
    int c = 0;
    *p_found = FALSE;
    // Called after a possible annotation. When "::" is found it is consumed. Otherwise a single
    // colon or other character goes back, while white space and comments before it stay consumed.
    ION_CHECK(skip_white_and_comments(sc, &c));
    if (c == ':') {
        int c2 = 0;
        ION_CHECK(read_char(sc, &c2));
        if (c2 == ':') {
            *p_found = TRUE;
            return IERR_OK;
        }
        ION_CHECK(unread_char(sc, c2));
    }
    return unread_char(sc, c);
}

// ---------------------------------------------------------------- values in the stream

iERR ion_scanner_read_piece(ION_SCANNER *sc, BYTE *buf, SIZE buf_max, SIZE *p_length, BOOL *p_done)
{
    // May be called again and again until p_done is set. When the last byte exactly fills buf the
    // end is usually not seen yet: "abc" with room for 3 gives three bytes, and the next call
    // gives zero bytes and the end.
    SIZE n = 0;
    // Bytes left over from a split escape, line end or base64 group come before anything new, even
    // when the stream part is already finished.
    while (n < buf_max && sc->_pending_bytes_pos < sc->_pending_bytes_end)
        buf[n++] = sc->_pending_bytes[sc->_pending_bytes_pos++];
    if (sc->_pending_bytes_pos >= sc->_pending_bytes_end) sc->_pending_bytes_pos = sc->_pending_bytes_end = 0;
    if (n < buf_max && !sc->value_done) {
        switch (sc->value_kind) {
        case IST_SYMBOL_PLAIN:
        case IST_SYMBOL_EXTENDED: {
            const bool plain = sc->value_kind == IST_SYMBOL_PLAIN;
            while (n < buf_max) {
                int c = 0;
                ION_CHECK(read_char(sc, &c));
                if (plain ? is_ident_char(c) : is_operator_char(c)) {
                    buf[n++] = (BYTE)c;
                } else if (!plain && is_line_end(c)) {
                    continue;
                } else {
                    // An unquoted symbol has no closing mark. Its end is known only from the first
                    // character that does not belong, which may open the next token.
                    ION_CHECK(unread_char(sc, c));
                    sc->value_done = TRUE;
                    break;
                }
            }
            break;
        }
        case IST_SYMBOL_QUOTED:
            ION_CHECK(read_quoted(sc, '\'', false, buf, buf_max, &n));
            break;
        case IST_STRING_PLAIN:
            ION_CHECK(read_quoted(sc, '"', false, buf, buf_max, &n));
            break;
        case IST_CLOB_PLAIN:
            ION_CHECK(read_quoted(sc, '"', true, buf, buf_max, &n));
            break;
        case IST_STRING_LONG:
        case IST_CLOB_LONG:
            ION_CHECK(read_long(sc, sc->value_kind == IST_CLOB_LONG, buf, buf_max, &n));
            break;
        case IST_BLOB:
            ION_CHECK(read_blob(sc, buf, buf_max, &n));
            break;
        default:
            // Reached when the kind set by the scanner is not one whose text is read from the
            // stream.
            return ion_fail(IERR_INVALID_TOKEN_KIND);
        }
    }
    *p_length = n;
    *p_done = sc->value_done && sc->_pending_bytes_pos >= sc->_pending_bytes_end;
    return IERR_OK;
}

iERR ion_scanner_read_all(ION_SCANNER *sc, BYTE *buf, SIZE buf_max, SIZE *p_length)
{
    SIZE len = 0;
    BOOL done = FALSE;
    while (!done && len < buf_max) {
        SIZE got = 0;
        ION_CHECK(ion_scanner_read_piece(sc, buf + len, buf_max - len, &got, &done));
        len += got;
    }
    *p_length = len;
    // Four bytes of room and the text "abcd" leave the end unseen. One more read tells a value
    // that just fits from one that is too long. On failure that extra byte is consumed, so the
    // value cannot be read on from there.
    if (!done) {
        // full: the value may still end right here
        BYTE extra = 0;
        SIZE got = 0;
        ION_CHECK(ion_scanner_read_piece(sc, &extra, 1, &got, &done));
        if (got || !done) return ion_fail(IERR_TOKEN_TOO_LONG);
    }
    return IERR_OK;
}

iERR ion_scanner_read_to_image(ION_SCANNER *sc)
{
    SIZE len = 0;
    // One byte is left for the ending zero. Afterwards the value counts as being in the image, so
    // a later skip finds nothing to do.
    ION_CHECK(ion_scanner_read_all(sc, sc->value_buffer, sc->value_buffer_size - 1, &len));
    sc->_value_image.value = sc->value_buffer;
    sc->_value_image.length = len;
    image_finish(sc);
    return IERR_OK;
}

iERR ion_scanner_skip_value(ION_SCANNER *sc)
{
    // Pending bytes are dropped before the early return, because a value can be finished in the
    // stream and still have some waiting.
    sc->_pending_bytes_pos = sc->_pending_bytes_end = 0;
    if (sc->_value_location != ION_VALUE_IN_STREAM || sc->value_done) return IERR_OK;
    if (sc->value_kind == IST_STRING_PLAIN) return skip_quoted(sc, '"');
    if (sc->value_kind == IST_SYMBOL_QUOTED) return skip_quoted(sc, '\'');
    // After padding only the closing braces may follow, a rule skip_blob does not apply, so that
    // case goes through the ordinary read below. Clobs, long strings and unquoted symbols do too,
    // since finding their end takes more than one closing quote.
    if (sc->value_kind == IST_BLOB && !sc->b64_padded) return skip_blob(sc);
    BYTE scratch[512];
    BOOL done = FALSE;
    while (!done) {
        SIZE got = 0;
        ION_CHECK(ion_scanner_read_piece(sc, scratch, (SIZE)sizeof scratch, &got, &done));
    }
    return IERR_OK;
}

iERR ion_scanner_skip_to_close(ION_SCANNER *sc, int64_t closers)
{
    // Closers is the number of closing tokens still to pass. With 2 and the text "(a)], x: 2}" it
    // goes to 3, 2, 1 and 0, and the scanner stops just after the brace. Only depth is counted,
    // not the kind of bracket. Zero or less reads nothing.
    while (closers > 0) {
        ION_SUB_TYPE token = IST_NONE;
        ION_CHECK(ion_scanner_next_token(sc, &token));
        switch (token) {
        case IST_EOF:
            return ion_fail(IERR_UNEXPECTED_EOF);
        case IST_SEXP:
        case IST_LIST:
        case IST_STRUCT:
            closers++;
            break;
        case IST_CLOSE_PAREN:
        case IST_CLOSE_BRACKET:
        case IST_CLOSE_SINGLE_BRACE:
            closers--;
            break;
        case IST_DOUBLE_BRACE:
            // The contents must be passed as a lob, or its quotes and closing braces would be read
            // as tokens and upset the count.
            ION_CHECK(ion_scanner_classify_lob(sc, &token));
            ION_CHECK(ion_scanner_skip_value(sc));
            break;
        default:
            // Passes over the text of strings and symbols, so that a bracket inside quotes is not
            // counted.
            if (sc->_value_location == ION_VALUE_IN_STREAM) ION_CHECK(ion_scanner_skip_value(sc));
            break;
        }
    }
    return IERR_OK;
}
