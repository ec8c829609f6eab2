// Test inputs: compressible text-like bytes and incompressible random bytes, both fixed.
#ifndef DATACOMPRESSIONSDK_TESTS_TESTDATA_H
#define DATACOMPRESSIONSDK_TESTS_TESTDATA_H

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace dcs_test {

// Takes raw mt19937 values, whose sequence the C++ standard fixes, so a size and seed give the
// same bytes with every standard library.
inline std::vector<std::uint8_t> textBytes(std::size_t size, unsigned seed = 1)
{
    static const char *const words[] = {"chapter ", "the ", "storyline ", "section ", "of ",
                                        "book ", "a ", "page\n", "reader ", "text "};
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> out;
    // The loop may overshoot before the final resize: the longest word has 10 characters, so by at
    // most 9.
    out.reserve(size + 16);
    while (out.size() < size) {
        const char *w = words[rng() % 10];
        out.insert(out.end(), w, w + std::strlen(w));
    }
    out.resize(size);
    return out;
}

inline std::vector<std::uint8_t> randomBytes(std::size_t size, unsigned seed = 7)
{
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> out(size);
    for (auto &b : out) b = static_cast<std::uint8_t>(rng());
    return out;
}

}  // namespace dcs_test

#endif
