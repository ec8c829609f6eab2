#include "SimpleIStream.h"

#include <algorithm>
#include <cstring>

#include "FileSystemUtils.h"
#include "SDKLog.h"
#include "SDKResult.h"

namespace quorsdk {

namespace {

// Size of an open file by seeking to its end; the position is restored.
int64_t sizeOfFile(FileWrapper &file)
{
    int64_t position = file.tell();
    if (!file.seek(0, SEEK_END)) return 0;
    int64_t size = file.tell();
    file.seek(position, SEEK_SET);
    return size < 0 ? 0 : size;
}

}  // namespace

__ISimpleIStream::~__ISimpleIStream() {}

// ---- File

__SimpleIStream_File::__SimpleIStream_File(FILE *file, bool ownsFile)
    : m_file(file), m_ownsFile(ownsFile), m_wrapper(new FileWrapper(file))
{
}

__SimpleIStream_File::__SimpleIStream_File(const char *path)
    : m_file(FileSystemUtils::openFile(path, "rb")), m_ownsFile(false), m_wrapper(nullptr)
{
    m_ownsFile = m_file != nullptr;
    m_wrapper = new FileWrapper(m_file);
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

__SimpleIStream_LazyFileLoad::__SimpleIStream_LazyFileLoad(const char *path)
    : m_path(nullptr), m_position(0)
{
    if (!path) return;
    std::size_t n = std::strlen(path);
    m_path = static_cast<char *>(sdkAlloc(n + 1, __FILE__, __LINE__));
    if (m_path) std::memcpy(m_path, path, n + 1);
}

__SimpleIStream_LazyFileLoad::~__SimpleIStream_LazyFileLoad()
{
    sdkFree(m_path);
}

int __SimpleIStream_LazyFileLoad::read(void *buffer, int length)
{
    if (!m_path) return 0;
    FILE *file = FileSystemUtils::openFile(m_path, "rb");
    if (!file) {
        sdkLog(0, __FILE__, __LINE__, "%s:Unable to open file:%s currentPosition:%lld\r", kLogError,
               m_path, static_cast<long long>(m_position));
        return 0;
    }
    FileWrapper wrapper(file);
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
    FILE *file = FileSystemUtils::openFile(m_path, "rb");
    if (!file) return 0;
    FileWrapper wrapper(file);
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
        m_owned = static_cast<unsigned char *>(sdkAlloc(n ? n : 1, __FILE__, __LINE__));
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
    if (m_copied) sdkFree(m_owned);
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
    : m_file(file), m_wrapper(file ? new FileWrapper(file) : nullptr)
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
        return kResultFileNotOpened;
    }
    int count = 0;
    {
        ScopedMutexLock lock(&m_mutex);
        if (offset >= 0 && m_wrapper->seek(offset, SEEK_SET)) count = m_wrapper->read(buffer, length);
    }
    if (countRead) *countRead = count;
    return count == 0 ? kResultReadNothing : QUORSDK_OK;
}

int64_t MultiAccessFile::getSize()
{
    if (!m_wrapper) return 0;
    ScopedMutexLock lock(&m_mutex);
    if (!m_wrapper->seek(0, SEEK_END)) return 0;
    int64_t size = m_wrapper->tell();
    return size < 0 ? 0 : size;
}

// ---- SharedFile

__SimpleIStream_SharedFile::__SimpleIStream_SharedFile(const SharedPtr<MultiAccessFile> &file)
    : m_file(file), m_position(0)
{
}

int __SimpleIStream_SharedFile::read(void *buffer, int length)
{
    if (!m_file) return 0;
    int count = 0;
    if (m_file->readAt(m_position, buffer, length, &count) != QUORSDK_OK) return 0;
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

__SimpleIStream_Chunk::__SimpleIStream_Chunk(const SharedPtr<MultiAccessFile> &file, int64_t offset,
                                             int64_t length)
    : m_file(file), m_position(0), m_offset(offset), m_length(length)
{
}

__SimpleIStream_Chunk::__SimpleIStream_Chunk(const SharedPtr<__ISimpleIStream> &source, int64_t offset,
                                             int64_t length)
    : m_position(0), m_source(source), m_offset(offset), m_length(length)
{
}

int __SimpleIStream_Chunk::read(void *buffer, int length)
{
    // Nothing outside the chunk is ever read.
    if (!buffer || length <= 0 || m_position < 0 || m_position >= m_length) return 0;
    int64_t wanted = std::min<int64_t>(length, m_length - m_position);
    int count = 0;
    if (m_source) {
        if (!m_source->seek(m_offset + m_position)) return 0;
        count = m_source->read(buffer, static_cast<int>(wanted));
    } else if (m_file) {
        if (m_file->readAt(m_offset + m_position, buffer, static_cast<int>(wanted), &count) != QUORSDK_OK)
            return 0;
    } else {
        return 0;
    }
    m_position += count;
    return count;
}

bool __SimpleIStream_Chunk::isValid()
{
    return m_source || m_file;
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

}  // namespace quorsdk
