/*
 * One process-wide level and one output lock serve the three printf-style entry points, which hand
 * their arguments to a shared writer that filters, prefixes and flushes them.
 */
#include "interface/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace quor {
namespace {

std::atomic<int> g_level{kLogLevelUnset};
std::mutex g_outputLock;

void write(int level, const char *prefix, const char *format, va_list args)
{
    if (!isLogLevelEnabled(level) || !format) return;
    // Held across prefix, body and flush, so that messages from two threads cannot mix within a
    // line; the level test above runs without it.
    std::lock_guard<std::mutex> lock(g_outputLock);
    std::fputs(prefix, stdout);
    std::vfprintf(stdout, format, args);
    std::fflush(stdout);
}

}  // namespace

void setLogLevel(int level)
{
    if (level >= 0 && level <= 6) g_level.store(level, std::memory_order_relaxed);
}

int getLogLevel()
{
    int level = g_level.load(std::memory_order_relaxed);
    // The unset value is -1, so a fresh start reads as 2: errors pass (2 >= 2), debug lines do not
    // (2 >= 5).
    return level < 0 ? kLogLevelDefault : level;
}

bool isLogLevelEnabled(int level) { return getLogLevel() >= level; }

void resetLogLevel() { g_level.store(kLogLevelUnset, std::memory_order_relaxed); }

void logError(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    write(kLogLevelError, "QUOR-ERROR:   ", format, args);
    va_end(args);
}

void logVerbose(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    write(kLogLevelVerbose, "QUOR-VERBOSE: ", format, args);
    va_end(args);
}

void logDebug(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    write(kLogLevelDebug, "QUOR-DEBUG:   ", format, args);
    va_end(args);
}

}  // namespace quor
