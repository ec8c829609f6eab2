// Stream record and page layout, for the readers' and writers' fast paths.
#ifndef ION_STREAM_IMPL_H
#define ION_STREAM_IMPL_H

#include "ion_collection_impl.h"
#include "ion_stream.h"

#define FLAG_ION_STREAM_READ           0x00100
#define FLAG_ION_STREAM_WRITE          0x00200
#define FLAG_ION_STREAM_SEEK           0x00400
#define FLAG_ION_STREAM_IS_TTY         0x00800
#define FLAG_ION_STREAM_USER_IN        0x01000
#define FLAG_ION_STREAM_FILE           0x02000
#define FLAG_ION_STREAM_FD             0x04000
#define FLAG_ION_STREAM_FULLY_BUFFERED 0x08000
#define FLAG_ION_STREAM_NO_PAGES       0x10000

typedef struct _ion_stream_page ION_STREAM_PAGE;
struct _ion_stream_page {
    ION_STREAM_PAGE *_next;   // free-page list
    int64_t _page_id;         // -1 while free
    SIZE _page_start;         // first valid byte (non-zero only in a page made for unread bytes)
    SIZE _page_count;         // valid bytes from _page_start on
    int64_t _reserved;        // keeps the data 16-byte aligned
    // page data follows
};
#define ION_STREAM_PAGE_DATA(p) ((BYTE *)(p) + sizeof(ION_STREAM_PAGE))

struct _ion_stream {
    int32_t _flags;
    void *_handle;            // FILE pointer
    int _fd;                  // descriptor, -1 when none
    BYTE *_buffer;            // current page's data or the caller's buffer
    SIZE _buffer_size;
    POSITION _offset;         // stream position of _buffer
    BYTE *_curr;
    BYTE *_limit;             // end of valid data in _buffer
    POSITION _mark;           // -1 when no mark is set
    BYTE *_dirty_start;
    SIZE _dirty_length;

    // paged streams
    ION_STREAM_PAGE *_curr_page;
    ION_STREAM_PAGE *_last_page;
    SIZE _page_size;
    ION_STREAM_PAGE *_free_pages;
    ION_INDEX _index;
    POSITION _device_pos;     // next position the device delivers (devices that cannot seek)

    // handler streams
    ION_USER_STREAM _handler_state;
};

static inline BOOL _ion_stream_can_read(const ION_STREAM *s) { return (s->_flags & FLAG_ION_STREAM_READ) != 0; }
static inline BOOL _ion_stream_can_write(const ION_STREAM *s) { return (s->_flags & FLAG_ION_STREAM_WRITE) != 0; }
static inline BOOL _ion_stream_can_seek(const ION_STREAM *s) { return (s->_flags & FLAG_ION_STREAM_SEEK) != 0; }
static inline BOOL _ion_stream_is_tty(const ION_STREAM *s) { return (s->_flags & FLAG_ION_STREAM_IS_TTY) != 0; }
static inline BOOL _ion_stream_is_user_controlled(const ION_STREAM *s) { return (s->_flags & FLAG_ION_STREAM_USER_IN) != 0; }
static inline BOOL _ion_stream_is_file_backed(const ION_STREAM *s) { return (s->_flags & FLAG_ION_STREAM_FILE) != 0; }
static inline BOOL _ion_stream_is_fd_backed(const ION_STREAM *s) { return (s->_flags & FLAG_ION_STREAM_FD) != 0; }
static inline BOOL _ion_stream_is_fully_buffered(const ION_STREAM *s) { return (s->_flags & FLAG_ION_STREAM_FULLY_BUFFERED) != 0; }
static inline BOOL _ion_stream_is_paged(const ION_STREAM *s) { return (s->_flags & FLAG_ION_STREAM_NO_PAGES) == 0; }
static inline BOOL _ion_stream_is_mark_open(const ION_STREAM *s) { return s->_mark != -1; }

#endif
