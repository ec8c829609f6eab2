#include "SimpleOStream.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "FileSystemUtils.h"

namespace quorsdk {

__ISimpleOStream::~__ISimpleOStream() {}

// ---- File

__SimpleOStream_File::__SimpleOStream_File(FILE *file, bool ownsFile)
    : m_file(file), m_ownsFile(ownsFile), m_wrapper(new FileWrapper(file))
{
}

__SimpleOStream_File::__SimpleOStream_File(const char *path)
    : m_file(FileSystemUtils::openFile(path, "wb")), m_ownsFile(true), m_wrapper(nullptr)
{
    m_wrapper = new FileWrapper(m_file);
}

__SimpleOStream_File::~__SimpleOStream_File()
{
    close();
    delete m_wrapper;
}

bool __SimpleOStream_File::close()
{
    if (!m_file) return false;
    bool ok = std::fflush(m_file) == 0 && !std::ferror(m_file);
    if (m_ownsFile) {
        ok = (std::fclose(m_file) == 0) && ok;
        m_file = nullptr;
        if (m_wrapper) *m_wrapper = FileWrapper(nullptr);
    }
    return ok;
}

int __SimpleOStream_File::write(const void *data, int length)
{
    if (!m_file || !m_wrapper || length <= 0) return 0;
    return m_wrapper->write(data, length);
}

bool __SimpleOStream_File::isValid()
{
    return m_file != nullptr;
}

bool __SimpleOStream_File::seek(int64_t position)
{
    return m_wrapper && m_wrapper->seek(position, SEEK_SET);
}

int64_t __SimpleOStream_File::tell()
{
    return m_wrapper ? m_wrapper->tell() : 0;
}

// ---- Buffer

__SimpleOStream_Buffer::__SimpleOStream_Buffer()
    : m_index(-1), m_blockStart(nullptr), m_cursor(nullptr), m_dataEnd(nullptr), m_writtenEnd(0)
{
}

__SimpleOStream_Buffer::~__SimpleOStream_Buffer()
{
    for (char *block : m_blocks) sdkFree(block);
}

void __SimpleOStream_Buffer::selectBlock(int index)
{
    m_index = index;
    m_blockStart = m_blocks[static_cast<std::size_t>(index)];
    m_cursor = m_blockStart;
    m_dataEnd = m_blockStart + kBlockData;
}

// The byte after the data is 0; bytes written earlier beyond an in-place overwrite stay.
void __SimpleOStream_Buffer::terminate()
{
    int64_t position = tell();
    if (position >= m_writtenEnd) {
        m_writtenEnd = position;
        *m_cursor = 0;
    }
}

int __SimpleOStream_Buffer::write(const void *data, int length)
{
    if (!data) return 0;
    auto *from = static_cast<const char *>(data);
    if (length == 1 && m_cursor && m_cursor < m_dataEnd) {
        *m_cursor++ = *from;
        terminate();
        return 1;
    }
    int64_t remaining = length < 0 ? static_cast<int64_t>(std::strlen(from)) : length;
    int64_t total = 0;
    while (remaining > 0) {
        if (m_cursor == m_dataEnd) {
            int next = m_index + 1;
            if (static_cast<std::size_t>(next) == m_blocks.size()) {
                // New blocks are cleared so that nothing of the heap's past shows through.
                auto *block = static_cast<char *>(sdkCalloc(1, kBlockSize));
                if (!block) break;
                try {
                    m_blocks.push_back(block);
                } catch (const std::bad_alloc &) {
                    sdkFree(block);
                    break;
                }
            }
            selectBlock(next);
        }
        int64_t n = std::min<int64_t>(remaining, m_dataEnd - m_cursor);
        std::memcpy(m_cursor, from, static_cast<std::size_t>(n));
        m_cursor += n;
        from += n;
        remaining -= n;
        total += n;
    }
    if (m_cursor) terminate();
    return static_cast<int>(total);
}

bool __SimpleOStream_Buffer::isValid()
{
    return true;
}

bool __SimpleOStream_Buffer::seek(int64_t position)
{
    if (m_blocks.empty()) return false;
    uint64_t b = static_cast<uint64_t>(position) / kBlockData;
    if (b < m_blocks.size()) {
        selectBlock(static_cast<int>(b));
        m_cursor = m_blockStart + (static_cast<uint64_t>(position) - b * kBlockData);
        return true;
    }
    // Beyond the blocks: the cursor goes to the end of the written data.
    int last = static_cast<int>(m_blocks.size()) - 1;
    selectBlock(last);
    int64_t inLast = m_writtenEnd - static_cast<int64_t>(last) * kBlockData;
    m_cursor = m_blockStart + std::max<int64_t>(0, std::min<int64_t>(inLast, kBlockData));
    return false;
}

int64_t __SimpleOStream_Buffer::tell()
{
    if (m_index < 0) return 0;
    return static_cast<int64_t>(m_index) * kBlockData + (m_cursor - m_blockStart);
}

int __SimpleOStream_Buffer::readBack(void *buffer, int length)
{
    if (!buffer || length <= 0 || m_index < 0) return 0;
    int64_t available = m_writtenEnd - tell();
    if (available <= 0) return 0;
    int64_t wanted = std::min<int64_t>(length, available);
    auto *to = static_cast<char *>(buffer);
    int64_t copied = 0;
    while (copied < wanted) {
        if (m_cursor == m_dataEnd) {
            if (static_cast<std::size_t>(m_index) + 1 >= m_blocks.size()) break;
            selectBlock(m_index + 1);
        }
        int64_t n = std::min<int64_t>(wanted - copied, m_dataEnd - m_cursor);
        std::memcpy(to + copied, m_cursor, static_cast<std::size_t>(n));
        m_cursor += n;
        copied += n;
    }
    return static_cast<int>(copied);
}

// ---- SharedBuffer

__SimpleOStream_SharedBuffer::__SimpleOStream_SharedBuffer(const SharedPtr<ByteVector> &vector)
    : m_vector(vector), m_position(0)
{
}

int __SimpleOStream_SharedBuffer::write(const void *data, int length)
{
    if (!m_vector || !data) return 0;
    auto *from = static_cast<const unsigned char *>(data);
    std::size_t n = length < 0 ? std::strlen(static_cast<const char *>(data)) : static_cast<std::size_t>(length);
    ByteVector &v = *m_vector;
    std::size_t at = std::min(static_cast<std::size_t>(m_position), v.size());
    try {
        v.insert(v.begin() + static_cast<std::ptrdiff_t>(at), from, from + n);
    } catch (const std::bad_alloc &) {
        return 0;
    } catch (const std::length_error &) {
        return 0;
    }
    m_position = static_cast<int64_t>(at + n);
    return static_cast<int>(n);
}

bool __SimpleOStream_SharedBuffer::isValid()
{
    return true;
}

bool __SimpleOStream_SharedBuffer::seek(int64_t position)
{
    if (!m_vector || position < 0 || static_cast<uint64_t>(position) > m_vector->size()) return false;
    m_vector->resize(static_cast<std::size_t>(position));
    m_position = position;
    return true;
}

int64_t __SimpleOStream_SharedBuffer::tell()
{
    return m_position;
}

// ---- Passthrough

__SimpleIStream_Passthrough::__SimpleIStream_Passthrough(__SimpleOStream_Buffer *buffer, bool ownsBuffer)
    : m_buffer(buffer), m_ownsBuffer(ownsBuffer)
{
    if (m_buffer) m_buffer->seek(0);
}

__SimpleIStream_Passthrough::~__SimpleIStream_Passthrough()
{
    if (m_ownsBuffer) delete m_buffer;
}

int __SimpleIStream_Passthrough::read(void *buffer, int length)
{
    return m_buffer ? m_buffer->readBack(buffer, length) : 0;
}

bool __SimpleIStream_Passthrough::isValid()
{
    return m_buffer && m_buffer->isValid();
}

bool __SimpleIStream_Passthrough::seek(int64_t position)
{
    return m_buffer && m_buffer->seek(position);
}

int64_t __SimpleIStream_Passthrough::tell()
{
    return m_buffer ? m_buffer->tell() : 0;
}

int64_t __SimpleIStream_Passthrough::getSize()
{
    return -1;
}

}  // namespace quorsdk
