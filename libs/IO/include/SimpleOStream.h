// The SDK's output byte streams (over a FILE or path, into a chain of memory blocks, into a
// shared byte vector) and the pass-through stream that reads a block chain back.
#ifndef QUORSDK_SIMPLEOSTREAM_H
#define QUORSDK_SIMPLEOSTREAM_H

#include <cstdint>
#include <cstdio>
#include <vector>

#include "FileWrapper.h"
#include "SDKExport.h"
#include "SDKMemory.h"
#include "SharedPtr.h"
#include "SimpleIStream.h"

namespace quorsdk {

typedef std::vector<unsigned char> ByteVector;

class QUORSDK_API __ISimpleOStream {
public:
    QUORSDK_DECLARE_ALLOCATION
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

// Over an open FILE, or a path opened "wb" (not valid when it could not be created).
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
    FileWrapper *m_wrapper;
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

    Vector<char *> m_blocks;
    int m_index;
    char *m_blockStart;
    char *m_cursor;
    char *m_dataEnd;
    int64_t m_writtenEnd;
};

// Into a byte vector that the creator keeps too; bytes are inserted at the write position.
class QUORSDK_API __SimpleOStream_SharedBuffer : public __ISimpleOStream {
public:
    explicit __SimpleOStream_SharedBuffer(const SharedPtr<ByteVector> &vector);

    int write(const void *data, int length) override;
    bool isValid() override;
    // Cuts the vector to position bytes; false beyond its size.
    bool seek(int64_t position) override;
    int64_t tell() override;

private:
    SharedPtr<ByteVector> m_vector;
    int64_t m_position;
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

}  // namespace quorsdk

#endif
