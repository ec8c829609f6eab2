// The SDK's log sink. Callers pass a printf format that begins with "%s:" (filled by the
// level tag, the first variadic argument) and ends with "\r". By default nothing is written;
// a sink can be installed to receive the messages.
#ifndef QUORSDK_SDKLOG_H
#define QUORSDK_SDKLOG_H

#include <cstdarg>

#include "SDKExport.h"

namespace quorsdk {

extern const char *const kLogError;  // "ERROR:"
extern const char *const kLogWarn;   // "WARN:"
extern const char *const kLogInfo;   // "INFO:"

// Receives (flags, source file, line, format, arguments starting with the level tag).
typedef void (*SdkLogSink)(int flags, const char *file, int line, const char *format,
                           va_list args);

QUORSDK_API void sdkLog(int flags, const char *file, int line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

// Installs a sink (null: the default, which does nothing); answers the previous one.
QUORSDK_API SdkLogSink setSdkLogSink(SdkLogSink sink);

}  // namespace quorsdk

#endif
