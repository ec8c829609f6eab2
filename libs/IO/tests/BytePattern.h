// Test helper: reproducible bytes of every value for stream tests.
#ifndef QUORSDK_TESTS_BYTEPATTERN_H
#define QUORSDK_TESTS_BYTEPATTERN_H

#include <cstddef>
#include <vector>

namespace quorsdk_test {

inline std::vector<unsigned char> pattern(std::size_t n, unsigned seed = 1)
{
    std::vector<unsigned char> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>((i * 31 + seed * 7 + (i >> 8)) & 0xFF);
    return bytes;
}

}  // namespace quorsdk_test

#endif
