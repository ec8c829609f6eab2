/*
 * Passes reads, writes, seeks and position queries on to a C FILE pointer, and answers with zero
 * or false when there is no file.
 */
#include "FileWrapper.h"

#include <sys/types.h>

namespace quorsdk {

int FileWrapper::read(void *buffer, int length)
{
    if (!m_file || !buffer || length <= 0) return 0;
    return static_cast<int>(std::fread(buffer, 1, static_cast<std::size_t>(length), m_file));
}

bool FileWrapper::seek(int64_t offset, int origin)
{
    if (!m_file) return false;
    // fseeko and ftello work with off_t, so offsets don't depend on the width of long.
    return fseeko(m_file, static_cast<off_t>(offset), origin) == 0;
}

int64_t FileWrapper::tell()
{
    if (!m_file) return 0;
    return static_cast<int64_t>(ftello(m_file));
}

int FileWrapper::write(const void *data, int length)
{
    if (!m_file || !data || length <= 0) return 0;
    return static_cast<int>(std::fwrite(data, 1, static_cast<std::size_t>(length), m_file));
}

}  // namespace quorsdk
