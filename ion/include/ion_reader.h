/* Ion readers: one object that reads Ion 1.0 binary or text data value by value.
   Binary data (starting E0 01 00 EA) is read by the binary reader, anything else
   by the text reader. Every call returns an error code (ion_errors.h); values come
   back through out arguments. */
#ifndef ION_READER_H
#define ION_READER_H

#include "ion_types.h"
#include "ion_errors.h"
#include "ion_string.h"
#include "ion_stream.h"
#include "decQuad.h"

/* Reader options. A field left at 0 takes the default given beside it. */
typedef struct _ion_reader_options {
    int32_t return_system_values;        /* 0; text: return local symbol tables as values */
    int32_t return_shared_symbol_tables; /* 0; text: when not 1, shared tables go to the catalog */
    int32_t new_line_char;               /* 10; kept */
    int32_t max_container_depth;         /* 10; must be above 1; kept */
    int32_t max_annotation_count;        /* 10; must be above 0; text: annotations per value */
    int32_t max_annotation_buffered;     /* 16384; text: bytes of annotation text per value */
    int32_t symbol_threshold;            /* 16384, at least 32; text: buffer for one value's text */
    int32_t user_value_threshold;        /* 16384; kept */
    int32_t chunk_threshold;             /* 16384, at least 32; kept */
    int32_t allocation_page_size;        /* 32768, at least 32 and at least chunk_threshold; kept */
    int32_t skip_character_validation;   /* 0; binary: when 0, string bytes are checked as UTF-8 */
    ION_CATALOG *pcatalog;               /* none: the reader makes its own catalog */
} ION_READER_OPTIONS;

/* Reader kinds. */
#define ion_type_unknown_reader 4   /* being opened */
#define ion_type_text_reader    5
#define ion_type_binary_reader  6

ION_BEGIN_DECLS

/* ---- opening and closing */

/* A reader over a caller's bytes (not copied; they must outlive the reader).
   Fewer than four bytes, or bytes without the version marker, give a text reader. */
ION_API iERR ion_reader_open_bytes(ION_READER **p_reader, BYTE *buffer, SIZE buffer_length,
                                   ION_READER_OPTIONS *p_options);
/* A reader that pulls its bytes through a handler stream it owns. */
ION_API iERR ion_reader_open_stream(ION_READER **p_reader, void *handler_state,
                                    ION_STREAM_HANDLER fn_input_handler,
                                    ION_READER_OPTIONS *p_options);
/* A reader over the caller's stream, which the reader does not close. */
ION_API iERR ion_reader_open(ION_READER **p_reader, ION_STREAM *stream,
                             ION_READER_OPTIONS *p_options);
ION_API iERR ion_reader_close(ION_READER *reader);

/* Puts the reader on a new handler stream at the top level (closing the old stream
   only when the reader owns it); the new data must be of the same kind (else 5). */
ION_API iERR ion_reader_reset_stream_handler(ION_READER *reader, void *handler_state,
                                             ION_STREAM_HANDLER fn_input_handler);
/* The same without the kind check; data_end limits the data (negative: no limit). */
ION_API iERR ion_reader_reset_stream(ION_READER *reader, void *handler_state,
                                     ION_STREAM_HANDLER fn_input_handler, POSITION data_end);
/* Restarts at the top level at offset; the data ends after length bytes (negative: no end). */
ION_API iERR ion_reader_seek(ION_READER *reader, POSITION offset, POSITION length);

/* ---- walking */

/* The next value of the current container; tid_EOF at its end. At the top level the
   texts handed out for the previous value become invalid. */
ION_API iERR ion_reader_next(ION_READER *reader, ION_TYPE *p_value_type);
ION_API iERR ion_reader_step_in(ION_READER *reader);
ION_API iERR ion_reader_step_out(ION_READER *reader);
ION_API iERR ion_reader_get_depth(ION_READER *reader, SIZE *p_depth);

ION_API iERR ion_reader_get_type(ION_READER *reader, ION_TYPE *p_value_type);
ION_API iERR ion_reader_is_null(ION_READER *reader, BOOL *p_is_null);
/* Empty record outside a struct. */
ION_API iERR ion_reader_get_field_name(ION_READER *reader, ION_STRING *p_str);
/* -1 outside a struct (binary). */
ION_API iERR ion_reader_get_field_sid(ION_READER *reader, SID *p_sid);

ION_API iERR ion_reader_has_any_annotations(ION_READER *reader, BOOL *p_has_annotations);
ION_API iERR ion_reader_has_annotation(ION_READER *reader, ION_STRING *annotation,
                                       BOOL *p_annotation_found);
ION_API iERR ion_reader_get_annotation_count(ION_READER *reader, SIZE *p_count);
ION_API iERR ion_reader_get_annotation(ION_READER *reader, SIZE idx, ION_STRING *p_str);
/* 9 when max_count is below the number of annotations. */
ION_API iERR ion_reader_get_annotations(ION_READER *reader, ION_STRING *p_strs, SIZE max_count,
                                        SIZE *p_count);
ION_API iERR ion_reader_get_annotation_sids(ION_READER *reader, SID *p_sids, SIZE max_count,
                                            SIZE *p_count);

/* Symbols as tokens. A symbol has a text, or only an id: $0, or an id that the tables in
   force give no text. *p_text is the text, with no bytes (value null) for a symbol without
   text; *p_sid the id in the current table, 0 for a text the table does not hold. The
   texts above hand out an id without text as "$" and its digits, the same as a real text
   of that form; these keep the two apart. Outside a struct the field token has no text and
   the id -1. */
ION_API iERR ion_reader_get_field_token(ION_READER *reader, ION_STRING *p_text, SID *p_sid);
ION_API iERR ion_reader_get_annotation_token(ION_READER *reader, SIZE idx, ION_STRING *p_text,
                                             SID *p_sid);

/* Where the value starts (at its annotation wrapper when annotated); -1 at the end. */
ION_API iERR ion_reader_get_value_offset(ION_READER *reader, POSITION *p_offset);
/* The value's encoded length with descriptor, length field and wrapper; -1 at the end. */
ION_API iERR ion_reader_get_value_length(ION_READER *reader, SIZE *p_length);
/* Byte position, and the text reader's line and column (-1 for binary). A missing
   reader gives -1 in all three and succeeds. */
ION_API iERR ion_reader_get_position(ION_READER *reader, int64_t *p_bytes, int32_t *p_line,
                                     int32_t *p_offset);

/* ---- scalars (each read consumes the value) */

ION_API iERR ion_reader_read_null(ION_READER *reader, ION_TYPE *p_value);
ION_API iERR ion_reader_read_bool(ION_READER *reader, BOOL *p_value);
/* 36 when the value does not fit 32 bits. */
ION_API iERR ion_reader_read_int(ION_READER *reader, int *p_value);
ION_API iERR ion_reader_read_int32(ION_READER *reader, int32_t *p_value);
/* The 64-bit read; ion_reader_checked_call is the same function. 36 beyond 64 bits. */
ION_API iERR ion_reader_read_int64(ION_READER *reader, int64_t *p_value);
ION_API iERR ion_reader_checked_call(ION_READER *reader, int64_t *p_value);
ION_API iERR ion_reader_read_ion_int(ION_READER *reader, ION_INT *p_value);
ION_API iERR ion_reader_read_double(ION_READER *reader, double *p_value);
ION_API iERR ion_reader_read_decimal(ION_READER *reader, decQuad *p_value);
/* The record is filled only on success. */
ION_API iERR ion_reader_read_timestamp(ION_READER *reader, ION_TIMESTAMP *p_value);
ION_API iERR ion_reader_read_symbol_sid(ION_READER *reader, SID *p_value);
/* The symbol value as a token (see ion_reader_get_field_token); 8 for a null symbol. */
ION_API iERR ion_reader_read_symbol_token(ION_READER *reader, ION_STRING *p_text, SID *p_sid);

ION_API iERR ion_reader_get_string_length(ION_READER *reader, SIZE *p_length);
/* Text of a string or symbol, in memory the reader owns (valid until the next
   top-level next); whatever buffer *p_value held is neither written nor freed. */
ION_API iERR ion_reader_read_string(ION_READER *reader, ION_STRING *p_value);
ION_API iERR ion_reader_read_partial_string(ION_READER *reader, BYTE *p_buf, SIZE buf_max,
                                            SIZE *p_length);
ION_API iERR ion_reader_get_lob_size(ION_READER *reader, SIZE *p_length);
/* The whole blob or clob; 9 when it does not fit. */
ION_API iERR ion_reader_read_lob_bytes(ION_READER *reader, BYTE *p_buf, SIZE buf_max,
                                       SIZE *p_length);
ION_API iERR ion_reader_read_partial_lob_bytes(ION_READER *reader, BYTE *p_buf, SIZE buf_max,
                                               SIZE *p_length);

/* Reads the current integer into the reader's value area, for copying: as 64 bits
   when it fits, else as an ION_INT. ion_reader_get_loaded_int hands it out. */
ION_API iERR ion_reader_load_int_value(ION_READER *reader);
/* After ion_reader_load_int_value: *p_is_int64 tells which of *p_int64 and *p_iint
   (owned by the reader) holds the value. Any out pointer may be null. */
ION_API iERR ion_reader_get_loaded_int(ION_READER *reader, BOOL *p_is_int64, int64_t *p_int64,
                                       ION_INT **p_iint);

/* ---- symbol tables and catalog */

ION_API iERR ion_reader_get_symbol_table(ION_READER *reader, ION_SYMBOL_TABLE **p_table);
/* A table that is not the system table and not in the reader's memory is cloned into it;
   the copy is freed when the reader takes another table. */
ION_API iERR ion_reader_set_symbol_table(ION_READER *reader, ION_SYMBOL_TABLE *table);
/* Makes a locked table the reader's current table without copying it (5 for an unlocked
   one): any number of readers on any threads may share it. The caller keeps it alive
   until the reader is closed, reset onto new data or given another table. */
ION_API iERR ion_reader_borrow_symbol_table(ION_READER *reader, ION_SYMBOL_TABLE *table);
ION_API iERR ion_reader_get_catalog(ION_READER *reader, ION_CATALOG **p_catalog);

ION_END_DECLS

#endif
