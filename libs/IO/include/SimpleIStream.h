// The SDK's input byte streams: the interface and its implementations over a FILE, a path
// opened for each read, memory, a shared file and a byte range of a shared file or stream.
#ifndef QUORSDK_SIMPLEISTREAM_H
#define QUORSDK_SIMPLEISTREAM_H

#include <cstdint>
#include <cstdio>

#include "FileWrapper.h"
#include "Mutex.h"
#include "SDKExport.h"
#include "SDKMemory.h"
#include "SharedPtr.h"

namespace quorsdk {

class QUORSDK_API __ISimpleIStream {
public:
    QUORSDK_DECLARE_ALLOCATION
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

// Over an open FILE, or a path opened "rb" (the stream exists even when it did not open).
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
    FileWrapper *m_wrapper;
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
// seek-and-read under the file's mutex. Owns the FILE from construction on.
class QUORSDK_API MultiAccessFile {
public:
    QUORSDK_DECLARE_ALLOCATION
    explicit MultiAccessFile(FILE *file);
    ~MultiAccessFile();
    MultiAccessFile(const MultiAccessFile &) = delete;
    MultiAccessFile &operator=(const MultiAccessFile &) = delete;

    // 12 without a file; 14 when nothing was read (also when the seek fails); else 0.
    int readAt(int64_t offset, void *buffer, int length, int *countRead);
    // 0 without a file.
    int64_t getSize();

private:
    Mutex m_mutex;
    FILE *m_file;
    FileWrapper *m_wrapper;
};

class QUORSDK_API __SimpleIStream_SharedFile : public __ISimpleIStream {
public:
    explicit __SimpleIStream_SharedFile(const SharedPtr<MultiAccessFile> &file);

    int read(void *buffer, int length) override;
    bool isValid() override;
    bool seek(int64_t position) override;
    int64_t tell() override;
    int64_t getSize() override;

private:
    SharedPtr<MultiAccessFile> m_file;
    int64_t m_position;
};

// A byte range (offset, length) of a shared file or of another stream.
class QUORSDK_API __SimpleIStream_Chunk : public __ISimpleIStream {
public:
    __SimpleIStream_Chunk(const SharedPtr<MultiAccessFile> &file, int64_t offset, int64_t length);
    __SimpleIStream_Chunk(const SharedPtr<__ISimpleIStream> &source, int64_t offset, int64_t length);

    int read(void *buffer, int length) override;
    bool isValid() override;
    bool seek(int64_t position) override;
    int64_t tell() override;
    int64_t getSize() override;

private:
    SharedPtr<MultiAccessFile> m_file;
    int64_t m_position;
    SharedPtr<__ISimpleIStream> m_source;
    int64_t m_offset;
    int64_t m_length;
};

}  // namespace quorsdk

#endif
