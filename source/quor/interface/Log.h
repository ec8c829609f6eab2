// The renderer's diagnostics: printf-style lines to standard output, prefixed by their
// level, printed when the one global level admits them.
#ifndef QUOR_INTERFACE_LOG_H
#define QUOR_INTERFACE_LOG_H

namespace quor {

// kLogTrace admits every line, the set-up details of views among them.
enum LogLevel { kLogNone = 0, kLogError = 1, kLogVerbose = 2, kLogDebug = 3, kLogTrace = 6 };

void setLogLevel(LogLevel level);
LogLevel getLogLevel();

void logError(const char *format, ...) __attribute__((format(printf, 1, 2)));
void logVerbose(const char *format, ...) __attribute__((format(printf, 1, 2)));
void logDebug(const char *format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace quor

#endif
