#include "UtilStreams.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "FileSystemUtils.h"

namespace fileutil {

namespace {

// Size of an open file by seeking to its end; the position is restored.
int64_t sizeOfFile(quorsdk::FileWrapper &file)
{
    int64_t position = file.tell();
    if (!file.seek(0, SEEK_END)) return 0;
    int64_t size = file.tell();
    file.seek(position, SEEK_SET);
    return size < 0 ? 0 : size;
}

}  // namespace

__ISimpleIStream::~__ISimpleIStream() {}
__ISimpleOStream::~__ISimpleOStream() {}

// ---- File

__SimpleIStream_File::__SimpleIStream_File(FILE *file, bool ownsFile)
    : m_file(file), m_ownsFile(ownsFile), m_wrapper(new quorsdk::FileWrapper(file))
{
}

__SimpleIStream_File::__SimpleIStream_File(const char *path)
    : m_file(quorsdk::FileSystemUtils::openFile(path, "r")), m_ownsFile(false), m_wrapper(nullptr)
{
    m_ownsFile = m_file != nullptr;
    m_wrapper = new quorsdk::FileWrapper(m_file);
}

__SimpleIStream_File::~__SimpleIStream_File()
{
    if (m_ownsFile && m_file) std::fclose(m_file);
    delete m_wrapper;
}

int __SimpleIStream_File::read(void *buffer, int length)
{
    if (!buffer || length <= 0 || !m_wrapper) return 0;
    return m_wrapper->read(buffer, length);
}

bool __SimpleIStream_File::isValid()
{
    return m_wrapper != nullptr;
}

bool __SimpleIStream_File::seek(int64_t position)
{
    if (!m_wrapper || !m_file) return false;
    return m_wrapper->seek(position, SEEK_SET);
}

int64_t __SimpleIStream_File::tell()
{
    return m_wrapper ? m_wrapper->tell() : 0;
}

int64_t __SimpleIStream_File::getSize()
{
    if (!m_wrapper || !m_file) return 0;
    return sizeOfFile(*m_wrapper);
}

// ---- LazyFileLoad

__SimpleIStream_LazyFileLoad::__SimpleIStream_LazyFileLoad(const char *path) : m_path(nullptr), m_position(0)
{
    if (!path) return;
    std::size_t n = std::strlen(path);
    m_path = static_cast<char *>(std::malloc(n + 1));
    if (m_path) std::memcpy(m_path, path, n + 1);
}

__SimpleIStream_LazyFileLoad::~__SimpleIStream_LazyFileLoad()
{
    std::free(m_path);
}

int __SimpleIStream_LazyFileLoad::read(void *buffer, int length)
{
    if (!m_path) return 0;
    FILE *file = quorsdk::FileSystemUtils::openFile(m_path, "rb");
    if (!file) {
        std::printf("Unable to open file:%s currentPosition:%lld", m_path, static_cast<long long>(m_position));
        return 0;
    }
    quorsdk::FileWrapper wrapper(file);
    int count = 0;
    if (buffer && length > 0 && wrapper.seek(m_position, SEEK_SET)) count = wrapper.read(buffer, length);
    std::fclose(file);
    m_position += count;
    return count;
}

bool __SimpleIStream_LazyFileLoad::isValid()
{
    return m_path != nullptr;
}

bool __SimpleIStream_LazyFileLoad::seek(int64_t position)
{
    m_position = position;
    return true;
}

int64_t __SimpleIStream_LazyFileLoad::tell()
{
    return m_position;
}

int64_t __SimpleIStream_LazyFileLoad::getSize()
{
    if (!m_path) return 0;
    FILE *file = quorsdk::FileSystemUtils::openFile(m_path, "rb");
    if (!file) return 0;
    quorsdk::FileWrapper wrapper(file);
    int64_t size = sizeOfFile(wrapper);
    std::fclose(file);
    return size;
}

// ---- Buffer

__SimpleIStream_Buffer::__SimpleIStream_Buffer(const void *data, int length, bool copy)
    : m_owned(nullptr), m_start(nullptr), m_current(nullptr), m_end(nullptr), m_copied(false)
{
    if (!data) return;
    std::size_t n = length > 0 ? static_cast<std::size_t>(length) : 0;
    if (copy) {
        m_owned = static_cast<unsigned char *>(std::malloc(n ? n : 1));
        if (!m_owned) return;
        if (n) std::memcpy(m_owned, data, n);
        m_copied = true;
        m_start = m_owned;
    } else {
        m_start = static_cast<const unsigned char *>(data);
    }
    m_current = m_start;
    m_end = m_start + n;
}

__SimpleIStream_Buffer::~__SimpleIStream_Buffer()
{
    std::free(m_owned);
}

int __SimpleIStream_Buffer::read(void *buffer, int length)
{
    if (!m_start || !buffer || length <= 0) return 0;
    std::size_t n = std::min(static_cast<std::size_t>(length), static_cast<std::size_t>(m_end - m_current));
    if (n) std::memcpy(buffer, m_current, n);
    m_current += n;
    return static_cast<int>(n);
}

bool __SimpleIStream_Buffer::isValid()
{
    return m_start != nullptr;
}

bool __SimpleIStream_Buffer::seek(int64_t position)
{
    if (!m_start || position < 0 || position > m_end - m_start) return false;
    m_current = m_start + position;
    return true;
}

int64_t __SimpleIStream_Buffer::tell()
{
    return m_current - m_start;
}

int64_t __SimpleIStream_Buffer::getSize()
{
    return m_end - m_start;
}

// ---- MultiAccessFile

MultiAccessFile::MultiAccessFile(FILE *file)
    : m_file(file), m_wrapper(file ? new quorsdk::FileWrapper(file) : nullptr)
{
}

MultiAccessFile::~MultiAccessFile()
{
    delete m_wrapper;
    if (m_file) std::fclose(m_file);
}

int MultiAccessFile::readAt(int64_t offset, void *buffer, int length, int *countRead)
{
    if (!m_wrapper) {
        if (countRead) *countRead = 0;
        return 1;
    }
    int count = 0;
    {
        std::lock_guard<boost::shared_mutex> lock(m_mutex);
        if (offset >= 0 && m_wrapper->seek(offset, SEEK_SET)) count = m_wrapper->read(buffer, length);
    }
    if (countRead) *countRead = count;
    return count == 0 ? 1 : 0;
}

int64_t MultiAccessFile::getSize()
{
    if (!m_wrapper) return 0;
    std::lock_guard<boost::shared_mutex> lock(m_mutex);
    if (!m_wrapper->seek(0, SEEK_END)) return 0;
    int64_t size = m_wrapper->tell();
    return size < 0 ? 0 : size;
}

// ---- SharedFile

__SimpleIStream_SharedFile::__SimpleIStream_SharedFile(const memoryutil::SharedPtr<MultiAccessFile> &file)
    : m_file(file), m_position(0)
{
}

int __SimpleIStream_SharedFile::read(void *buffer, int length)
{
    if (!m_file) return 0;
    int count = 0;
    if (m_file->readAt(m_position, buffer, length, &count) != 0) return 0;
    m_position += count;
    return count;
}

bool __SimpleIStream_SharedFile::isValid()
{
    return static_cast<bool>(m_file);
}

bool __SimpleIStream_SharedFile::seek(int64_t position)
{
    m_position = position;
    return true;
}

int64_t __SimpleIStream_SharedFile::tell()
{
    return m_position;
}

int64_t __SimpleIStream_SharedFile::getSize()
{
    return m_file ? m_file->getSize() : 0;
}

// ---- Chunk

__SimpleIStream_Chunk::__SimpleIStream_Chunk(const memoryutil::SharedPtr<MultiAccessFile> &file, int64_t offset,
                                             int64_t length)
    : m_file(file), m_position(0), m_offset(offset), m_length(length)
{
}

int __SimpleIStream_Chunk::read(void *buffer, int length)
{
    // Nothing outside the chunk is ever read.
    if (!m_file || !buffer || length <= 0 || m_position < 0 || m_position >= m_length) return 0;
    int64_t wanted = std::min<int64_t>(length, m_length - m_position);
    int count = 0;
    if (m_file->readAt(m_offset + m_position, buffer, static_cast<int>(wanted), &count) != 0) return 0;
    m_position += count;
    return count;
}

bool __SimpleIStream_Chunk::isValid()
{
    return static_cast<bool>(m_file);
}

bool __SimpleIStream_Chunk::seek(int64_t position)
{
    m_position = position;
    return true;
}

int64_t __SimpleIStream_Chunk::tell()
{
    return m_position;
}

int64_t __SimpleIStream_Chunk::getSize()
{
    return m_length;
}

// ---- Output file

__SimpleOStream_File::__SimpleOStream_File(FILE *file, bool ownsFile)
    : m_file(file), m_ownsFile(ownsFile), m_wrapper(new quorsdk::FileWrapper(file))
{
}

__SimpleOStream_File::__SimpleOStream_File(const char *path)
    : m_file(quorsdk::FileSystemUtils::openFile(path, "w")), m_ownsFile(true), m_wrapper(nullptr)
{
    m_wrapper = new quorsdk::FileWrapper(m_file);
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
        if (m_wrapper) *m_wrapper = quorsdk::FileWrapper(nullptr);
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

// ---- Output buffer

__SimpleOStream_Buffer::__SimpleOStream_Buffer()
    : m_index(-1), m_blockStart(nullptr), m_cursor(nullptr), m_dataEnd(nullptr), m_writtenEnd(0)
{
}

__SimpleOStream_Buffer::~__SimpleOStream_Buffer()
{
    for (char *block : m_blocks) std::free(block);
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
                auto *block = static_cast<char *>(std::calloc(1, kBlockSize));
                if (!block) break;
                try {
                    m_blocks.push_back(block);
                } catch (const std::bad_alloc &) {
                    std::free(block);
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
    if (position >= 0 && b < m_blocks.size()) {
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

}  // namespace fileutil
