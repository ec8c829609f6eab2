// A thin holder of a stdio FILE with 64-bit positioning. It never opens or closes the file.
#ifndef QUORSDK_FILEWRAPPER_H
#define QUORSDK_FILEWRAPPER_H

#include <cstdint>
#include <cstdio>

#include "SDKExport.h"
#include "SDKMemory.h"

namespace quorsdk {

class QUORSDK_API FileWrapper {
public:
    QUORSDK_DECLARE_ALLOCATION
    explicit FileWrapper(FILE *file) : m_file(file) {}

    FILE *file() const { return m_file; }
    // Bytes read (0 when there is no file).
    int read(void *buffer, int length);
    // False without a file or when the seek fails.
    bool seek(int64_t offset, int origin);
    // 0 without a file; -1 when the position cannot be read.
    int64_t tell();
    int write(const void *data, int length);

private:
    FILE *m_file;
};

}  // namespace quorsdk

#endif
