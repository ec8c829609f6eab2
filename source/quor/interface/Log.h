// The renderer's diagnostics: printf-style lines to standard output, prefixed by their
// class, printed when the one global level admits them. Levels run from 0 (silent) to 6
// (everything); until one is set the level counts as 2. Errors print from 2, debug lines
// from 5, verbose lines at 6.
#ifndef QUOR_INTERFACE_LOG_H
#define QUOR_INTERFACE_LOG_H

namespace quor {

const int kLogLevelUnset = -1;
const int kLogLevelDefault = 2;
const int kLogLevelError = 2;
const int kLogLevelDebug = 5;
const int kLogLevelVerbose = 6;

// Stores the level when it lies in 0..6; any other value is ignored.
void setLogLevel(int level);
// The stored level, or 2 while none is set.
int getLogLevel();
// The level as getLogLevel reports it is at least the given one.
bool isLogLevelEnabled(int level);
// Back to the start-up state (no level set).
void resetLogLevel();

void logError(const char *format, ...) __attribute__((format(printf, 1, 2)));
void logVerbose(const char *format, ...) __attribute__((format(printf, 1, 2)));
void logDebug(const char *format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace quor

#endif
