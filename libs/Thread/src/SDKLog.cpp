/*
 * Forwards log calls to one process-wide sink held in an atomic pointer.
 */
#include "SDKLog.h"

#include <atomic>

namespace quorsdk {

const char *const kLogError = "ERROR:";
const char *const kLogWarn = "WARN:";
const char *const kLogInfo = "INFO:";

namespace {
std::atomic<SdkLogSink> g_sink{nullptr};
}

void sdkLog(int flags, const char *file, int line, const char *format, ...)
{
    // Loaded once, so the null test and the call use the same sink even if another thread replaces
    // it.
    SdkLogSink sink = g_sink.load(std::memory_order_acquire);
    if (!sink || !format) return;
    va_list args;
    va_start(args, format);
    sink(flags, file, line, format, args);
    va_end(args);
}

SdkLogSink setSdkLogSink(SdkLogSink sink)
{
    return g_sink.exchange(sink, std::memory_order_acq_rel);
}

}  // namespace quorsdk
