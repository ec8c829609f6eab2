// Reader record, the binary reader's state and the table of operations each
// reader kind provides.
#ifndef ION_READER_IMPL_H
#define ION_READER_IMPL_H

#include "decContext.h"
#include "ion_collection_impl.h"
#include "ion_reader.h"
#include "ion_stream_impl.h"
#include "ion_symbol_table_impl.h"

// Binary reader states.
#define ION_BINARY_STATE_BROKEN      0   // a local symbol table failed to load
#define ION_BINARY_STATE_BETWEEN     1   // ready for next
#define ION_BINARY_STATE_HEADER      2   // reading a value's header
#define ION_BINARY_STATE_ON_VALUE    3   // on a value whose contents are unread

// Parent type at the top level.
#define ION_BINARY_TOP_LEVEL 16

// Container end when there is none.
#define ION_NO_END INT64_MAX

// One container stepped into.
typedef struct _ion_binary_frame {
    POSITION next_position;   // just after the container
    int32_t parent_tid;       // the enclosing container's binary type
    BOOL in_struct;
    POSITION container_end;   // the enclosing container's end
} ION_BINARY_FRAME;

typedef struct _ion_binary_reader {
    int32_t state;
    BOOL in_struct;
    int32_t parent_tid;
    POSITION container_end;
    POSITION annotation_start;   // -1 when the value has no wrapper
    POSITION value_start;        // the value's type descriptor
    POSITION content_start;      // after the descriptor and its length field
    ION_TYPE value_type;
    SID value_field_id;          // -1 outside structs
    int32_t value_tid;           // descriptor byte
    int64_t value_len;           // content bytes not yet read
    int64_t content_len;         // content bytes in all
    ION_COLLECTION annotation_sids;   // SID
    ION_COLLECTION parent_stack;      // ION_BINARY_FRAME
    iERR broken_error;           // returned by next while broken
    BOOL pieces_done;            // a string or lob was read to its end in pieces
} ION_BINARY_READER;

// Operations of one reader kind. A null entry answers 5 (not supported); close only
// releases the kind's own state (the reader layer frees the table owner).
typedef struct _ion_reader_variant {
    iERR (*initialize)(ION_READER *reader);
    iERR (*reset)(ION_READER *reader, POSITION data_end);
    iERR (*close)(ION_READER *reader);

    iERR (*next)(ION_READER *reader, ION_TYPE *p_type);
    iERR (*step_in)(ION_READER *reader);
    iERR (*step_out)(ION_READER *reader);
    iERR (*get_depth)(ION_READER *reader, SIZE *p_depth);
    iERR (*get_type)(ION_READER *reader, ION_TYPE *p_type);
    iERR (*is_null)(ION_READER *reader, BOOL *p_is_null);
    iERR (*get_field_name)(ION_READER *reader, ION_STRING *p_str);
    iERR (*get_field_sid)(ION_READER *reader, SID *p_sid);
    iERR (*has_any_annotations)(ION_READER *reader, BOOL *p_has);
    iERR (*has_annotation)(ION_READER *reader, ION_STRING *text, BOOL *p_found);
    iERR (*get_annotation_count)(ION_READER *reader, SIZE *p_count);
    iERR (*get_annotation)(ION_READER *reader, SIZE idx, ION_STRING *p_str);
    iERR (*get_annotations)(ION_READER *reader, ION_STRING *p_strs, SIZE max_count, SIZE *p_count);
    iERR (*get_annotation_sids)(ION_READER *reader, SID *p_sids, SIZE max_count, SIZE *p_count);
    iERR (*get_field_token)(ION_READER *reader, ION_STRING *p_text, SID *p_sid);
    iERR (*get_annotation_token)(ION_READER *reader, SIZE idx, ION_STRING *p_text, SID *p_sid);
    iERR (*get_value_offset)(ION_READER *reader, POSITION *p_offset);
    iERR (*get_value_length)(ION_READER *reader, SIZE *p_length);
    iERR (*get_position)(ION_READER *reader, int64_t *p_bytes, int32_t *p_line, int32_t *p_offset);

    iERR (*read_null)(ION_READER *reader, ION_TYPE *p_value);
    iERR (*read_bool)(ION_READER *reader, BOOL *p_value);
    iERR (*read_int32)(ION_READER *reader, int32_t *p_value);
    iERR (*read_int64)(ION_READER *reader, int64_t *p_value);
    iERR (*read_ion_int)(ION_READER *reader, ION_INT *p_value);
    iERR (*read_double)(ION_READER *reader, double *p_value);
    iERR (*read_decimal)(ION_READER *reader, decQuad *p_value);
    iERR (*read_timestamp)(ION_READER *reader, ION_TIMESTAMP *p_value);
    iERR (*read_symbol_sid)(ION_READER *reader, SID *p_value);
    iERR (*read_symbol_token)(ION_READER *reader, ION_STRING *p_text, SID *p_sid);
    iERR (*get_string_length)(ION_READER *reader, SIZE *p_length);
    iERR (*read_string)(ION_READER *reader, ION_STRING *p_value);
    iERR (*read_partial_string)(ION_READER *reader, BYTE *p_buf, SIZE buf_max, SIZE *p_length);
    iERR (*get_lob_size)(ION_READER *reader, SIZE *p_length);
    iERR (*read_lob_bytes)(ION_READER *reader, BYTE *p_buf, SIZE buf_max, SIZE *p_length);
    iERR (*read_partial_lob_bytes)(ION_READER *reader, BYTE *p_buf, SIZE buf_max, SIZE *p_length);
    iERR (*load_int_value)(ION_READER *reader);
} ION_READER_VARIANT;

struct _ion_reader {
    int32_t type;                     // ion_type_*_reader
    ION_READER_OPTIONS options;       // completed with defaults
    BOOL buffer_flag;                 // opened over a caller's memory buffer
    ION_STREAM *stream;
    BOOL stream_owned;
    BOOL _eof;
    SIZE depth;
    ION_CATALOG *_catalog;
    decContext deccontext;
    ION_SYMBOL_TABLE *current_symtab;
    hOWNER table_owner;               // the local table built last (freed when replaced)
    hOWNER value_owner;               // texts handed out; made on first use
    int32_t utf8_pending;             // continuation bytes still due across partial reads

    // current-value area (cleared by seek and reset)
    BOOL int_is_int64;
    int64_t int_value;
    ION_INT *big_int;                 // in the reader's memory, made on first use

    struct {
        ION_BINARY_READER binary;
        void *text;                   // the text reader's state, in the reader's memory
    } typed_reader;
};

ION_BEGIN_DECLS

// The binary kind's operations.
extern const ION_READER_VARIANT ion_reader_binary_variant;
// The text kind's operations (entries missing until the text reader exists).
const ION_READER_VARIANT *ion_reader_text_variant(void);

// Allocation in the value owner (created on demand); null when memory runs out.
void *ion_reader_alloc_value(ION_READER *reader, SIZE size);
// Text handed out for an empty string: a valid pointer, never written.
extern const BYTE ion_reader_empty_text[1];
// A copy of len bytes in the value owner; an empty text takes no memory.
iERR ion_reader_copy_to_value_owner(ION_READER *reader, const BYTE *bytes, SIZE len, ION_STRING *p_out);
// Frees the table owner; a current table that lived there becomes the system table.
void ion_reader_free_table_owner(ION_READER *reader);
// Frees the table owner and hands out a fresh one.
iERR ion_reader_new_table_owner(ION_READER *reader, hOWNER *p_owner);
// Makes table the current symbol table, freeing the previous table owner when
// table lives in a new one.
void ion_reader_install_table(ION_READER *reader, ION_SYMBOL_TABLE *table, hOWNER table_owner);

// Binary reader pieces used by the reader layer and the loader.
iERR ion_reader_binary_open(ION_READER *reader);
iERR ion_reader_binary_reset(ION_READER *reader, POSITION data_end);
iERR ion_reader_binary_next(ION_READER *reader, ION_TYPE *p_type);
iERR ion_reader_binary_step_in(ION_READER *reader);
iERR ion_reader_binary_step_out(ION_READER *reader);
// Checks UTF-8 bytes, carrying a cut-off sequence in *p_pending.
iERR ion_reader_binary_validate_utf8(const BYTE *bytes, SIZE len, int32_t *p_pending);

ION_END_DECLS

#endif
