/* Small helpers: number text, surrogates, names of enumeration values, escapes. */
#ifndef ION_HELPERS_H
#define ION_HELPERS_H

#include "ion_types.h"
#include "ion_errors.h"

ION_BEGIN_DECLS

ION_API char *ion_helpers_itoa(int32_t value, char *buf, SIZE buf_size);
ION_API char *ion_helpers_i64toa(int64_t value, char *buf, SIZE buf_size);
ION_API int ion_helpers_find_nul(const BYTE *bytes, SIZE n);
ION_API uint32_t ion_helpers_abs(int32_t value);
ION_API uint64_t ion_helpers_abs64(int64_t value);
ION_API iERR ion_helpers_int64_from_magnitude(uint64_t magnitude, BOOL is_negative,
                                              int64_t *p_value);
ION_API BOOL ion_helpers_has_version_marker(const BYTE *bytes, SIZE length);

ION_API BOOL ion_helpers_is_high_surrogate(int unit);
ION_API BOOL ion_helpers_is_low_surrogate(int unit);
ION_API BOOL ion_helpers_is_surrogate(int unit);
ION_API int ion_helpers_combine_surrogates(int high, int low);
ION_API int ion_helpers_high_surrogate(int code_point);
ION_API int ion_helpers_low_surrogate(int code_point);

/* Four Base64 characters of a 24-bit value and a NUL into out[5]. */
ION_API void ion_helpers_base64_quad(int32_t value, char *out);
/* The text escape of a byte; the returned text is valid until the next call on this thread. */
ION_API const char *ion_helpers_escape_char(int c);

ION_API const char *ion_helpers_type_name(ION_TYPE type);
ION_API const char *ion_helpers_output_type_name(ION_WRITER_OUTPUT_TYPE type);
/* "<value>: <message>" in one of 11 per-thread buffers used in rotation. */
ION_API const char *ion_helpers_bad_value_name(int64_t value, const char *message);
ION_API const char *ion_helpers_file_base_name(const char *path);

ION_API long ion_helpers_trace_enter(const char *file, int line, long depth);
ION_API long ion_helpers_trace_exit(const char *file, int line, long depth, long result);

ION_API ION_TYPE ion_helpers_type_of_binary(int binary_type);
ION_API int ion_helpers_binary_type_of(ION_TYPE type);

ION_END_DECLS

#endif
