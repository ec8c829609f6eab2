// The authoring model's logging assertion: a false precondition is written to the SDK log
// (flags 1, the source, the line, "%s" and the condition's text) and the caller carries on.
#ifndef SILQ_SILQASSERT_H
#define SILQ_SILQASSERT_H

#include "SDKLog.h"

#define SILQ_ASSERT(condition, source, text)                          \
    do {                                                              \
        if (!(condition))                                             \
            ::quorsdk::sdkLog(1, source, __LINE__, "%s", text);       \
    } while (0)

#endif
