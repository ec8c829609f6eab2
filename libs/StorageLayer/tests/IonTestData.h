// Test helpers: binary Ion made with the Ion writer, and a stream handler that hands a
// byte vector to a reader in small pieces.
#ifndef QUORSDK_TESTS_IONTESTDATA_H
#define QUORSDK_TESTS_IONTESTDATA_H

#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "ion.h"

namespace storage_test {

inline ION_STRING ionText(const char *text)
{
    ION_STRING s;
    s.length = static_cast<int32_t>(std::strlen(text));
    s.value = reinterpret_cast<BYTE *>(const_cast<char *>(text));
    return s;
}

inline std::vector<BYTE> binaryIon(const std::function<void(ION_WRITER *)> &body)
{
    std::vector<BYTE> buffer(1 << 16);
    ION_WRITER_OPTIONS options{};
    options.output_as_binary = 1;
    ION_WRITER *w = nullptr;
    EXPECT_EQ(ion_writer_open_buffer(&w, buffer.data(), static_cast<SIZE>(buffer.size()), &options), 0);
    body(w);
    POSITION size = 0;
    EXPECT_EQ(ion_writer_finish(w, &size), 0);
    EXPECT_EQ(ion_writer_close(w), 0);
    buffer.resize(static_cast<std::size_t>(size));
    return buffer;
}

inline std::vector<BYTE> binaryInt(int value)
{
    return binaryIon([value](ION_WRITER *w) { ion_writer_write_int(w, value); });
}

// Hands out the bytes 7 at a time.
struct ByteSource {
    explicit ByteSource(const std::vector<BYTE> &b) : bytes(b) {}
    std::vector<BYTE> bytes;
    std::size_t at = 0;

    static iERR fill(ION_USER_STREAM *user)
    {
        auto *self = static_cast<ByteSource *>(user->handler_state);
        std::size_t left = self->bytes.size() - self->at;
        if (left == 0) {
            user->curr = user->limit = nullptr;
            return IERR_EOF;
        }
        std::size_t n = left < 7 ? left : 7;
        user->curr = self->bytes.data() + self->at;
        user->limit = user->curr + n;
        self->at += n;
        return IERR_OK;
    }
};

// The first value of the reader as an int; -1 when there is none.
inline int firstInt(ION_READER *reader)
{
    ION_TYPE type = tid_none;
    int value = -1;
    if (ion_reader_next(reader, &type) != 0 || type != tid_INT) return -1;
    if (ion_reader_read_int(reader, &value) != 0) return -1;
    return value;
}

}  // namespace storage_test

#endif
