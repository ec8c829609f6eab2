/*
 * Writes formatted messages to one log file and moves that file aside as a numbered backup once it
 * grows past a limit. A single LoggerState, reached through state(), holds the stream, the path
 * parts and the byte count, and its mutex guards them. initLogger has to run first, because
 * logMessage drops everything until the state is enabled. The level functions pass through logAt
 * to logMessage, which filters, formats, writes the line and calls rotate when the count is too
 * high. Helpers that take a LoggerState expect the caller to hold the mutex already.
 */
#include "Logger.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <dirent.h>

namespace {

const int kMaxBackupIndex = 10;
const long long kRotateAbove = 1048576;
const size_t kPathBuffer = 512;
const size_t kMessageBuffer = 4096;
const int kTagEstimate = 8;

struct LoggerState {
    std::mutex mutex;
    bool enabled = false;
    int threshold = 0;
    char folder[kPathBuffer] = {0};
    const char *baseName = "";
    const char *extension = "";
    size_t backupNameLength = 0;
    int backupIndex = 0;
    long long byteCount = 0;
    bool pathsFit = false;
    std::ofstream stream;
};

// The static is built on first use, so a call from another static object's constructor already
// finds a valid, disabled state.
LoggerState &state()
{
    static LoggerState s;
    return s;
}

const char *levelTag(int level)
{
    static const std::pair<int, const char *> tags[] = {
        {kLogFatal, "FATAL"}, {kLogError, "ERROR"}, {kLogAssert, "ASSERT"}, {kLogWarn, "WARN"},
        {kLogInfo, "INFO"},   {kLogTimer, "TIMER"}, {kLogDebug, "DEBUG"}};
    for (const auto &t : tags)
        if (t.first == level) return t.second;
    return "";
}

// False when the path does not fit the buffer.
bool currentPath(const LoggerState &s, char *out)
{
    // snprintf returns the length the full text would need, so a result of 512 or more means the
    // path was cut and must not be used.
    const int n = std::snprintf(out, kPathBuffer, "%s/%s.%s", s.folder, s.baseName, s.extension);
    return n >= 0 && static_cast<size_t>(n) < kPathBuffer;
}

bool backupPath(const LoggerState &s, int index, char *out)
{
    const int n = std::snprintf(out, kPathBuffer, "%s/%s_%02d.%s", s.folder, s.baseName, index, s.extension);
    return n >= 0 && static_cast<size_t>(n) < kPathBuffer;
}

void openCurrent(LoggerState &s, std::ios::openmode mode)
{
    char path[kPathBuffer];
    if (s.stream.is_open()) s.stream.close();
    // Error bits from an earlier failure would block the reopened stream. When no file can be
    // opened, failbit is set on purpose so that later writes do nothing.
    s.stream.clear();
    if (!s.pathsFit || !currentPath(s, path)) {
        s.stream.setstate(std::ios::failbit);
        return;
    }
    s.stream.open(path, mode);
    if (!s.stream.is_open()) s.stream.setstate(std::ios::failbit);
}

// The first gap among the existing backups, scanned in name order.
int findBackupIndex(const LoggerState &s)
{
    DIR *dir = ::opendir(s.folder);
    if (!dir) return 0;
    const std::string prefix = std::string(s.baseName) + "_";
    const std::string suffix = std::string(".") + s.extension;
    std::vector<std::string> matches;
    while (dirent *e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.size() == prefix.size() + 2 + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            matches.push_back(name);
    }
    ::closedir(dir);
    std::sort(matches.begin(), matches.end());
    int index = 0;
    // Sorting puts _00 before _01, so index counts up in step with the names. With _00, _01 and
    // _03 present, the third name holds 3 while index is 2, and 2 is returned. Without a gap the
    // count stops at 10.
    for (const std::string &name : matches) {
        if (index >= kMaxBackupIndex) break;
        const char a = name[prefix.size()], b = name[prefix.size() + 1];
        if (name.size() == s.backupNameLength && a >= '0' && a <= '9' && b >= '0' && b <= '9') {
            if ((a - '0') * 10 + (b - '0') != index) break;
        }
        ++index;
    }
    return index;
}

// Renames the current file to the backup at backupIndex, then deletes the following number so that
// findBackupIndex meets a gap after a restart. With backupIndex 10 the file becomes _10, the index
// wraps to 0 and _00 is removed.
void rotate(LoggerState &s)
{
    s.stream.close();
    char from[kPathBuffer], to[kPathBuffer];
    const bool named = currentPath(s, from) && backupPath(s, s.backupIndex, to);
    if (!named || std::rename(from, to) != 0) {
        // The file stays where it is: keep writing to it rather than losing it.
        openCurrent(s, std::ios::out | std::ios::app);
        // Counting restarts although the file kept its contents, so the rename is tried again
        // after about another 1 MiB and not on the very next message.
        s.byteCount = 0;
        return;
    }
    s.byteCount = 0;
    if (++s.backupIndex > kMaxBackupIndex) s.backupIndex = 0;
    char next[kPathBuffer];
    if (backupPath(s, s.backupIndex, next)) std::remove(next);
    openCurrent(s, std::ios::out | std::ios::trunc);
}

// "[Www Mmm dd hh:mm:ss UTC yyyy]" in English whatever the process locale.
size_t formatTimeStamp(char *out, size_t size)
{
    static const char *days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    const int n = std::snprintf(out, size, "[%s %s %02d %02d:%02d:%02d UTC %d]", days[tm.tm_wday % 7],
                                months[tm.tm_mon % 12], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                                tm.tm_year + 1900);
    // snprintf can report more than it stored; the cap keeps the result equal to the characters
    // really in out.
    return n < 0 ? 0 : std::min(static_cast<size_t>(n), size - 1);
}

void logAt(int level, const char *format, va_list args) __attribute__((format(printf, 2, 0)));
void logAt(int level, const char *format, va_list args)
{
    logMessage(level, format, args);
}

}  // namespace

// The folder is copied, but baseName and extension are kept as pointers, so the caller must keep
// those strings alive while the logger is in use. A second call closes the open file and starts
// over with the new settings.
void initLogger(const int &threshold, const char *folder, const char *baseName, const char *extension)
{
    LoggerState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.stream.is_open()) s.stream.close();
    s.baseName = baseName ? baseName : "";
    s.extension = extension ? extension : "";
    // The 4 stands for the underscore, two digits and the dot: "app" and "log" give 10, the length
    // of app_00.log.
    s.backupNameLength = std::strlen(s.baseName) + std::strlen(s.extension) + 4;
    s.threshold = threshold;
    const char *f = folder ? folder : "";
    s.pathsFit = std::strlen(f) < kPathBuffer;
    std::snprintf(s.folder, kPathBuffer, "%s", s.pathsFit ? f : "");
    char probe[kPathBuffer];
    // Indexes 0 to 10 all print as two digits, so probing with 10 settles the length for every
    // backup name.
    s.pathsFit = s.pathsFit && currentPath(s, probe) && backupPath(s, kMaxBackupIndex, probe);
    s.backupIndex = s.pathsFit ? findBackupIndex(s) : 0;
    openCurrent(s, std::ios::out | std::ios::app);
    s.byteCount = 0;
    if (s.stream.is_open()) {
        // Bytes from earlier runs count towards the limit. The seek comes first because a stream
        // opened for appending need not report the end before its first write.
        s.stream.seekp(0, std::ios::end);
        const std::streamoff end = s.stream.tellp();
        s.byteCount = end > 0 ? static_cast<long long>(end) : 0;
    }
    s.enabled = true;
}

void closeLogger()
{
    LoggerState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.enabled && s.stream.is_open()) s.stream.close();
    s.enabled = false;
}

int getLogLevel()
{
    LoggerState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.threshold;
}

void logMessage(const int &level, const char *format, va_list args)
{
    LoggerState &s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // Larger levels are more detailed: with threshold kLogWarn (3), an ERROR (1) passes and an
        // INFO (4) is dropped before any formatting.
        if (!s.enabled || level > s.threshold) return;
    }
    char message[kMessageBuffer];
    const int n = std::vsnprintf(message, sizeof message, format ? format : "", args);
    if (n < 0) message[0] = '\0';
    message[kMessageBuffer - 1] = '\0';  // a longer message is cut at 4095 characters
    const size_t length = std::strlen(message);

    std::lock_guard<std::mutex> lock(s.mutex);
    // Formatting ran without the lock, so closeLogger or initLogger may have changed the state
    // meanwhile.
    if (!s.enabled || level > s.threshold) return;
    char stamp[64];
    const size_t stampLength = formatTimeStamp(stamp, sizeof stamp);
    s.stream << stamp << '[' << levelTag(level) << "] ";
    s.stream.write(message, static_cast<std::streamsize>(length));
    // endl flushes, so a finished line has left the stream's buffer even if the process dies right
    // after.
    s.stream << std::endl;
    // The estimate is exact for a four-letter tag: "[INFO] " and the line end make 8 bytes. FATAL
    // makes 9 and is counted one short.
    s.byteCount += static_cast<long long>(length + stampLength) + kTagEstimate;
    if (s.byteCount > kRotateAbove) rotate(s);
}

// va_start must run inside the variadic function itself, so the macro repeats that frame for each
// level and hands the list on.
#define FOLIMOR_LOG_FUNCTION(name, level)     \
    void name(const char *format, ...)        \
    {                                         \
        va_list args;                         \
        va_start(args, format);               \
        logAt(level, format, args);           \
        va_end(args);                         \
    }

FOLIMOR_LOG_FUNCTION(logFatal, kLogFatal)
FOLIMOR_LOG_FUNCTION(logError, kLogError)
FOLIMOR_LOG_FUNCTION(logAssert, kLogAssert)
FOLIMOR_LOG_FUNCTION(logWarn, kLogWarn)
FOLIMOR_LOG_FUNCTION(logInfo, kLogInfo)
FOLIMOR_LOG_FUNCTION(logTimer, kLogTimer)
FOLIMOR_LOG_FUNCTION(logDebug, kLogDebug)
