// ION_STRING operations.
#include <cstdlib>
#include <cstring>

#include "ion_alloc.h"
#include "ion_errors_internal.h"
#include "ion_string.h"

ION_STRING *ion_string_init(ION_STRING *str)
{
    if (str) {
        str->length = 0;
        str->value = nullptr;
    }
    return str;
}

// Stores the pointer without copying, so val must stay valid as long as str is used.
ION_STRING *ion_string_assign_cstr(ION_STRING *str, char *val, SIZE len)
{
    if (!str) return nullptr;
    // Keeps val even at zero length: a null val gives a null string, a non-null one an empty
    // string that ion_string_is_null reports as not null.
    if (len <= 0) {
        str->length = 0;
        str->value = (BYTE *)val;
        return str;
    }
    if (!val) return nullptr;
    str->length = len;
    str->value = (BYTE *)val;
    return str;
}

iERR ion_string_copy_to_owner(hOWNER owner, ION_STRING *dst, ION_STRING *src)
{
    if (!owner || !dst || !src || src->length < 0 || (src->length > 0 && !src->value))
        return ion_fail(IERR_INVALID_ARG);
    // A zero length also goes through the allocator, and a null result then still counts as out of
    // memory.
    BYTE *buf = (BYTE *)ion_allocation_alloc_with_owner(owner, src->length);
    if (!buf) {
        dst->length = 0;
        dst->value = nullptr;
        return ion_fail(IERR_NO_MEMORY);
    }
    if (src->length > 0) std::memcpy(buf, src->value, (size_t)src->length);
    // dst changes only after the copy, so passing the same string as src and dst works.
    dst->value = buf;
    dst->length = src->length;
    return IERR_OK;
}

SIZE ion_string_get_length(const ION_STRING *str)
{
    return str ? str->length : 0;
}

BYTE *ion_string_get_bytes(const ION_STRING *str)
{
    return str ? str->value : nullptr;
}

int ion_string_get_byte(const ION_STRING *str, int idx)
{
    // 255 is also what a stored 0xFF byte returns, so only the index range tells them apart.
    if (!str || !str->value || idx < 0 || idx >= str->length) return 255;
    return str->value[idx];
}

BOOL ion_string_is_null(const ION_STRING *str)
{
    return (!str || !str->value) ? TRUE : FALSE;
}

BOOL ion_string_equals(const ION_STRING *a, const ION_STRING *b)
{
    if (a == b) return TRUE;
    if (!a || !b || a->length != b->length) return FALSE;
    // Lengths match here, so a null string equals an empty one.
    if (a->length <= 0) return TRUE;
    if (!a->value || !b->value) return a->value == b->value ? TRUE : FALSE;
    return std::memcmp(a->value, b->value, (size_t)a->length) == 0 ? TRUE : FALSE;
}

char *ion_string_strdup(const ION_STRING *str)
{
    if (!str || !str->value || str->length < 0) return nullptr;
    // One extra byte holds the terminator: length 3 allocates 4. The caller releases the result
    // with free().
    char *out = (char *)std::malloc((size_t)str->length + 1);
    if (!out) return nullptr;
    if (str->length > 0) std::memcpy(out, str->value, (size_t)str->length);
    out[str->length] = '\0';
    return out;
}

iERR ion_string_alloc_buffer(hOWNER owner, SIZE size, ION_STRING *str, BYTE **p_buf,
                             SIZE *p_size)
{
    if (!owner || !str || !p_buf || !p_size || size < 0) return ion_fail(IERR_INVALID_ARG);
    BYTE *buf = (BYTE *)ion_allocation_alloc_with_owner(owner, size);
    if (!buf) return ion_fail(IERR_NO_MEMORY);
    str->value = buf;
    // Length starts at 0 whatever the capacity; *p_size alone reports the room available.
    str->length = 0;
    *p_buf = buf;
    *p_size = size;
    return IERR_OK;
}
