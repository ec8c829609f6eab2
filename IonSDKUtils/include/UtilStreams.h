// Byte streams of the utility library: input streams over a FILE, a path opened for each
// read, memory, a shared file and a byte range of a shared file; output streams over a FILE
// and into a chain of memory blocks, and the stream that reads such a chain back.
#ifndef IONSDKUTILS_UTILSTREAMS_H
#define IONSDKUTILS_UTILSTREAMS_H

#include <cstdint>
#include <cstdio>
#include <vector>

#include <boost/thread/shared_mutex.hpp>

#include "FileWrapper.h"
#include "SDKExport.h"
#include "UtilSharedPtr.h"

namespace fileutil {

class QUORSDK_API __ISimpleIStream {
public:
    __ISimpleIStream() {}
    virtual ~__ISimpleIStream();
    __ISimpleIStream(const __ISimpleIStream &) = delete;
    __ISimpleIStream &operator=(const __ISimpleIStream &) = delete;

    // Bytes copied into buffer; 0 at the end or on any failure.
    virtual int read(void *buffer, int length) = 0;
    virtual bool isValid() = 0;
    // Position from the start; true when accepted.
    virtual bool seek(int64_t position) = 0;
    virtual int64_t tell() = 0;
    virtual int64_t getSize() = 0;
};

class QUORSDK_API __ISimpleOStream {
public:
    __ISimpleOStream() {}
    virtual ~__ISimpleOStream();
    __ISimpleOStream(const __ISimpleOStream &) = delete;
    __ISimpleOStream &operator=(const __ISimpleOStream &) = delete;

    // Bytes written.
    virtual int write(const void *data, int length) = 0;
    virtual bool isValid() = 0;
    virtual bool seek(int64_t position) = 0;
    virtual int64_t tell() = 0;
};

// Over an open FILE, or a path opened "r" (the stream exists even when it did not open).
class QUORSDK_API __SimpleIStream_File : public __ISimpleIStream {
public:
    __SimpleIStream_File(FILE *file, bool ownsFile);
    explicit __SimpleIStream_File(const char *path);
    ~__SimpleIStream_File() override;

    int read(void *buffer, int length) override;
    bool isValid() override;
    bool seek(int64_t position) override;
    int64_t tell() override;
    int64_t getSize() override;

private:
    FILE *m_file;
    bool m_ownsFile;
    quorsdk::FileWrapper *m_wrapper;
};

// Over a path that is opened for each read and size query; no file stays open.
class QUORSDK_API __SimpleIStream_LazyFileLoad : public __ISimpleIStream {
public:
    explicit __SimpleIStream_LazyFileLoad(const char *path);
    ~__SimpleIStream_LazyFileLoad() override;

    int read(void *buffer, int length) override;
    bool isValid() override;
    bool seek(int64_t position) override;
    int64_t tell() override;
    int64_t getSize() override;

private:
    char *m_path;
    int64_t m_position;
};

// Over memory: a copy of the bytes, or the caller's bytes (which must outlive the stream).
class QUORSDK_API __SimpleIStream_Buffer : public __ISimpleIStream {
public:
    __SimpleIStream_Buffer(const void *data, int length, bool copy);
    ~__SimpleIStream_Buffer() override;

    int read(void *buffer, int length) override;
    bool isValid() override;
    bool seek(int64_t position) override;
    int64_t tell() override;
    int64_t getSize() override;

protected:
    unsigned char *m_owned;
    const unsigned char *m_start;
    const unsigned char *m_current;
    const unsigned char *m_end;
    bool m_copied;
};

// One open file read by several streams, each with its own position; every read is one
// seek-and-read under the file's lock. Owns the FILE from construction on.
class QUORSDK_API MultiAccessFile {
public:
    explicit MultiAccessFile(FILE *file);
    ~MultiAccessFile();
    MultiAccessFile(const MultiAccessFile &) = delete;
    MultiAccessFile &operator=(const MultiAccessFile &) = delete;

    // 1 without a file or when nothing was read; else 0.
    int readAt(int64_t offset, void *buffer, int length, int *countRead);
    // 0 without a file.
    int64_t getSize();

private:
    boost::shared_mutex m_mutex;
    FILE *m_file;
    quorsdk::FileWrapper *m_wrapper;
};

class QUORSDK_API __SimpleIStream_SharedFile : public __ISimpleIStream {
public:
    explicit __SimpleIStream_SharedFile(const memoryutil::SharedPtr<MultiAccessFile> &file);

    int read(void *buffer, int length) override;
    bool isValid() override;
    bool seek(int64_t position) override;
    int64_t tell() override;
    int64_t getSize() override;

private:
    memoryutil::SharedPtr<MultiAccessFile> m_file;
    int64_t m_position;
};

// A byte range (offset, length) of a shared file.
class QUORSDK_API __SimpleIStream_Chunk : public __ISimpleIStream {
public:
    __SimpleIStream_Chunk(const memoryutil::SharedPtr<MultiAccessFile> &file, int64_t offset, int64_t length);

    int read(void *buffer, int length) override;
    bool isValid() override;
    bool seek(int64_t position) override;
    int64_t tell() override;
    int64_t getSize() override;

private:
    memoryutil::SharedPtr<MultiAccessFile> m_file;
    int64_t m_position;
    int64_t m_offset;
    int64_t m_length;
};

// Over an open FILE, or a path opened "w" (not valid when it could not be created).
class QUORSDK_API __SimpleOStream_File : public __ISimpleOStream {
public:
    __SimpleOStream_File(FILE *file, bool ownsFile);
    explicit __SimpleOStream_File(const char *path);
    ~__SimpleOStream_File() override;

    int write(const void *data, int length) override;
    bool isValid() override;
    bool seek(int64_t position) override;
    int64_t tell() override;

    // Flushes, and closes the file when owned; false when a write could not be completed.
    bool close();

private:
    FILE *m_file;
    bool m_ownsFile;
    quorsdk::FileWrapper *m_wrapper;
};

// Into a chain of 2048-byte blocks, 2047 of them data; the byte after the written data is 0.
// A negative write length writes the NUL-terminated text at the data pointer.
class QUORSDK_API __SimpleOStream_Buffer : public __ISimpleOStream {
public:
    static const int kBlockSize = 2048;
    static const int kBlockData = 2047;

    __SimpleOStream_Buffer();
    ~__SimpleOStream_Buffer() override;

    int write(const void *data, int length) override;
    bool isValid() override;
    bool seek(int64_t position) override;
    int64_t tell() override;

    // Reads from the cursor up to the end of the written data.
    int readBack(void *buffer, int length);
    // Bytes written (the furthest position reached by a write).
    int64_t writtenSize() const { return m_writtenEnd; }

private:
    void selectBlock(int index);
    void terminate();

    std::vector<char *> m_blocks;
    int m_index;
    char *m_blockStart;
    char *m_cursor;
    char *m_dataEnd;
    int64_t m_writtenEnd;
};

// Reads a buffer output stream back from its start.
class QUORSDK_API __SimpleIStream_Passthrough : public __ISimpleIStream {
public:
    __SimpleIStream_Passthrough(__SimpleOStream_Buffer *buffer, bool ownsBuffer);
    ~__SimpleIStream_Passthrough() override;

    int read(void *buffer, int length) override;
    bool isValid() override;
    bool seek(int64_t position) override;
    int64_t tell() override;
    // Unknown: -1.
    int64_t getSize() override;

private:
    __SimpleOStream_Buffer *m_buffer;
    bool m_ownsBuffer;
};

}  // namespace fileutil

#endif
