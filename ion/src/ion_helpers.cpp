// Number text, surrogates, enumeration names, escapes, tracing and the error hook.
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "ion_errors_internal.h"
#include "ion_helpers.h"

namespace {

std::atomic<int> g_error_flag{0};
std::atomic<bool> g_trace_on{false};

// Size of the per-thread ring in ion_helpers_bad_value_name: a returned name is overwritten by the
// eleventh later call on the same thread.
constexpr int kBadNameBuffers = 11;
// 128 characters and the terminating NUL.
constexpr int kBadNameSize = 129;

// Formats into a local array first, so a buffer that is too small is left untouched and the result
// is null. The longest 64-bit text, -9223372036854775808, has 20 characters, so to_chars cannot
// run out of room in tmp.
template <typename T>
char *int_to_text(T value, char *buf, SIZE buf_size)
{
    if (!buf || buf_size <= 0) return nullptr;
    char tmp[24];
    auto res = std::to_chars(tmp, tmp + sizeof(tmp), value);
    size_t len = (size_t)(res.ptr - tmp);
    // The extra one is for the NUL: 123 needs a buf_size of at least 4.
    if (len + 1 > (size_t)buf_size) return nullptr;
    std::memcpy(buf, tmp, len);
    buf[len] = '\0';
    return buf;
}

}  // namespace

int ion_helpers_error_hook(void)
{
    int v = g_error_flag.load(std::memory_order_relaxed) ? 1 : 0;
    g_error_flag.store(v, std::memory_order_relaxed);
    return v;
}

char *ion_helpers_itoa(int32_t value, char *buf, SIZE buf_size)
{
    return int_to_text(value, buf, buf_size);
}

char *ion_helpers_i64toa(int64_t value, char *buf, SIZE buf_size)
{
    return int_to_text(value, buf, buf_size);
}

// Returns the index of the first zero byte, or -1 when there is none, the pointer is null or n is
// not positive.
int ion_helpers_find_nul(const BYTE *bytes, SIZE n)
{
    if (!bytes) return -1;
    for (SIZE i = 0; i < n; i++)
        if (bytes[i] == 0) return i;
    return -1;
}

uint32_t ion_helpers_abs(int32_t value)
{
    // Negating in unsigned arithmetic keeps INT32_MIN defined: its magnitude 2147483648 does not
    // fit an int32_t.
    return value < 0 ? 0u - (uint32_t)value : (uint32_t)value;
}

uint64_t ion_helpers_abs64(int64_t value)
{
    // The 0u widens to 64 bits before the subtraction, so INT64_MIN gives 2^63.
    return value < 0 ? 0u - (uint64_t)value : (uint64_t)value;
}

iERR ion_helpers_int64_from_magnitude(uint64_t magnitude, BOOL is_negative, int64_t *p_value)
{
    if (!p_value) return ion_fail(IERR_NULL_VALUE);
    const uint64_t top = (uint64_t)1 << 63;
    // With the top bit set the magnitude is at least 2^63, and the only signed value that matches
    // is INT64_MIN. Below that, the cast and the negation after this block cannot overflow.
    if (magnitude & top) {
        if (is_negative && magnitude == top) {
            *p_value = INT64_MIN;
            return IERR_OK;
        }
        return ion_fail(IERR_NUMERIC_OVERFLOW);
    }
    *p_value = is_negative ? -(int64_t)magnitude : (int64_t)magnitude;
    return IERR_OK;
}

BOOL ion_helpers_has_version_marker(const BYTE *bytes, SIZE length)
{
    // The length test must come first, because the comparison reads ION_VERSION_MARKER_LENGTH
    // bytes. Bytes after the marker are not looked at.
    if (!bytes || length < ION_VERSION_MARKER_LENGTH) return FALSE;
    return std::memcmp(bytes, ION_VERSION_MARKER, ION_VERSION_MARKER_LENGTH) == 0 ? TRUE : FALSE;
}

// The argument is an int, so a negative end-of-input value can be passed to these three tests and
// gives false.
BOOL ion_helpers_is_high_surrogate(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
BOOL ion_helpers_is_low_surrogate(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
BOOL ion_helpers_is_surrogate(int unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

int ion_helpers_combine_surrogates(int high, int low)
{
    // The masks drop the surrogate tags: 0xD83D and 0xDE00 leave 0x3D and 0x200, which join to
    // 0xF600 and give 0x1F600. The offset has to be added, not ORed, since the high half can
    // already occupy bit 16.
    return (((high & 0x3FF) << 10) | (low & 0x3FF)) + 0x10000;
}

int ion_helpers_high_surrogate(int code_point)
{
    // Meant for code points from 0x10000 to 0x10FFFF: 0x1F600 less the offset is 0xF600, whose
    // upper ten bits 0x3D give 0xD83D. The low half, 0x200, gives 0xDE00 in
    // ion_helpers_low_surrogate.
    return 0xD800 | (((code_point - 0x10000) >> 10) & 0x3FF);
}

int ion_helpers_low_surrogate(int code_point)
{
    return 0xDC00 | ((code_point - 0x10000) & 0x3FF);
}

// Encodes the low 24 bits, top six first, and needs room for five bytes. 0x4D616E splits into 19,
// 22, 5 and 46 and gives "TWFu". No padding is produced, so a caller with fewer than three bytes
// has to handle that.
void ion_helpers_base64_quad(int32_t value, char *out)
{
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (!out) return;
    for (int i = 0; i < 4; i++) out[i] = kAlphabet[(value >> (18 - 6 * i)) & 0x3F];
    out[4] = '\0';
}

const char *ion_helpers_escape_char(int c)
{
    switch (c) {
    case 0: return "\\0";
    case 7: return "\\a";
    case 8: return "\\b";
    case 9: return "\\t";
    case 10: return "\\n";
    case 11: return "\\v";
    case 12: return "\\f";
    case 13: return "\\r";
    case '"': return "\\\"";
    case '\'': return "\\'";
    case '\\': return "\\\\";
    default: break;
    }
    static const char kHex[] = "0123456789ABCDEF";
    // One buffer per thread: the text holds until the next call on this thread that reaches this
    // point, unlike the literals above. Only the low eight bits of c are shown, so 27 gives \x1B,
    // and an ordinary letter such as A gives \x41.
    thread_local char buf[5];
    buf[0] = '\\';
    buf[1] = 'x';
    buf[2] = kHex[(c >> 4) & 0xF];
    buf[3] = kHex[c & 0xF];
    buf[4] = '\0';
    return buf;
}

// Builds text such as "42: Bad ION_TYPE" and cuts it at 128 characters. The caller must not free
// the result.
const char *ion_helpers_bad_value_name(int64_t value, const char *message)
{
    thread_local char buffers[kBadNameBuffers][kBadNameSize];
    thread_local int next = 0;
    char *buf = buffers[next];
    next = (next + 1) % kBadNameBuffers;
    // Leaves the last byte for the NUL, so both copy loops may run right up to end.
    char *end = buf + kBadNameSize - 1;
    char *p = std::to_chars(buf, end, value).ptr;
    const char *sep = ": ";
    for (const char *s = sep; *s && p < end; s++) *p++ = *s;
    for (const char *s = message ? message : ""; *s && p < end; s++) *p++ = *s;
    *p = '\0';
    return buf;
}

const char *ion_helpers_type_name(ION_TYPE type)
{
    switch (type) {
    case tid_EOF: return "tid_EOF";
    case tid_none: return "tid_none";
    case tid_NULL: return "tid_NULL";
    case tid_BOOL: return "tid_BOOL";
    case tid_INT: return "tid_INT";
    case tid_FLOAT: return "tid_FLOAT";
    case tid_DECIMAL: return "tid_DECIMAL";
    case tid_TIMESTAMP: return "tid_TIMESTAMP";
    case tid_SYMBOL: return "tid_SYMBOL";
    case tid_STRING: return "tid_STRING";
    case tid_CLOB: return "tid_CLOB";
    case tid_BLOB: return "tid_BLOB";
    case tid_STRUCT: return "tid_STRUCT";
    case tid_LIST: return "tid_LIST";
    case tid_SEXP: return "tid_SEXP";
    case tid_DATAGRAM: return "tid_DATAGRAM";
    // Known types return literals; an unknown one returns ring text that later calls overwrite, so
    // keep a copy if it must last.
    default: return ion_helpers_bad_value_name(type, "Bad ION_TYPE");
    }
}

const char *ion_helpers_output_type_name(ION_WRITER_OUTPUT_TYPE type)
{
    switch (type) {
    case iWOT_UNKNOWN: return "iWOT_UNKNOWN";
    case iWOT_UTF8: return "iWOT_UTF8";
    case iWOT_BINARY: return "iWOT_BINARY";
    case iWOT_PRETTY_UTF8: return "iWOT_PRETTY_UTF8";
    default: return ion_helpers_bad_value_name(type, "Bad ION_WRITER_OUTPUT_TYPE");
    }
}

// Returns a pointer into path, so it lives only as long as path does. Both slash styles count, and
// a path that ends in a separator gives an empty string.
const char *ion_helpers_file_base_name(const char *path)
{
    if (!path) return nullptr;
    const char *base = path;
    for (const char *p = path; *p; p++)
        if (*p == '/' || *p == '\\') base = p + 1;
    return base;
}

static void trace_line(const char *what, const char *file, int line, long depth)
{
    const char *base = ion_helpers_file_base_name(file);
    std::fprintf(stderr, "%s, %s, %d, %ld\n", what, base ? base : "\"<missing file name>\"",
                 line, depth);
}

// The depth grows whether or not tracing is on, so callers can nest without testing the flag.
long ion_helpers_trace_enter(const char *file, int line, long depth)
{
    if (g_trace_on.load(std::memory_order_relaxed)) trace_line("ENTER", file, line, depth);
    return depth + 1;
}

// Hands result back unchanged, which lets a return expression be wrapped in the call.
long ion_helpers_trace_exit(const char *file, int line, long depth, long result)
{
    if (g_trace_on.load(std::memory_order_relaxed)) trace_line("EXIT", file, line, depth);
    return result;
}

ION_TYPE ion_helpers_type_of_binary(int binary_type)
{
    switch (binary_type) {
    case 0: return tid_NULL;
    case 1: return tid_BOOL;
    // Codes 2 and 3 share one type, so the mapping does not reverse exactly:
    // ion_helpers_binary_type_of gives 2 for tid_INT and never 3.
    case 2:
    case 3: return tid_INT;
    case 4: return tid_FLOAT;
    case 5: return tid_DECIMAL;
    case 6: return tid_TIMESTAMP;
    case 7: return tid_SYMBOL;
    case 8: return tid_STRING;
    case 9: return tid_CLOB;
    case 10: return tid_BLOB;
    case 11: return tid_LIST;
    case 12: return tid_SEXP;
    case 13: return tid_STRUCT;
    default: return tid_none;
    }
}

int ion_helpers_binary_type_of(ION_TYPE type)
{
    switch (type) {
    case tid_NULL: return 0;
    case tid_BOOL: return 1;
    case tid_INT: return 2;
    case tid_FLOAT: return 4;
    case tid_DECIMAL: return 5;
    case tid_TIMESTAMP: return 6;
    case tid_SYMBOL: return 7;
    case tid_STRING: return 8;
    case tid_CLOB: return 9;
    case tid_BLOB: return 10;
    case tid_LIST: return 11;
    case tid_SEXP: return 12;
    case tid_STRUCT: return 13;
    // Types without a binary code, such as tid_EOF and tid_DATAGRAM, give -2, which lies outside
    // the codes 0 to 13.
    default: return -2;
    }
}
