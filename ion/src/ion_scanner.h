// The Ion text scanner: tokens of Ion text read from an ION_STREAM, with one token
// and a few bytes of push-back, line and column tracking, and values that stay in
// the stream (strings, symbols, lobs) read whole, in pieces or skipped.
#ifndef ION_SCANNER_H
#define ION_SCANNER_H

#include "ion_stream_impl.h"
#include "ion_string.h"
#include "ion_types.h"

// Token kinds.
typedef enum {
    IST_ERROR,
    IST_EOF,
    IST_NONE,
    IST_SINGLE_COLON,
    IST_CLOSE_SINGLE_BRACE,
    IST_DOUBLE_BRACE,
    IST_CLOSE_PAREN,
    IST_CLOSE_BRACKET,
    IST_COMMA,
    IST_NULL_NULL,
    IST_NULL_BOOL,
    IST_NULL_INT,
    IST_NULL_FLOAT,
    IST_NULL_DECIMAL,
    IST_NULL_TIMESTAMP,
    IST_NULL_SYMBOL,
    IST_NULL_STRING,
    IST_NULL_CLOB,
    IST_NULL_BLOB,
    IST_NULL_SEXP,
    IST_NULL_LIST,
    IST_NULL_STRUCT,
    IST_BOOL_TRUE,
    IST_BOOL_FALSE,
    IST_INT_NEG_DECIMAL,
    IST_INT_NEG_HEX,
    IST_INT_POS_DECIMAL,
    IST_INT_POS_HEX,
    IST_FLOAT_64,
    IST_FLOAT_32,
    IST_DECIMAL,
    IST_DECIMAL_D,
    IST_TIMESTAMP_YEAR,
    IST_TIMESTAMP_MONTH,
    IST_TIMESTAMP_DAY,
    IST_TIMESTAMP_TIME,
    IST_TIMESTAMP_WITH_SECS,
    IST_TIMESTAMP_WITH_FRAC_SECS,
    IST_SYMBOL_PLAIN,
    IST_SYMBOL_QUOTED,
    IST_SYMBOL_EXTENDED,
    IST_PLUS_INF,
    IST_MINUS_INF,
    IST_NAN,
    IST_STRING_PLAIN,
    IST_STRING_LONG,
    IST_CLOB_PLAIN,
    IST_CLOB_LONG,
    IST_BLOB,
    IST_SEXP,
    IST_LIST,
    IST_STRUCT,
    IST_DATAGRAM,
    IST_KIND_COUNT
} ION_SUB_TYPE;

// What a token leaves behind for the reader.
#define IST_STATE_NOT_VALUE   (-2)
#define IST_STATE_EOF         (-1)
#define IST_STATE_NONE        0
#define IST_STATE_COLON       1
#define IST_STATE_IN_STREAM   3   // a value whose text is still in the stream
#define IST_STATE_CONTAINER   4
#define IST_STATE_LOB_START   5
#define IST_STATE_COMPLETE    6   // a complete value, or a closing token

// Token flags: where the token may directly follow a value, and what it is.
#define IST_FLAG_AFTER_TOP    0x01
#define IST_FLAG_AFTER_SEXP   0x02
#define IST_FLAG_AFTER_LIST   0x04
#define IST_FLAG_AFTER_STRUCT 0x08
#define IST_FLAG_NULL         0x10
#define IST_FLAG_NUMBER       0x20
#define IST_FLAG_CLOSE        0x40
#define IST_FLAG_OPEN         0x100

typedef struct _ion_token_kind {
    ION_TYPE type;
    int32_t state;
    int32_t flags;
    const char *name;
} ION_TOKEN_KIND;

extern const ION_TOKEN_KIND ion_token_kinds[IST_KIND_COUNT];

static inline const ION_TOKEN_KIND *ion_token_kind(ION_SUB_TYPE t) { return &ion_token_kinds[t]; }

// Where the current token's value is.
#define ION_VALUE_NONE      0
#define ION_VALUE_IN_IMAGE  1
#define ION_VALUE_IN_STREAM 2

// Characters beyond bytes: end of data and the three line ends.
#define ION_CHAR_EOF       (-1)
#define ION_CHAR_NL_LF     0x100   // line feed
#define ION_CHAR_NL_CR     0x101   // carriage return alone
#define ION_CHAR_NL_CRLF   0x102   // carriage return and line feed

#define ION_SCANNER_PUSHBACK_MAX 32

typedef struct _ion_scanner {
    ION_STREAM *stream;
    ION_STRING _value_image;       // the token's text, NUL-terminated, in the value buffer
    BYTE *value_buffer;
    SIZE value_buffer_size;
    int32_t _value_location;       // ION_VALUE_*
    POSITION token_start;          // stream position of the token's first byte

    BYTE _pending_bytes[8];        // decoded bytes not yet handed out
    int32_t _pending_bytes_pos;
    int32_t _pending_bytes_end;

    ION_SUB_TYPE _unread_sub_type; // token pushed back, or IST_NONE
    int32_t _unread_value_location;
    SIZE _unread_image_length;
    POSITION _unread_token_start;

    int32_t line;                  // from 1
    int32_t offset;                // bytes read on the line
    int32_t prev_line_offset;

    int16_t pushback[ION_SCANNER_PUSHBACK_MAX];   // bytes given back, last first (-1: end)
    int32_t pushback_count;
    POSITION data_end;             // INT64_MAX when the data has no set end

    // the value of the current token that is still in the stream
    ION_SUB_TYPE value_kind;
    BOOL value_done;
    BOOL b64_padded;               // blob: a padded group was read, "}}" must follow
} ION_SCANNER;

ION_BEGIN_DECLS

// Sets the scanner up over the stream and value buffer (size at least 2).
void ion_scanner_open(ION_SCANNER *sc, ION_STREAM *stream, BYTE *value_buffer, SIZE value_buffer_size);
// Forgets pushed-back bytes and tokens and the current value; line 1. data_end < 0: no end.
void ion_scanner_reset(ION_SCANNER *sc, ION_STREAM *stream, POSITION data_end);

// The next token (a pushed-back token first).
iERR ion_scanner_next_token(ION_SCANNER *sc, ION_SUB_TYPE *p_token);
// Gives back the token just read, with its value location and text length.
iERR ion_scanner_unread_token(ION_SCANNER *sc, ION_SUB_TYPE token);
// After "{{": the lob kind (clob or blob), its contents left in the stream.
iERR ion_scanner_classify_lob(ION_SCANNER *sc, ION_SUB_TYPE *p_token);
// Skips white space and comments; when "::" follows it is consumed and *p_found set.
iERR ion_scanner_check_double_colon(ION_SCANNER *sc, BOOL *p_found);

// Reads the next piece of the value still in the stream into buf; *p_done when the
// value is complete and nothing is left to hand out.
iERR ion_scanner_read_piece(ION_SCANNER *sc, BYTE *buf, SIZE buf_max, SIZE *p_length, BOOL *p_done);
// Reads the rest of the value into buf; 18 when more than buf_max bytes remain (the
// bytes that fit are then read).
iERR ion_scanner_read_all(ION_SCANNER *sc, BYTE *buf, SIZE buf_max, SIZE *p_length);
// Reads the whole value into the value buffer (NUL-terminated); 18 when it does not fit.
iERR ion_scanner_read_to_image(ION_SCANNER *sc);
// Skips what is left of the value still in the stream.
iERR ion_scanner_skip_value(ION_SCANNER *sc);
// Skips tokens until `closers` more closing tokens than opening ones were read.
iERR ion_scanner_skip_to_close(ION_SCANNER *sc, int64_t closers);

// Position of the next byte to be read, and the line and offset there.
POSITION ion_scanner_position(const ION_SCANNER *sc);

ION_END_DECLS

#endif
