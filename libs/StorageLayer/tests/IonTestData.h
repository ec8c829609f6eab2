// Test helpers: binary Ion made with the Ion writer, and a stream handler that hands a
// byte vector to a reader in small pieces.
#ifndef QUORSDK_TESTS_IONTESTDATA_H
#define QUORSDK_TESTS_IONTESTDATA_H

#include <vector>

#include <gtest/gtest.h>

#include "IonWriterBytes.h"
#include "ion.h"

namespace storage_test {

using folimor_test::binaryIon;
using folimor_test::ionText;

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
