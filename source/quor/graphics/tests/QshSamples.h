// Test data of vector icons: Qsh text of a 24 x 24 square, and streams over bytes.
#ifndef QUOR_GRAPHICS_TESTS_QSHSAMPLES_H
#define QUOR_GRAPHICS_TESTS_QSHSAMPLES_H

#include <string>

#include "SimpleIStream.h"

namespace qsh_test {

// One shape: stroke ff0000, fill 00ff00, width 2, a move and three lines round the square
// and a close.
const char kSquare[] = "24\n24\n1\nff0000\n00ff00\n2\n13\n0\n0\n0\n1\n24\n0\n1\n24\n24\n1\n0\n24\n4\n";

// A stream over a copy of the bytes.
inline quorsdk::SharedPtr<quorsdk::__ISimpleIStream> streamOf(const std::string &bytes)
{
    return quorsdk::SharedPtr<quorsdk::__ISimpleIStream>(
        new quorsdk::__SimpleIStream_Buffer(bytes.data(), static_cast<int>(bytes.size()), true));
}

}  // namespace qsh_test

#endif
