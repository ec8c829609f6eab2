/* Error codes of the Ion data library: 0 is success, one meaning per number. */
#ifndef ION_ERRORS_H
#define ION_ERRORS_H

#include "ion_types.h"

#define IERR_OK                     0
#define IERR_NO_HANDLE              1   /* a required reader or writer handle is missing */
#define IERR_INVALID_ARG            2   /* missing pointer, or a value out of range */
#define IERR_NO_MEMORY              3
#define IERR_EOF                    4   /* end of stream */
#define IERR_INVALID_STATE          5   /* operation not allowed now */
#define IERR_TOO_MANY_ANNOTATIONS   6
#define IERR_UNRECOGNIZED_FLOAT     7
#define IERR_NULL_VALUE             8
#define IERR_BUFFER_TOO_SMALL       9
#define IERR_INVALID_TIMESTAMP      10
#define IERR_INVALID_UTF8           12
#define IERR_INVALID_VALUE_START    14
#define IERR_INVALID_UTF8_TEXT      15
#define IERR_LOB_TOO_LONG           16
#define IERR_INVALID_BASE64         17
#define IERR_TOKEN_TOO_LONG         18
#define IERR_UNEXPECTED_EOF         20
#define IERR_INVALID_ESCAPE         21
#define IERR_UNEXPECTED_TOKEN       22
#define IERR_INVALID_SYMBOL         24
#define IERR_STEP_OUT_AT_TOP        25
#define IERR_INVALID_TOKEN_KIND     27
#define IERR_INVALID_SYMBOL_TABLE   28
#define IERR_SYMBOL_TABLE_LOCKED    29
#define IERR_DUPLICATE_SYMBOL       30
#define IERR_FIELD_NAME_EXPECTED    33
#define IERR_INVALID_BINARY         34
#define IERR_IMPORT_NOT_FOUND       35
#define IERR_NUMERIC_OVERFLOW       36
#define IERR_UNSUPPORTED_VERSION    37
#define IERR_KEY_ALREADY_EXISTS     41
#define IERR_HAS_LOCAL_SYMBOLS      44
#define IERR_NOT_A_SYMBOL_TABLE     45
#define IERR_MARK_NOT_SET           46
#define IERR_WRITE_ERROR            47
#define IERR_SEEK_ERROR             48
#define IERR_READ_ERROR             49
#define IERR_DUPLICATE_PAGE         50
#define IERR_NEWLINE_IN_STRING      51
#define IERR_LEADING_ZERO           52
#define IERR_UNTERMINATED_LOB       53

ION_BEGIN_DECLS

/* Called on every failing path just before a non-zero code is returned;
   a place for a debugger breakpoint. Returns a private flag (0 or 1). */
ION_API int ion_helpers_error_hook(void);

ION_END_DECLS

#endif
