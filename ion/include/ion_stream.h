/* Byte streams under the Ion readers and writers: a caller's buffer, a growable
   memory stream, FILE streams, file descriptors, stdin/stdout and handler streams. */
#ifndef ION_STREAM_H
#define ION_STREAM_H

#include <stdio.h>

#include "ion_types.h"

typedef struct _ion_user_stream ION_USER_STREAM;

/* Reading: point curr/limit at the next bytes, or return IERR_EOF at the end.
   Writing: take the bytes from the start of the chunk given last time up to curr,
   then leave curr/limit describing a chunk with room. Non-zero results are errors. */
typedef iERR (*ION_STREAM_HANDLER)(ION_USER_STREAM *pstream);

struct _ion_user_stream {
    BYTE *curr;                          /* the handler's current chunk */
    BYTE *limit;
    void *handler_state;                 /* given at open, the caller's */
    ION_STREAM_HANDLER fn_input_handler;
};

/* Page size of every paged stream. */
#define ION_STREAM_PAGE_SIZE 8192

ION_BEGIN_DECLS

ION_API iERR ion_stream_open_buffer(BYTE *buffer, SIZE capacity, SIZE length, BOOL read_only,
                                   ION_STREAM **p_stream);
ION_API iERR ion_stream_open_memory(ION_STREAM **p_stream);
ION_API iERR ion_stream_open_stdin(ION_STREAM **p_stream);
ION_API iERR ion_stream_open_stdout(ION_STREAM **p_stream);
ION_API iERR ion_stream_open_file_in(FILE *fp, ION_STREAM **p_stream);
ION_API iERR ion_stream_open_file_out(FILE *fp, ION_STREAM **p_stream);
ION_API iERR ion_stream_open_file(FILE *fp, ION_STREAM **p_stream);
ION_API iERR ion_stream_open_fd_in(int fd, ION_STREAM **p_stream);
ION_API iERR ion_stream_open_fd_out(int fd, ION_STREAM **p_stream);
ION_API iERR ion_stream_open_fd(int fd, ION_STREAM **p_stream);
ION_API iERR ion_stream_open_handler_in(ION_STREAM_HANDLER fn, void *handler_state,
                                        ION_STREAM **p_stream);
ION_API iERR ion_stream_open_handler_out(ION_STREAM_HANDLER fn, void *handler_state,
                                         ION_STREAM **p_stream);

ION_API iERR ion_stream_close(ION_STREAM *stream);
ION_API iERR ion_stream_flush(ION_STREAM *stream);

ION_API POSITION ion_stream_get_position(ION_STREAM *stream);
/* The FILE pointer, or the descriptor cast to a pointer; null when missing. */
ION_API void *ion_stream_get_handle(ION_STREAM *stream);

ION_API iERR ion_stream_read_byte(ION_STREAM *stream, int *p_c);
ION_API iERR ion_stream_read(ION_STREAM *stream, BYTE *buf, SIZE len, SIZE *p_bytes_read);
ION_API iERR ion_stream_unread_byte(ION_STREAM *stream, int c);
ION_API iERR ion_stream_write(ION_STREAM *stream, BYTE *buf, SIZE len, SIZE *p_bytes_written);
ION_API iERR ion_stream_write_byte(ION_STREAM *stream, int byte);
ION_API iERR ion_stream_write_byte_unchecked(ION_STREAM *stream, int byte);
ION_API iERR ion_stream_copy(ION_STREAM *stream, ION_STREAM *source, SIZE len, SIZE *p_copied);

ION_API iERR ion_stream_seek(ION_STREAM *stream, POSITION position);
ION_API iERR ion_stream_skip(ION_STREAM *stream, SIZE distance, SIZE *p_skipped);
ION_API iERR ion_stream_truncate(ION_STREAM *stream);

ION_API iERR ion_stream_open_mark(ION_STREAM *stream);
ION_API iERR ion_stream_move_mark(ION_STREAM *stream, POSITION position);
ION_API iERR ion_stream_clear_mark(ION_STREAM *stream);
ION_API iERR ion_stream_seek_to_mark(ION_STREAM *stream);
ION_API POSITION ion_stream_get_mark_start(ION_STREAM *stream);
ION_API POSITION ion_stream_get_marked_length(ION_STREAM *stream);

ION_API BOOL ion_stream_can_read(ION_STREAM *stream);
ION_API BOOL ion_stream_can_write(ION_STREAM *stream);
ION_API BOOL ion_stream_can_seek(ION_STREAM *stream);
ION_API BOOL ion_stream_is_dirty(ION_STREAM *stream);
ION_API BOOL ion_stream_is_mark_open(ION_STREAM *stream);

ION_END_DECLS

#endif
