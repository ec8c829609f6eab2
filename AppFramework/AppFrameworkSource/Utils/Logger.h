// The application's log: one process-wide file with a UTC time stamp and a level tag on
// every line, a level threshold, and rotation into at most 10 numbered backups
// (base_00.ext .. base_10.ext, one number always free) once the file passes 1 MiB.
// Calls before initLogger are dropped. Every call may come from any thread; a call is
// serialised as a whole, rotation included. Outside text goes in as a "%s" argument,
// never as the format.
#ifndef TOMEUTILS_LOGGER_H
#define TOMEUTILS_LOGGER_H

#include <cstdarg>

enum LogLevel { kLogFatal = 0, kLogError, kLogAssert, kLogWarn, kLogInfo, kLogTimer, kLogDebug };

// The current file is <folder>/<base>.<extension>; it is opened for appending.
void initLogger(const int &threshold, const char *folder, const char *baseName, const char *extension);
void closeLogger();
int getLogLevel();

void logMessage(const int &level, const char *format, va_list args) __attribute__((format(printf, 2, 0)));
void logFatal(const char *format, ...) __attribute__((format(printf, 1, 2)));
void logError(const char *format, ...) __attribute__((format(printf, 1, 2)));
void logAssert(const char *format, ...) __attribute__((format(printf, 1, 2)));
void logWarn(const char *format, ...) __attribute__((format(printf, 1, 2)));
void logInfo(const char *format, ...) __attribute__((format(printf, 1, 2)));
void logTimer(const char *format, ...) __attribute__((format(printf, 1, 2)));
void logDebug(const char *format, ...) __attribute__((format(printf, 1, 2)));

#endif
