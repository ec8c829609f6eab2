// Paged byte streams over memory, FILE streams, descriptors and handlers.
#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstring>

#include <sys/types.h>
#include <unistd.h>

#include "ion_alloc.h"
#include "ion_alloc_internal.h"
#include "ion_errors_internal.h"
#include "ion_stream_impl.h"

namespace {

constexpr SIZE kCopyChunk = 8096;
constexpr SIZE kScratchSize = 512;

// Device read results besides a byte count.
constexpr SIZE kDeviceEof = -1;
// A count of 0 is a third outcome besides these two: a FILE at its end and a handler with nothing
// more to give both return it, so callers stop on 0 as well.
constexpr SIZE kDeviceError = -2;

// ---------------------------------------------------------------- positions

int64_t page_of(const ION_STREAM *s, POSITION pos)
{
    // open_stream sets a page size for paged streams alone; the test keeps the division defined
    // for a caller's buffer, which counts as page 0.
    return s->_page_size > 0 ? pos / s->_page_size : 0;
}

POSITION page_first(const ION_STREAM *s, int64_t page_id)
{
    return page_id * s->_page_size;
}

POSITION current_position(const ION_STREAM *s)
{
    // The position is derived, not stored: _offset is the stream position of _buffer[0]. With
    // _offset 8192 and _curr 10 bytes into the buffer the position is 8202, so _offset, _buffer
    // and _curr have to change together.
    return s->_offset + (s->_curr - s->_buffer);
}

// Offset of the first valid byte in the current buffer.
SIZE current_start(const ION_STREAM *s)
{
    return s->_curr_page ? s->_curr_page->_page_start : 0;
}

// The range is half open: the position just after the last valid byte is not contained, and
// ion_stream_seek handles that case separately.
bool buffer_contains(const ION_STREAM *s, POSITION pos)
{
    return pos >= s->_offset + current_start(s) && pos < s->_offset + (s->_limit - s->_buffer);
}

// Records the current buffer's valid length in its page.
void sync_current_page(ION_STREAM *s)
{
    // Writing and truncating move _limit but not the page's count, so the count of the current
    // page may be stale until this has run. With _page_start 100 and _limit 160 bytes into the
    // buffer, the count becomes 60.
    if (s->_curr_page)
        s->_curr_page->_page_count = (SIZE)(s->_limit - s->_buffer) - s->_curr_page->_page_start;
}

// ---------------------------------------------------------------- page index

void *page_key(int64_t id)
{
    // The id itself is the key, carried in the pointer value. Nothing is stored behind it, so the
    // key must not be dereferenced and needs no owner.
    return (void *)(intptr_t)id;
}

// Tells equal from unequal only; the result 1 says nothing about which id is larger, so it cannot
// serve for sorting.
int compare_page_ids(void *a, void *b, void *)
{
    return (intptr_t)a == (intptr_t)b ? 0 : 1;
}

int hash_page_id(void *key, void *)
{
    return (int)(intptr_t)key;
}

// The current page is tried first, which spares the index lookup in the common case. Its count may
// be stale, so callers run sync_current_page before they use it.
ION_STREAM_PAGE *find_page(ION_STREAM *s, int64_t id)
{
    if (s->_curr_page && s->_curr_page->_page_id == id) return s->_curr_page;
    return (ION_STREAM_PAGE *)ion_index_find(&s->_index, page_key(id));
}

// Takes a recycled page if there is one, otherwise allocates header and data as one block owned by
// the stream. The page is not in the index yet: the caller either registers it or hands it back
// through free_page.
ION_STREAM_PAGE *new_page(ION_STREAM *s, int64_t id)
{
    ION_STREAM_PAGE *page = s->_free_pages;
    if (page) {
        s->_free_pages = page->_next;
    } else {
        // The bytes of a page are written before they are read (its count says how many).
        page = (ION_STREAM_PAGE *)ion_allocation_alloc_unzeroed_with_owner(
            s, (SIZE)sizeof(ION_STREAM_PAGE) + s->_page_size);
        if (!page) return nullptr;
    }
    page->_next = nullptr;
    page->_page_id = id;
    page->_page_start = 0;
    page->_page_count = 0;
    page->_reserved = 0;
    return page;
}

iERR register_page(ION_STREAM *s, ION_STREAM_PAGE *page)
{
    ION_INDEX_NODE *node = nullptr;
    iERR err = ion_index_insert(&s->_index, page_key(page->_page_id), page, &node);
    // Registering the same page twice is harmless, but a different page under an id already in use
    // is an error, since two pages would then claim the same stream positions.
    if (err == IERR_KEY_ALREADY_EXISTS) {
        if (node && node->_data == page) return IERR_OK;
        return ion_fail(IERR_DUPLICATE_PAGE);
    }
    if (err) return err;
    // _last_page is the page with the highest id; ion_stream_truncate starts from it when it drops
    // the pages after the current one.
    if (!s->_last_page || page->_page_id > s->_last_page->_page_id) s->_last_page = page;
    return IERR_OK;
}

// Resets an unregistered page and puts it on the free list.
void free_page(ION_STREAM *s, ION_STREAM_PAGE *page)
{
    page->_page_id = -1;
    page->_page_start = 0;
    page->_page_count = 0;
    page->_next = s->_free_pages;
    // The memory is not returned to the allocator: it belongs to the stream and is reused by
    // new_page until ion_free_owner releases everything at once.
    s->_free_pages = page;
}

void release_page(ION_STREAM *s, ION_STREAM_PAGE *page)
{
    // The current page is refused because _buffer, _curr and _limit point into it. make_current
    // therefore clears _curr_page before it releases the page it leaves.
    if (!page || page == s->_curr_page) return;
    // The index entry is removed only if it really is this page, so releasing a page cannot unhook
    // another one registered under the same id.
    if (ion_index_find(&s->_index, page_key(page->_page_id)) == page)
        ion_index_remove(&s->_index, page_key(page->_page_id), nullptr);
    // The page before takes over as last page, or null when that id is not registered;
    // make_current and register_page set it again from the next page they handle.
    if (s->_last_page == page)
        s->_last_page = (ION_STREAM_PAGE *)ion_index_find(&s->_index, page_key(page->_page_id - 1));
    free_page(s, page);
}

// Releases the registered pages with ids in [first, end).
void release_page_range(ION_STREAM *s, int64_t first, int64_t end)
{
    // A fully buffered stream has to keep its pages, and an unpaged one has none to release.
    if (!_ion_stream_is_paged(s) || _ion_stream_is_fully_buffered(s)) return;
    // The range is cut at the current page, so that page and the ones after it stay even if the
    // caller passed a larger end.
    if (s->_curr_page && end > s->_curr_page->_page_id) end = s->_curr_page->_page_id;
    for (int64_t id = first; id < end; id++) {
        auto *page = (ION_STREAM_PAGE *)ion_index_find(&s->_index, page_key(id));
        if (page) release_page(s, page);
    }
}

// ---------------------------------------------------------------- devices

SIZE read_tty(ION_STREAM *s, BYTE *dst, SIZE len)
{
    // Reads one byte at a time and returns at the end of a line, so a reader gets a typed line
    // without waiting for the buffer to fill.
    SIZE n = 0;
    bool after_cr = false;
    while (n < len) {
        int c;
        if (_ion_stream_is_fd_backed(s)) {
            BYTE b;
            ssize_t r;
            do r = ::read(s->_fd, &b, 1); while (r < 0 && errno == EINTR);
            if (r < 0) return kDeviceError;
            c = r == 0 ? EOF : b;
        } else {
            FILE *fp = (FILE *)s->_handle;
            c = std::getc(fp);
            // getc gives EOF both at the end and on failure; ferror tells the two apart.
            if (c == EOF && std::ferror(fp)) return kDeviceError;
        }
        if (c == EOF) break;
        dst[n++] = (BYTE)c;
        // A carriage return lets one more byte through, whatever it is, so that CR LF stays in one
        // read: "a\r\nb" gives three bytes and leaves the b, while "a\rb" gives all three.
        if (c == '\n' || after_cr) break;
        after_cr = c == '\r';
    }
    // Bytes read before the end are delivered first; the end is reported by a call that gets no
    // byte at all.
    return n == 0 && len > 0 ? kDeviceEof : n;
}

// Reads up to len bytes: a count, kDeviceEof or kDeviceError.
SIZE device_read(ION_STREAM *s, BYTE *dst, SIZE len)
{
    if (len <= 0) return 0;
    // A handler takes precedence over the terminal flag, because its bytes come from its own
    // window and not from a FILE or descriptor.
    if (_ion_stream_is_tty(s) && !_ion_stream_is_user_controlled(s)) return read_tty(s, dst, len);
    if (_ion_stream_is_user_controlled(s)) {
        ION_USER_STREAM *u = &s->_handler_state;
        // The handler is called only when its window from curr to limit is empty. Whatever does
        // not fit in len stays in the window for the next call.
        if (!u->curr || !u->limit || u->limit <= u->curr) {
            iERR err = u->fn_input_handler(u);
            // The handler's end of data becomes a count of 0 instead of kDeviceEof, so a new page
            // is still registered and made current and the stream simply has no bytes there.
            if (err == IERR_EOF) return 0;
            // The handler's own error code is dropped here; callers see kDeviceError and turn it
            // into a read or seek error.
            if (err) return kDeviceError;
            if (!u->curr || !u->limit || u->limit <= u->curr) return 0;
        }
        SIZE n = (SIZE)(u->limit - u->curr) < len ? (SIZE)(u->limit - u->curr) : len;
        std::memcpy(dst, u->curr, (size_t)n);
        u->curr += n;
        return n;
    }
    if (_ion_stream_is_fd_backed(s)) {
        ssize_t r;
        do r = ::read(s->_fd, dst, (size_t)len); while (r < 0 && errno == EINTR);
        if (r < 0) return kDeviceError;
        return r == 0 ? kDeviceEof : (SIZE)r;
    }
    if (_ion_stream_is_file_backed(s)) {
        FILE *fp = (FILE *)s->_handle;
        size_t r = std::fread(dst, 1, (size_t)len, fp);
        // A short count without an error is passed on as it is, and at the end of the file that
        // count is 0.
        if (std::ferror(fp)) return kDeviceError;
        return (SIZE)r;
    }
    return 0;
}

bool device_seek(ION_STREAM *s, POSITION pos)
{
    // lseek returns the position it reached while fseeko returns 0 on success, hence the two
    // different tests.
    if (_ion_stream_is_fd_backed(s)) return ::lseek(s->_fd, (off_t)pos, SEEK_SET) == (off_t)pos;
    return fseeko((FILE *)s->_handle, (off_t)pos, SEEK_SET) == 0;
}

// A memory stream has no device; fill_page then reports success with 0 bytes and move_to stops
// trying.
bool has_read_device(const ION_STREAM *s)
{
    return _ion_stream_can_read(s) && (_ion_stream_is_file_backed(s) || _ion_stream_is_fd_backed(s) ||
                                       _ion_stream_is_user_controlled(s));
}

// Reads forward on a device that cannot seek until it delivers position target,
// keeping the bytes in pages when pages must be kept.
iERR read_forward(ION_STREAM *s, ION_STREAM_PAGE *target_page, POSITION target)
{
    // With a mark open or full buffering, the bytes passed over may be wanted again and go into
    // pages. Otherwise they are read into the scratch buffer and dropped.
    bool keep = _ion_stream_is_mark_open(s) || _ion_stream_is_fully_buffered(s);
    BYTE scratch[kScratchSize];
    while (s->_device_pos < target) {
        SIZE want;
        BYTE *dst;
        ION_STREAM_PAGE *page = nullptr;
        if (keep) {
            int64_t id = page_of(s, s->_device_pos);
            SIZE off = (SIZE)(s->_device_pos - page_first(s, id));
            // The target is the end of what the target page already accounts for, so a device
            // position inside that page but before the target would read bytes over that range.
            if (id == target_page->_page_id) return ion_fail(IERR_SEEK_ERROR);
            page = find_page(s, id);
            if (!page) {
                page = new_page(s, id);
                if (!page) return ion_fail(IERR_NO_MEMORY);
                // Bytes of this page before off were delivered earlier and not kept, so the valid
                // range starts at off and not at 0.
                page->_page_start = off;
                iERR err = register_page(s, page);
                if (err) {
                    free_page(s, page);
                    return err;
                }
            }
            if (page == s->_curr_page) sync_current_page(s);
            if (page->_page_count == 0) page->_page_start = off;
            // A page describes one unbroken range, start plus count. New bytes must begin exactly
            // where it ends, or the count would cover bytes that were never read.
            if (page->_page_start + page->_page_count != off) return ion_fail(IERR_SEEK_ERROR);
            want = s->_page_size - off;
            dst = ION_STREAM_PAGE_DATA(page) + off;
        } else {
            want = kScratchSize;
            dst = scratch;
        }
        // The read is capped so that the device stops exactly at the target. For 4000 bytes to
        // pass with the scratch buffer, full reads give seven of 512 bytes and a last one of 416.
        if ((POSITION)want > target - s->_device_pos) want = (SIZE)(target - s->_device_pos);
        SIZE n = device_read(s, dst, want);
        // An end before the target goes back without ion_fail, because running out of data is an
        // ordinary result that move_to decides about.
        if (n == kDeviceEof || n == 0) return IERR_EOF;
        if (n < 0) return ion_fail(IERR_SEEK_ERROR);
        s->_device_pos += n;
        if (page) {
            page->_page_count += n;
            // _limit has to grow with the count of the current page; otherwise the next
            // sync_current_page would compute the old, smaller count again.
            if (page == s->_curr_page) s->_limit += n;
        }
    }
    return IERR_OK;
}

// Reads more data into the page from its end of valid data; *p_read gets the count.
iERR fill_page(ION_STREAM *s, ION_STREAM_PAGE *page, SIZE *p_read)
{
    *p_read = 0;
    if (!has_read_device(s)) return IERR_OK;
    SIZE end = page->_page_start + page->_page_count;
    // A full page is no error: the caller sees a count of 0 and must move on to another page for
    // more.
    if (end >= s->_page_size) return IERR_OK;
    POSITION dev_target = page_first(s, page->_page_id) + end;
    if (_ion_stream_can_seek(s)) {
        // The device is positioned before each read, since a flush or a read for another page may
        // have left it elsewhere.
        if (!device_seek(s, dev_target)) return ion_fail(IERR_SEEK_ERROR);
        s->_device_pos = dev_target;
    } else {
        // The device has already passed the wanted byte and cannot go back, so the byte can no
        // longer be fetched.
        if (dev_target < s->_device_pos) return ion_fail(IERR_SEEK_ERROR);
        iERR err = read_forward(s, page, dev_target);
        if (err) return err;
    }
    SIZE n = device_read(s, ION_STREAM_PAGE_DATA(page) + end, s->_page_size - end);
    if (n == kDeviceEof) return IERR_EOF;
    if (n == kDeviceError) return ion_fail(IERR_READ_ERROR);
    page->_page_count += n;
    s->_device_pos += n;
    *p_read = n;
    return IERR_OK;
}

// ---------------------------------------------------------------- flushing

iERR flush_to_handler(ION_STREAM *s, const BYTE *src, SIZE len)
{
    // Output goes through the same window and callback as input: bytes are copied to curr, then
    // the handler is called to take them and provide new room.
    ION_USER_STREAM *u = &s->_handler_state;
    int idle_calls = 0;
    bool first = true;
    while (len > 0 || first) {
        SIZE room = (u->curr && u->limit && u->limit > u->curr) ? (SIZE)(u->limit - u->curr) : 0;
        SIZE n = room < len ? room : len;
        if (n > 0) {
            std::memcpy(u->curr, src, (size_t)n);
            u->curr += n;
            src += n;
            len -= n;
            idle_calls = 0;
        } else if (++idle_calls > 2) {
            return ion_fail(IERR_WRITE_ERROR);  // the handler gives no room
        }
        first = false;
        iERR err = u->fn_input_handler(u);
        if (err) return ion_fail(err);
    }
    return IERR_OK;
}

// Writes out the one dirty range, which lies in the current buffer. It is marked clean only after
// success, so a failed flush leaves the whole range dirty.
iERR flush_dirty(ION_STREAM *s)
{
    if (!s->_dirty_start || s->_dirty_length <= 0) {
        s->_dirty_start = nullptr;
        s->_dirty_length = 0;
        return IERR_OK;
    }
    const BYTE *src = s->_dirty_start;
    SIZE len = s->_dirty_length;
    if (_ion_stream_is_user_controlled(s)) {
        ION_CHECK(flush_to_handler(s, src, len));
    } else if (_ion_stream_is_fd_backed(s) || _ion_stream_is_file_backed(s)) {
        // The range's stream position is _offset plus its distance from the buffer start: 8192 and
        // 100 give 8292. A device that cannot seek takes the bytes at the point it has reached.
        if (_ion_stream_can_seek(s) && !device_seek(s, s->_offset + (src - s->_buffer)))
            return ion_fail(IERR_WRITE_ERROR);
        if (_ion_stream_is_fd_backed(s)) {
            while (len > 0) {
                ssize_t w = ::write(s->_fd, src, (size_t)len);
                if (w < 0 && errno == EINTR) continue;
                // write may accept only part of the bytes, so the loop goes on with the rest; an
                // interrupted call is repeated above.
                if (w <= 0) return ion_fail(IERR_WRITE_ERROR);
                src += w;
                len -= (SIZE)w;
            }
        } else if (std::fwrite(src, 1, (size_t)len, (FILE *)s->_handle) != (size_t)len) {
            return ion_fail(IERR_WRITE_ERROR);
        }
    }
    // A stream without a device arrives here with nothing written: its bytes live on in the buffer
    // or page, and only the dirty mark is dropped.
    s->_dirty_start = nullptr;
    s->_dirty_length = 0;
    return IERR_OK;
}

// ---------------------------------------------------------------- moving

iERR make_current(ION_STREAM *s, ION_STREAM_PAGE *page)
{
    // Flushing has to come first, because _dirty_start points into the old buffer and its file
    // position is computed from the old _offset and _buffer.
    ION_CHECK(flush_dirty(s));
    ION_STREAM_PAGE *old = s->_curr_page;
    if (old) {
        sync_current_page(s);
        s->_curr_page = nullptr;
        // Going forward gives up the page left behind unless a mark or full buffering needs it.
        // Going back keeps it, so that reading on finds its bytes again; unread bytes on a
        // forward-only device depend on this.
        bool keep = _ion_stream_is_mark_open(s) || _ion_stream_is_fully_buffered(s) ||
                    old->_page_id >= page->_page_id;
        if (!keep) release_page(s, old);
    }
    s->_curr_page = page;
    s->_buffer = ION_STREAM_PAGE_DATA(page);
    s->_offset = page_first(s, page->_page_id);
    s->_limit = s->_buffer + page->_page_start + page->_page_count;
    // _curr starts at the first valid byte; move_to and ion_stream_unread_byte then set the place
    // they want.
    s->_curr = s->_buffer + page->_page_start;
    if (!s->_last_page || page->_page_id > s->_last_page->_page_id) s->_last_page = page;
    return IERR_OK;
}

// Makes the page holding pos current and points _curr at pos, reading from the
// device as needed. End of data is returned as IERR_EOF without the error hook.
iERR move_to(ION_STREAM *s, POSITION pos)
{
    // The page is looked up or created, filled until it holds the wanted byte, registered if new,
    // and made current last. A new page that fails to load thus leaves the index and the current
    // page as they were.
    int64_t id = page_of(s, pos);
    ION_STREAM_PAGE *page = find_page(s, id);
    bool is_new = false;
    if (!page) {
        page = new_page(s, id);
        if (!page) return ion_fail(IERR_NO_MEMORY);
        is_new = true;
    }
    bool is_current = page == s->_curr_page;
    if (is_current) sync_current_page(s);
    SIZE off = (SIZE)(pos - page_first(s, id));
    if (off < page->_page_start) return ion_fail(IERR_SEEK_ERROR);   // a page made for unread bytes
    iERR result = IERR_OK;
    // Each pass adds whatever one device read delivers, so short reads from pipes, terminals or
    // handlers just take more passes.
    while (off >= page->_page_start + page->_page_count) {
        SIZE n = 0;
        iERR err = fill_page(s, page, &n);
        if (is_current) s->_limit = s->_buffer + page->_page_start + page->_page_count;
        // The page is used as it stands, perhaps empty, so that a writer can append to it.
        if (err == IERR_EOF && _ion_stream_can_write(s)) break;  // writing goes on past the end
        if (err == IERR_EOF && off == page->_page_start + page->_page_count) {
            // the position is the end of the data: it is reached, and reported as the end
            result = IERR_EOF;
            break;
        }
        if (err) {
            // An empty page that never became current is given back, so no page without data stays
            // behind under this id.
            if (!is_current && page->_page_count == 0) {
                if (is_new) free_page(s, page);
                else release_page(s, page);
            }
            return err == IERR_EOF ? err : ion_fail(err);
        }
        // No bytes and no error means there is nothing more to come, as for a memory stream or a
        // FILE at its end. Without this exit the loop would not finish.
        if (n == 0) break;
    }
    if (is_new) {
        iERR err = register_page(s, page);
        if (err) {
            free_page(s, page);
            return err;
        }
    }
    if (!is_current) ION_CHECK(make_current(s, page));
    SIZE valid_end = page->_page_start + page->_page_count;
    // A position beyond the data lands on its end: with 100 valid bytes, offset 150 puts _curr at
    // 100. Callers that need the exact place compare current_position afterwards.
    s->_curr = s->_buffer + (off <= valid_end ? off : valid_end);
    return result;
}

// Moves to the current position to get more bytes; IERR_EOF when none come.
iERR refill(ION_STREAM *s)
{
    if (!_ion_stream_is_paged(s)) return IERR_EOF;
    // When _curr is at the end of a full page, its position already belongs to the next page, so
    // moving to the same position brings that page in. On a partly filled page it reads more into
    // the same one.
    iERR err = move_to(s, current_position(s));
    if (err) return err;
    // move_to can succeed without delivering a byte, so the buffer is checked before success is
    // reported.
    return s->_curr < s->_limit ? IERR_OK : IERR_EOF;
}

// Writes len bytes at _curr; a short write on a caller's buffer gives 47.
iERR write_bytes(ION_STREAM *s, const BYTE *src, SIZE len, SIZE *p_written)
{
    SIZE written = 0;
    iERR err = IERR_OK;
    while (written < len) {
        // Room is counted to the end of the buffer and not to _limit, so a write may replace valid
        // bytes and also extend them.
        SIZE room = (SIZE)(s->_buffer + s->_buffer_size - s->_curr);
        if (room <= 0) {
            if (!_ion_stream_is_paged(s)) {
                err = ion_fail(IERR_WRITE_ERROR);
                break;
            }
            // The position after a full page is the start of the next one; make_current flushes
            // the full page on the way. Reaching the end of the data is normal when writing and is
            // not an error.
            err = move_to(s, current_position(s));
            if (err == IERR_EOF) err = IERR_OK;
            if (err) break;
            if (s->_buffer + s->_buffer_size <= s->_curr) {
                err = ion_fail(IERR_WRITE_ERROR);
                break;
            }
            continue;
        }
        SIZE n = room < len - written ? room : len - written;
        std::memcpy(s->_curr, src + written, (size_t)n);
        if (!s->_dirty_start) {
            s->_dirty_start = s->_curr;
            s->_dirty_length = n;
        } else {
            // There is a single dirty range, widened to cover old and new bytes. With bytes 10 to
            // 19 dirty, a write of 5 bytes at 30 makes it 10 to 34; the bytes between are written
            // back as they stand in the buffer.
            BYTE *lo = s->_dirty_start < s->_curr ? s->_dirty_start : s->_curr;
            BYTE *hi = s->_dirty_start + s->_dirty_length;
            if (s->_curr + n > hi) hi = s->_curr + n;
            s->_dirty_start = lo;
            s->_dirty_length = (SIZE)(hi - lo);
        }
        s->_curr += n;
        if (s->_curr > s->_limit) s->_limit = s->_curr;
        written += n;
    }
    // The count is set on failure too, so the caller learns how much went in before the error.
    if (p_written) *p_written = written;
    return err;
}

// ---------------------------------------------------------------- opening

iERR open_stream(int32_t flags, void *handle, int fd, ION_STREAM **p_stream)
{
    // The stream is its own memory owner: the index and the pages are allocated under it, so one
    // ion_free_owner call releases them all.
    auto *s = (ION_STREAM *)ion_allocation_alloc_owner((SIZE)sizeof(ION_STREAM));
    if (!s) return ion_fail(IERR_NO_MEMORY);
    s->_flags = flags;
    s->_handle = handle;
    s->_fd = fd;
    // -1 stands for no mark, since 0 is a valid position to mark.
    s->_mark = -1;
    if (_ion_stream_is_paged(s)) {
        s->_page_size = ION_STREAM_PAGE_SIZE;
        s->_buffer_size = ION_STREAM_PAGE_SIZE;
        ION_INDEX_OPTIONS opt{};
        opt._memory_owner = s;
        opt._compare_fn = compare_page_ids;
        opt._hash_fn = hash_page_id;
        iERR err = ion_index_open(&s->_index, &opt);
        if (err) {
            ion_free_owner(s);
            return ion_fail(err);
        }
    }
    *p_stream = s;
    return IERR_OK;
}

// Opens a paged stream and moves it to position 0.
iERR open_paged(int32_t flags, void *handle, int fd, ION_USER_STREAM *user, ION_STREAM **p_stream,
                bool accept_eof)
{
    if (!p_stream) return ion_fail(IERR_INVALID_ARG);
    ION_STREAM *s = nullptr;
    ION_CHECK(open_stream(flags, handle, fd, &s));
    // The handler state has to be in place before move_to, which may already call the handler for
    // the first page.
    if (user) s->_handler_state = *user;
    // Opening a readable stream reads its first page at once, so a device error shows up here and
    // not at the first read.
    iERR err = move_to(s, 0);
    if (err == IERR_EOF && accept_eof) err = IERR_OK;
    if (err) {
        ion_free_owner(s);
        return ion_fail(err);
    }
    *p_stream = s;
    return IERR_OK;
}

// A descriptor or FILE that reports ESPIPE cannot be positioned: read it forward only.
int32_t seek_flag_for_fd(int fd, int32_t flags)
{
    // Only ESPIPE, as for a pipe, takes the seek flag away; other lseek failures leave it set and
    // come up when the stream is used.
    if ((flags & FLAG_ION_STREAM_SEEK) && ::lseek(fd, 0, SEEK_CUR) < 0 && errno == ESPIPE)
        flags &= ~FLAG_ION_STREAM_SEEK;
    return flags;
}

iERR open_file(FILE *fp, int32_t flags, ION_STREAM **p_stream)
{
    if (!fp) return ion_fail(IERR_INVALID_ARG);
    flags = seek_flag_for_fd(fileno(fp), flags);
    return open_paged(flags, fp, -1, nullptr, p_stream, true);
}

iERR open_fd(int fd, int32_t flags, ION_STREAM **p_stream)
{
    if (fd < 0) return ion_fail(IERR_INVALID_ARG);
    // The terminal flag sends reads through read_tty, so input arrives a line at a time.
    if (::isatty(fd)) flags |= FLAG_ION_STREAM_IS_TTY;
    flags = seek_flag_for_fd(fd, flags);
    // a descriptor opened for writing too may start out empty
    bool accept_eof = (flags & FLAG_ION_STREAM_WRITE) != 0;
    // Without the write flag, a descriptor that is at its end from the start makes the open fail
    // with IERR_EOF.
    return open_paged(flags, nullptr, fd, nullptr, p_stream, accept_eof);
}

iERR open_handler(ION_STREAM_HANDLER fn, void *state, int32_t flags, ION_STREAM **p_stream)
{
    if (!fn) return ion_fail(IERR_INVALID_ARG);
    // curr and limit start out null, an empty window, so the first read of an input stream calls
    // the handler before it copies anything.
    ION_USER_STREAM user{};
    user.handler_state = state;
    user.fn_input_handler = fn;
    return open_paged(flags, nullptr, -1, &user, p_stream, true);
}

}  // namespace

// ---------------------------------------------------------------- public: open and close

iERR ion_stream_open_buffer(BYTE *buffer, SIZE capacity, SIZE length, BOOL read_only,
                            ION_STREAM **p_stream)
{
    if (!p_stream || !buffer || length < 0 || capacity < length) return ion_fail(IERR_INVALID_ARG);
    ION_STREAM *s = nullptr;
    int32_t flags = read_only ? 0x18500 : 0x18700;
    ION_CHECK(open_stream(flags, nullptr, -1, &s));
    s->_buffer = buffer;
    s->_buffer_size = capacity;
    // The stream works directly in the caller's buffer, which must outlive it. Bytes up to length
    // are readable, and a writer may go on up to capacity, after which write_bytes fails.
    s->_curr = buffer;
    s->_limit = buffer + length;
    *p_stream = s;
    return IERR_OK;
}

iERR ion_stream_open_memory(ION_STREAM **p_stream)
{
    return open_paged(0x08700, nullptr, -1, nullptr, p_stream, false);
}

// On POSIX systems text and binary mode are the same, so stdin/stdout need no switch.
iERR ion_stream_open_stdin(ION_STREAM **p_stream)
{
    return open_paged(0x02900, stdin, -1, nullptr, p_stream, true);
}

iERR ion_stream_open_stdout(ION_STREAM **p_stream)
{
    return open_paged(0x02A00, stdout, -1, nullptr, p_stream, false);
}

iERR ion_stream_open_file_in(FILE *fp, ION_STREAM **p_stream) { return open_file(fp, 0x02500, p_stream); }
iERR ion_stream_open_file_out(FILE *fp, ION_STREAM **p_stream) { return open_file(fp, 0x02600, p_stream); }
iERR ion_stream_open_file(FILE *fp, ION_STREAM **p_stream) { return open_file(fp, 0x02700, p_stream); }
iERR ion_stream_open_fd_in(int fd, ION_STREAM **p_stream) { return open_fd(fd, 0x04500, p_stream); }
iERR ion_stream_open_fd_out(int fd, ION_STREAM **p_stream) { return open_fd(fd, 0x04600, p_stream); }
iERR ion_stream_open_fd(int fd, ION_STREAM **p_stream) { return open_fd(fd, 0x04700, p_stream); }

iERR ion_stream_open_handler_in(ION_STREAM_HANDLER fn, void *handler_state, ION_STREAM **p_stream)
{
    return open_handler(fn, handler_state, 0x03100, p_stream);
}

iERR ion_stream_open_handler_out(ION_STREAM_HANDLER fn, void *handler_state, ION_STREAM **p_stream)
{
    return open_handler(fn, handler_state, 0x03200, p_stream);
}

iERR ion_stream_flush(ION_STREAM *stream)
{
    if (!stream || !_ion_stream_can_write(stream)) return ion_fail(IERR_INVALID_ARG);
    ION_CHECK(flush_dirty(stream));
    // flush_dirty only hands the bytes to the FILE, which has a buffer of its own; fflush passes
    // them on to the system. A descriptor needs no such step.
    if (_ion_stream_is_file_backed(stream) && !_ion_stream_is_user_controlled(stream) &&
        std::fflush((FILE *)stream->_handle) != 0)
        return ion_fail(IERR_WRITE_ERROR);
    return IERR_OK;
}

// The FILE or descriptor is not closed and stays the caller's. If the flush fails, the function
// returns before anything is freed, so the stream still exists.
iERR ion_stream_close(ION_STREAM *stream)
{
    if (!stream) return ion_fail(IERR_INVALID_ARG);
    if (_ion_stream_can_write(stream)) ION_CHECK(ion_stream_flush(stream));
    ion_free_owner(stream);
    return IERR_OK;
}

// ---------------------------------------------------------------- public: queries

POSITION ion_stream_get_position(ION_STREAM *stream)
{
    return stream ? current_position(stream) : -1;
}

void *ion_stream_get_handle(ION_STREAM *stream)
{
    if (!stream) return nullptr;
    // The descriptor is returned as a pointer value, to be cast back through intptr_t and not
    // dereferenced.
    if (_ion_stream_is_fd_backed(stream)) return (void *)(intptr_t)stream->_fd;
    return stream->_handle;
}

BOOL ion_stream_can_read(ION_STREAM *stream) { return stream && _ion_stream_can_read(stream); }
BOOL ion_stream_can_write(ION_STREAM *stream) { return stream && _ion_stream_can_write(stream); }
BOOL ion_stream_can_seek(ION_STREAM *stream) { return stream && _ion_stream_can_seek(stream); }
BOOL ion_stream_is_dirty(ION_STREAM *stream) { return stream && stream->_dirty_start != nullptr; }
BOOL ion_stream_is_mark_open(ION_STREAM *stream) { return stream && _ion_stream_is_mark_open(stream); }

// ---------------------------------------------------------------- public: reading

iERR ion_stream_read_byte(ION_STREAM *stream, int *p_c)
{
    if (!stream || !p_c || !_ion_stream_can_read(stream)) return ion_fail(IERR_INVALID_ARG);
    if (stream->_curr >= stream->_limit) {
        iERR err = refill(stream);
        // The end of data is reported as the value -1 with IERR_OK, unlike ion_stream_read, which
        // returns IERR_EOF.
        if (err == IERR_EOF) {
            *p_c = -1;
            return IERR_OK;
        }
        if (err) return ion_fail(err);
    }
    *p_c = *stream->_curr++;
    return IERR_OK;
}

iERR ion_stream_read(ION_STREAM *stream, BYTE *buf, SIZE len, SIZE *p_bytes_read)
{
    if (!stream || !p_bytes_read || !_ion_stream_can_read(stream) || len < 0 || (!buf && len > 0))
        return ion_fail(IERR_INVALID_ARG);
    SIZE done = 0;
    iERR err = IERR_OK;
    while (done < len) {
        if (stream->_curr >= stream->_limit) {
            err = refill(stream);
            if (err) break;
        }
        SIZE avail = (SIZE)(stream->_limit - stream->_curr);
        SIZE n = avail < len - done ? avail : len - done;
        std::memcpy(buf + done, stream->_curr, (size_t)n);
        stream->_curr += n;
        done += n;
    }
    *p_bytes_read = done;
    // A short read gives both the count and IERR_EOF: asking for 10 bytes with 4 left returns 4
    // and IERR_EOF. Asking for exactly 4 returns IERR_OK, and the end shows only on the next read.
    if (err && err != IERR_EOF) return ion_fail(err);
    return err;
}

iERR ion_stream_unread_byte(ION_STREAM *stream, int c)
{
    if (!stream || c < -1 || c > 255) return ion_fail(IERR_INVALID_ARG);
    // -1 is what ion_stream_read_byte gives at the end, so a caller can hand back whatever it read
    // without testing for it.
    if (c == -1) return IERR_OK;
    BYTE *lo = stream->_buffer + current_start(stream);
    if (stream->_curr > lo) {
        // Unreading only steps back and does not change data, so the byte must be the one that was
        // read.
        if (stream->_curr[-1] != (BYTE)c) return ion_fail(IERR_INVALID_ARG);
        stream->_curr--;
        return IERR_OK;
    }
    POSITION pos = current_position(stream);
    if (pos == 0) return ion_fail(IERR_UNEXPECTED_EOF);
    if (!_ion_stream_is_paged(stream)) return ion_fail(IERR_INVALID_ARG);
    POSITION prev = pos - 1;
    ION_STREAM_PAGE *page = stream->_curr_page;

    if (lo > stream->_buffer) {
        // a page made for unread bytes: the byte goes in front of its data
        page->_page_start--;
        page->_page_count++;
        *--stream->_curr = (BYTE)c;
        return IERR_OK;
    }

    // _curr is at the very start of a page here, so the byte wanted is the last one of the page
    // before.
    int64_t id = page_of(stream, prev);
    ION_STREAM_PAGE *held = find_page(stream, id);
    bool holds = held && (prev - page_first(stream, id)) >= held->_page_start &&
                 (prev - page_first(stream, id)) < held->_page_start + held->_page_count;
    // An open mark at or before the byte counts as a way to get it, because pages passed since the
    // mark was opened are kept.
    bool can_fetch = _ion_stream_can_seek(stream) ||
                     (_ion_stream_is_mark_open(stream) && stream->_mark <= prev);
    if (holds || can_fetch) {
        iERR err = move_to(stream, prev);
        if (err) return ion_fail(err == IERR_EOF ? IERR_SEEK_ERROR : err);
        if (current_position(stream) != prev || stream->_curr >= stream->_limit)
            return ion_fail(IERR_SEEK_ERROR);
        // The stored byte differs from the one given back: the stream returns to where it was
        // before the call is refused.
        if (*stream->_curr != (BYTE)c) {
            move_to(stream, pos);
            return ion_fail(IERR_INVALID_ARG);
        }
        return IERR_OK;
    }

    // The device cannot give the byte again: keep it in a page of its own.
    if (held && held->_page_count > 0) return ion_fail(IERR_SEEK_ERROR);
    bool is_new = !held;
    if (!held) {
        held = new_page(stream, id);
        if (!held) return ion_fail(IERR_NO_MEMORY);
    }
    // The page starts empty at its far end and grows downward. With page size P, the first unread
    // byte gives start P-1 and count 1, and a second one gives P-2 and 2.
    held->_page_start = stream->_page_size;
    held->_page_count = 0;
    if (is_new) {
        iERR err = register_page(stream, held);
        if (err) {
            free_page(stream, held);
            return err;
        }
    }
    // The page being left has the higher id, so make_current keeps it and reading on past the
    // unread bytes finds it again.
    ION_CHECK(make_current(stream, held));
    held->_page_start--;
    held->_page_count++;
    stream->_curr = stream->_buffer + held->_page_start;
    *stream->_curr = (BYTE)c;
    stream->_limit = stream->_buffer + stream->_page_size;
    return IERR_OK;
}

// ---------------------------------------------------------------- public: writing

iERR ion_stream_write(ION_STREAM *stream, BYTE *buf, SIZE len, SIZE *p_bytes_written)
{
    if (p_bytes_written) *p_bytes_written = 0;
    if (!stream || !_ion_stream_can_write(stream) || len < 0 || (!buf && len > 0))
        return ion_fail(IERR_INVALID_ARG);
    // A few bytes that fit on the page right after the dirty bytes (the usual case of a
    // writer appending headers and var ints): copied in place, the dirty range grown.
    if (len > 0 && len <= 32 && stream->_dirty_start && stream->_curr == stream->_dirty_start + stream->_dirty_length &&
        stream->_buffer + stream->_buffer_size - stream->_curr >= len) {
        for (SIZE i = 0; i < len; i++) stream->_curr[i] = buf[i];
        stream->_curr += len;
        stream->_dirty_length += len;
        if (stream->_curr > stream->_limit) stream->_limit = stream->_curr;
        if (p_bytes_written) *p_bytes_written = len;
        return IERR_OK;
    }
    return write_bytes(stream, buf, len, p_bytes_written);
}

iERR ion_stream_write_byte(ION_STREAM *stream, int byte)
{
    if (!stream || !_ion_stream_can_write(stream) || byte < 0 || byte >= 256)
        return ion_fail(IERR_INVALID_ARG);
    return ion_stream_write_byte_unchecked(stream, byte);
}

// Skips the range and write permission tests of ion_stream_write_byte, so the caller has to have
// made them; the value is cut to its low 8 bits.
iERR ion_stream_write_byte_unchecked(ION_STREAM *stream, int byte)
{
    if (!stream) return ion_fail(IERR_INVALID_ARG);
    // The short path only extends an existing dirty range at its end. The first byte after a flush
    // or a seek goes through write_bytes, which starts or widens the range.
    if (stream->_curr < stream->_buffer + stream->_buffer_size && stream->_dirty_start &&
        stream->_curr == stream->_dirty_start + stream->_dirty_length) {
        *stream->_curr++ = (BYTE)byte;
        stream->_dirty_length++;
        if (stream->_curr > stream->_limit) stream->_limit = stream->_curr;
        return IERR_OK;
    }
    BYTE b = (BYTE)byte;
    return write_bytes(stream, &b, 1, nullptr);
}

iERR ion_stream_copy(ION_STREAM *stream, ION_STREAM *source, SIZE len, SIZE *p_copied)
{
    if (p_copied) *p_copied = 0;
    if (!stream || !source || !p_copied || len < 0 || !_ion_stream_can_write(stream) ||
        !_ion_stream_can_read(source))
        return ion_fail(IERR_INVALID_ARG);
    BYTE chunk[kCopyChunk];
    SIZE copied = 0;
    while (copied < len) {
        SIZE want = len - copied < kCopyChunk ? len - copied : kCopyChunk;
        SIZE got = 0, put = 0;
        // IERR_EOF is let through at first, so the bytes that did arrive are written before the
        // shortage is reported.
        iERR err = ion_stream_read(source, chunk, want, &got);
        if (err && err != IERR_EOF) {
            *p_copied = copied;
            return ion_fail(err);
        }
        err = write_bytes(stream, chunk, got, &put);
        copied += put;
        // A source that ends early is an error here, though the count is still given. Copying
        // 10000 bytes from a source of 9000 moves 8096, then gets 904 of the 1904 wanted, and
        // returns IERR_READ_ERROR with 9000 copied.
        if (err || put != got || got != want) {
            *p_copied = copied;
            return ion_fail(IERR_READ_ERROR);
        }
    }
    *p_copied = copied;
    return IERR_OK;
}

// ---------------------------------------------------------------- public: positioning

iERR ion_stream_seek(ION_STREAM *stream, POSITION position)
{
    if (!stream || position < 0) return ion_fail(IERR_INVALID_ARG);
    // Inside the current buffer only the pointer moves: nothing is flushed and no page changes.
    if (buffer_contains(stream, position)) {
        stream->_curr = stream->_buffer + (position - stream->_offset);
        return IERR_OK;
    }
    if (!_ion_stream_is_paged(stream)) {
        // The end of the data is the one position outside buffer_contains that a caller's buffer
        // can still be moved to.
        if (position != stream->_offset + (stream->_limit - stream->_buffer))
            return ion_fail(IERR_SEEK_ERROR);
        stream->_curr = stream->_limit;
        return IERR_OK;
    }
    iERR err = move_to(stream, position);
    if (err && err != IERR_EOF) return ion_fail(err);
    // move_to stops at the end of the data, so a position beyond it shows up as a mismatch. With
    // 100 bytes of data, seeking to 100 works and seeking to 101 fails.
    if (current_position(stream) != position) return ion_fail(IERR_SEEK_ERROR);
    return IERR_OK;
}

iERR ion_stream_skip(ION_STREAM *stream, SIZE distance, SIZE *p_skipped)
{
    if (!stream || !p_skipped || distance < 0) return ion_fail(IERR_INVALID_ARG);
    SIZE done = 0;
    while (done < distance) {
        if (stream->_curr >= stream->_limit) {
            iERR err = refill(stream);
            // Reaching the end is no error: the caller sees a count smaller than the distance
            // asked for, together with IERR_OK.
            if (err == IERR_EOF) break;
            if (err) {
                *p_skipped = done;
                return ion_fail(err);
            }
        }
        SIZE avail = (SIZE)(stream->_limit - stream->_curr);
        SIZE n = avail < distance - done ? avail : distance - done;
        stream->_curr += n;
        done += n;
    }
    *p_skipped = done;
    return IERR_OK;
}

// Makes the current position the end of the data the stream holds: later pages are released and
// the current one is cut. No device call is made here.
iERR ion_stream_truncate(ION_STREAM *stream)
{
    if (!stream) return ion_fail(IERR_INVALID_ARG);
    if (_ion_stream_is_paged(stream) && stream->_curr_page) {
        int64_t cur = stream->_curr_page->_page_id;
        int64_t last = stream->_last_page ? stream->_last_page->_page_id : cur;
        // Going from the highest id down lets release_page move _last_page back one page at a
        // time.
        for (int64_t id = last; id > cur; id--) {
            auto *page = (ION_STREAM_PAGE *)ion_index_find(&stream->_index, page_key(id));
            if (page) release_page(stream, page);
        }
        stream->_last_page = stream->_curr_page;
    }
    stream->_limit = stream->_curr;
    sync_current_page(stream);
    if (stream->_dirty_start) {
        // Dirty bytes beyond the cut must not be flushed later: a range wholly after it is
        // dropped, and one that crosses it is shortened to end there.
        if (stream->_dirty_start >= stream->_curr) {
            stream->_dirty_start = nullptr;
            stream->_dirty_length = 0;
        } else if (stream->_dirty_start + stream->_dirty_length > stream->_curr) {
            stream->_dirty_length = (SIZE)(stream->_curr - stream->_dirty_start);
        }
    }
    return IERR_OK;
}

// ---------------------------------------------------------------- public: marks

iERR ion_stream_open_mark(ION_STREAM *stream)
{
    if (!stream) return ion_fail(IERR_INVALID_ARG);
    // A mark that is already open stays where it is; opening it again does not move it.
    if (!_ion_stream_is_mark_open(stream)) stream->_mark = current_position(stream);
    return IERR_OK;
}

iERR ion_stream_move_mark(ION_STREAM *stream, POSITION position)
{
    if (!stream || position < 0 || !_ion_stream_is_mark_open(stream))
        return ion_fail(IERR_INVALID_ARG);
    // The page holding the byte just before the new mark is kept, so that byte can still be
    // unread. With pages of 100 bytes, moving from 50 to 300 releases pages 0 and 1 and keeps page
    // 2. Moving the mark back releases nothing.
    if (position > stream->_mark && position > 0)
        release_page_range(stream, page_of(stream, stream->_mark), page_of(stream, position - 1));
    stream->_mark = position;
    return IERR_OK;
}

iERR ion_stream_clear_mark(ION_STREAM *stream)
{
    if (!stream) return ion_fail(IERR_INVALID_ARG);
    if (!_ion_stream_is_mark_open(stream)) return IERR_OK;
    POSITION pos = current_position(stream);
    // The release has to come before the mark is cleared, because the old mark gives the first
    // page of the range.
    if (pos > 0) release_page_range(stream, page_of(stream, stream->_mark), page_of(stream, pos - 1));
    stream->_mark = -1;
    return IERR_OK;
}

iERR ion_stream_seek_to_mark(ION_STREAM *stream)
{
    if (!stream) return ion_fail(IERR_INVALID_ARG);
    if (!_ion_stream_is_mark_open(stream)) return ion_fail(IERR_MARK_NOT_SET);
    POSITION mark = stream->_mark;
    // Unlike buffer_contains, this test includes the end of the valid data, so a mark set there is
    // reached without moving pages. The mark stays open afterwards.
    if (mark >= stream->_offset + current_start(stream) &&
        mark <= stream->_offset + (stream->_limit - stream->_buffer)) {
        stream->_curr = stream->_buffer + (mark - stream->_offset);
        return IERR_OK;
    }
    if (!_ion_stream_is_paged(stream)) return ion_fail(IERR_SEEK_ERROR);
    iERR err = move_to(stream, mark);
    if (err && err != IERR_EOF) return ion_fail(err);
    if (current_position(stream) != mark) return ion_fail(IERR_SEEK_ERROR);
    return IERR_OK;
}

POSITION ion_stream_get_mark_start(ION_STREAM *stream)
{
    return stream ? stream->_mark : -1;
}

POSITION ion_stream_get_marked_length(ION_STREAM *stream)
{
    if (!stream || !_ion_stream_is_mark_open(stream)) return -1;
    // The result is negative when the stream has been moved to a position before its mark.
    return current_position(stream) - stream->_mark;
}
