// Test support: binary Ion made with the Ion writer (fields and symbols as the steps write
// them, no local symbol table unless the steps write one).
#ifndef FOLIMOR_TEST_SUPPORT_IONWRITERBYTES_H
#define FOLIMOR_TEST_SUPPORT_IONWRITERBYTES_H

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ion.h"

namespace folimor_test {

// An Ion string over the text (not copied).
inline ION_STRING ionText(const char *text)
{
    ION_STRING s;
    s.length = static_cast<SIZE>(std::strlen(text));
    s.value = reinterpret_cast<BYTE *>(const_cast<char *>(text));
    return s;
}

inline ION_STRING ionText(const std::string &text)
{
    ION_STRING s;
    s.length = static_cast<SIZE>(text.size());
    s.value = reinterpret_cast<BYTE *>(const_cast<char *>(text.data()));
    return s;
}

// The bytes written by the steps into a buffer of the given capacity.
inline std::vector<BYTE> binaryIon(const std::function<void(ION_WRITER *)> &steps, std::size_t capacity = 1 << 16)
{
    std::vector<BYTE> buffer(capacity);
    ION_WRITER_OPTIONS options{};
    options.output_as_binary = 1;
    ION_WRITER *w = nullptr;
    EXPECT_EQ(ion_writer_open_buffer(&w, buffer.data(), static_cast<SIZE>(buffer.size()), &options), 0);
    steps(w);
    POSITION size = 0;
    EXPECT_EQ(ion_writer_finish(w, &size), 0);
    EXPECT_EQ(ion_writer_close(w), 0);
    buffer.resize(static_cast<std::size_t>(size));
    return buffer;
}

}  // namespace folimor_test

#endif
