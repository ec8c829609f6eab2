// The fuzz input as a file: one memory file per process, rewritten for every input and
// opened through its /proc path, so the storages read it with their own file code.
#ifndef FOLIMOR_FUZZ_FUZZFILES_H
#define FOLIMOR_FUZZ_FUZZFILES_H

#include <sys/mman.h>
#include <unistd.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzCheck.h"

namespace fuzz {

class MemoryFile {
public:
    MemoryFile()
    {
        m_fd = memfd_create("folimor-fuzz", 0);
        FUZZ_CHECK(m_fd >= 0);
        m_path = "/proc/self/fd/" + std::to_string(m_fd);
    }
    // Replaces the file's content with the bytes.
    void write(const uint8_t *data, size_t size)
    {
        FUZZ_CHECK(ftruncate(m_fd, 0) == 0);
        size_t done = 0;
        while (done < size) {
            ssize_t n = pwrite(m_fd, data + done, size - done, static_cast<off_t>(done));
            FUZZ_CHECK(n > 0);
            done += static_cast<size_t>(n);
        }
    }
    const char *path() const { return m_path.c_str(); }

private:
    int m_fd;
    std::string m_path;
};

// Formats each message as a sink would, so a bad format or argument shows, then drops it.
inline void formattingLogSink(int, const char *, int, const char *format, va_list args)
{
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
}

}  // namespace fuzz

#endif
