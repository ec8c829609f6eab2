// Test helper: installs a sink that formats and keeps every SDK log message.
#ifndef QUORSDK_TESTS_LOGCAPTURE_H
#define QUORSDK_TESTS_LOGCAPTURE_H

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "SDKLog.h"

namespace quorsdk_test {

// Routes SDK log messages into a list for the lifetime of the object, then puts the previous sink
// back. The sink is a plain function pointer without a context argument, so the list and its mutex
// are static and shared by all instances; constructing a new one empties the list.
class LogCapture {
public:
    LogCapture() { m_previous = quorsdk::setSdkLogSink(&LogCapture::sink); messages().clear(); }
    ~LogCapture() { quorsdk::setSdkLogSink(m_previous); }

    std::vector<std::string> taken() const
    {
        // The copy is made while the lock is held, so callers can examine it as logging continues.
        std::lock_guard<std::mutex> lock(mutex());
        return messages();
    }

    // Whether exactly this message was logged.
    bool has(const std::string &message) const
    {
        const auto all = taken();
        return std::find(all.begin(), all.end(), message) != all.end();
    }

private:
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string> &messages()
    {
        static std::vector<std::string> v;
        return v;
    }
    static void sink(int, const char *, int, const char *format, va_list args)
    {
        // Longer messages are cut to 1023 characters.
        char text[1024];
        vsnprintf(text, sizeof text, format, args);
        std::lock_guard<std::mutex> lock(mutex());
        messages().push_back(text);
    }
    quorsdk::SdkLogSink m_previous;
};

}  // namespace quorsdk_test

#endif
