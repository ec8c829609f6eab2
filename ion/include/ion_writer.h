/* The Ion writer: one front end that writes Ion text or Ion 1.0 binary into an ION_STREAM. */
#ifndef ION_WRITER_H
#define ION_WRITER_H

#include "ion_types.h"
#include "ion_errors.h"
#include "ion_string.h"
#include "ion_stream.h"
#include "decQuad.h"

/* Writer options, copied at open. Fields left at 0 take the default in brackets. */
typedef struct _ion_writer_options {
    int32_t output_as_binary;         /* nonzero: Ion 1.0 binary; zero: Ion text */
    int32_t escape_all_non_ascii;     /* text: also escape every byte above 126 */
    int32_t pretty_print;             /* text: one value per line, indented */
    int32_t indent_with_tabs;         /* no effect */
    int32_t indent_size;              /* no effect [2] */
    int32_t small_containers_in_line; /* no effect */
    int32_t suppress_system_values;   /* no effect */
    int32_t flush_every_value;        /* text: flush after each value; binary: emit after each
                                         top-level container */
    int32_t max_container_depth;      /* no effect [10] */
    int32_t max_annotation_count;     /* no effect [10] */
    int32_t temp_buffer_size;         /* no effect [1024] */
    int32_t allocation_page_size;     /* [32768] */
    ION_CATALOG *pcatalog;            /* resolves the import of a shared table set later */
    ION_SYMBOL_TABLE *encoding_psymbol_table; /* shared table the first local table imports */
} ION_WRITER_OPTIONS;

ION_BEGIN_DECLS

/* ---- opening and closing */

/* A writer over a caller's buffer; writing past its end gives 47. */
ION_API iERR ion_writer_open_buffer(ION_WRITER **p_writer, BYTE *buffer, SIZE buf_length,
                                   ION_WRITER_OPTIONS *p_options);
/* A writer over a handler stream the writer owns. */
ION_API iERR ion_writer_open_stream(ION_WRITER **p_writer, ION_STREAM_HANDLER fn_output_handler,
                                   void *handler_state, ION_WRITER_OPTIONS *p_options);
/* A writer over the caller's stream; the caller keeps and closes it. */
ION_API iERR ion_writer_open(ION_WRITER **p_writer, ION_STREAM *stream,
                            ION_WRITER_OPTIONS *p_options);
/* Binary: emits everything pending as one section. *p_bytes_flushed (optional) gets how far
   the output advanced (text: the output position). */
ION_API iERR ion_writer_finish(ION_WRITER *writer, POSITION *p_bytes_flushed);
/* Hands every byte the writer has put out so far to its stream (to the handler of a stream
   over one); the writer stays open. After ion_writer_finish, the next value of a binary
   writer begins a new section with its own version marker. */
ION_API iERR ion_writer_flush(ION_WRITER *writer);
/* Emits what is pending, closes an owned stream and frees the writer whatever the result. */
ION_API iERR ion_writer_close(ION_WRITER *writer);

/* ---- catalog and symbols */

ION_API iERR ion_writer_set_catalog(ION_WRITER *writer, ION_CATALOG *catalog);
ION_API iERR ion_writer_get_catalog(ION_WRITER *writer, ION_CATALOG **p_catalog);
/* The current table; the system table when the writer has none. */
ION_API iERR ion_writer_get_symbol_table(ION_WRITER *writer, ION_SYMBOL_TABLE **p_table);
/* A local table is used as it is; a shared table is wrapped in a new local table that imports
   it; 28 for any other kind. */
ION_API iERR ion_writer_set_symbol_table(ION_WRITER *writer, ION_SYMBOL_TABLE *table);
/* Forgets the current table without freeing or emitting it (table, owned and changed flags
   become none, 0 and 0). */
ION_API iERR ion_writer_detach_symbol_table(ION_WRITER *writer);
/* Interns the text and returns its id; 29 when the caller set a locked table without it. */
ION_API iERR ion_writer_add_symbol(ION_WRITER *writer, ION_STRING *symbol, SID *p_sid);

/* ---- field names */

/* Keeps a reference to the caller's text until the value is written. */
ION_API iERR ion_writer_write_field_name(ION_WRITER *writer, ION_STRING *name);
ION_API iERR ion_writer_write_field_sid(ION_WRITER *writer, SID sid);
ION_API iERR ion_writer_clear_field_name(ION_WRITER *writer);
ION_API iERR ion_writer_get_field_name(ION_WRITER *writer, ION_STRING *p_name);
ION_API iERR ion_writer_get_field_sid(ION_WRITER *writer, SID *p_sid);

/* ---- annotations of the next value */

ION_API iERR ion_writer_set_max_annotation_count(ION_WRITER *writer, SIZE annotation_limit);
ION_API iERR ion_writer_add_annotation(ION_WRITER *writer, ION_STRING *annotation);
ION_API iERR ion_writer_add_annotation_sid(ION_WRITER *writer, SID sid);
ION_API iERR ion_writer_add_annotations(ION_WRITER *writer, ION_STRING **annotations, SIZE count);
ION_API iERR ion_writer_add_annotation_sids(ION_WRITER *writer, SID *sids, SIZE count);
ION_API iERR ion_writer_clear_annotations(ION_WRITER *writer);
ION_API iERR ion_writer_get_annotation_count(ION_WRITER *writer, SIZE *p_count);
ION_API iERR ion_writer_get_annotation(ION_WRITER *writer, SIZE idx, ION_STRING *p_annotation);
ION_API iERR ion_writer_get_annotation_sid(ION_WRITER *writer, SIZE idx, SID *p_sid);

/* ---- values */

ION_API iERR ion_writer_write_null(ION_WRITER *writer);
ION_API iERR ion_writer_write_typed_null(ION_WRITER *writer, ION_TYPE type);
ION_API iERR ion_writer_write_bool(ION_WRITER *writer, BOOL value);
ION_API iERR ion_writer_write_int(ION_WRITER *writer, int32_t value);
ION_API iERR ion_writer_write_int64(ION_WRITER *writer, int64_t value);
/* An integer of any size; a null ION_INT writes an int null. */
ION_API iERR ion_writer_write_ion_int(ION_WRITER *writer, ION_INT *value);
ION_API iERR ion_writer_write_double(ION_WRITER *writer, double value);
/* A missing value writes a decimal null. */
ION_API iERR ion_writer_write_decimal(ION_WRITER *writer, const decQuad *value);
/* A missing value writes a timestamp null. */
ION_API iERR ion_writer_write_timestamp(ION_WRITER *writer, ION_TIMESTAMP *value);
ION_API iERR ion_writer_write_symbol_sid(ION_WRITER *writer, SID sid);
/* A record without text writes a symbol null. */
ION_API iERR ion_writer_write_symbol(ION_WRITER *writer, ION_STRING *symbol);
/* A missing record, or one without text, writes a string null. */
ION_API iERR ion_writer_write_string(ION_WRITER *writer, ION_STRING *value);
ION_API iERR ion_writer_write_clob(ION_WRITER *writer, BYTE *value, SIZE length);
/* The length must be positive. */
ION_API iERR ion_writer_write_blob(ION_WRITER *writer, BYTE *value, SIZE length);

/* A clob or blob written in pieces; start gives 1 for any other type. */
ION_API iERR ion_writer_start_lob(ION_WRITER *writer, ION_TYPE lob_type);
ION_API iERR ion_writer_append_lob(ION_WRITER *writer, BYTE *value, SIZE length);
ION_API iERR ion_writer_finish_lob(ION_WRITER *writer);

/* tid_STRUCT, tid_LIST or tid_SEXP. */
ION_API iERR ion_writer_start_container(ION_WRITER *writer, ION_TYPE container_type);
ION_API iERR ion_writer_finish_container(ION_WRITER *writer);

/* Copies the reader's current value (nothing at the end of the data). */
ION_API iERR ion_writer_write_one_value(ION_WRITER *writer, ION_READER *reader);
/* Copies values until the reader's end of data. */
ION_API iERR ion_writer_write_all_values(ION_WRITER *writer, ION_READER *reader);

/* A size of 1024 or more gives the writer a new temporary buffer of that size. */
ION_API iERR ion_writer_set_temp_size(ION_WRITER *writer, SIZE size_of_temp_space);

ION_END_DECLS

#endif
