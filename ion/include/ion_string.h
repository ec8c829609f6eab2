/* The library's string record: a length and a pointer to bytes, no terminator. */
#ifndef ION_STRING_H
#define ION_STRING_H

#include "ion_types.h"

/* Plain struct assignment copies the pointer, not the bytes, so both records then share one text
   and depend on its lifetime. */
typedef struct _ion_string {
    /* With no terminator, this is the only bound on value; UTF-8 "é" counts as 2. */
    int32_t length;  /* bytes */
    BYTE   *value;   /* null for the null string */
} ION_STRING;

/* Usable only as an initializer in a declaration, not in an assignment; the NULL value makes it
   the null string. */
#define ION_STRING_INIT { 0, NULL }

ION_BEGIN_DECLS

ION_API ION_STRING *ion_string_init(ION_STRING *str);
ION_API ION_STRING *ion_string_assign_cstr(ION_STRING *str, char *val, SIZE len);
ION_API iERR ion_string_copy_to_owner(hOWNER owner, ION_STRING *dst, ION_STRING *src);
ION_API SIZE ion_string_get_length(const ION_STRING *str);
ION_API BYTE *ion_string_get_bytes(const ION_STRING *str);
ION_API int ion_string_get_byte(const ION_STRING *str, int idx);
ION_API BOOL ion_string_is_null(const ION_STRING *str);
ION_API BOOL ion_string_equals(const ION_STRING *a, const ION_STRING *b);
ION_API char *ion_string_strdup(const ION_STRING *str);
ION_API iERR ion_string_alloc_buffer(hOWNER owner, SIZE size, ION_STRING *str,
                                     BYTE **p_buf, SIZE *p_size);

ION_END_DECLS

#endif
