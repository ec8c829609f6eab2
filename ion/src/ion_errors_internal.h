// Error-return helpers for the library's own units.
#ifndef ION_ERRORS_INTERNAL_H
#define ION_ERRORS_INTERNAL_H

#include "ion_errors.h"

// Passes a failure through the error hook and returns it.
static inline iERR ion_fail(iERR err)
{
    if (err != IERR_OK) ion_helpers_error_hook();
    return err;
}

// Evaluates x; returns its error code from the calling function when non-zero.
#define ION_CHECK(x)                         \
    do {                                     \
        iERR ion_check_err_ = (x);           \
        if (ion_check_err_ != IERR_OK)       \
            return ion_fail(ion_check_err_); \
    } while (0)

#endif
