#include "interface/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace quor {
namespace {

std::atomic<int> g_level{kLogError};
std::mutex g_outputLock;

void write(LogLevel level, const char *prefix, const char *format, va_list args)
{
    if (g_level.load(std::memory_order_relaxed) < level || !format) return;
    std::lock_guard<std::mutex> lock(g_outputLock);
    std::fputs(prefix, stdout);
    std::vfprintf(stdout, format, args);
    std::fflush(stdout);
}

}  // namespace

void setLogLevel(LogLevel level) { g_level.store(level, std::memory_order_relaxed); }
LogLevel getLogLevel() { return static_cast<LogLevel>(g_level.load(std::memory_order_relaxed)); }

void logError(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    write(kLogError, "QUOR-ERROR:   ", format, args);
    va_end(args);
}

void logVerbose(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    write(kLogVerbose, "QUOR-VERBOSE: ", format, args);
    va_end(args);
}

void logDebug(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    write(kLogDebug, "QUOR-DEBUG:   ", format, args);
    va_end(args);
}

}  // namespace quor
