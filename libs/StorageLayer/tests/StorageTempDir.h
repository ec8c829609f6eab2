// Test helper: a fresh temporary folder removed with everything in it.
#ifndef QUORSDK_TESTS_STORAGETEMPDIR_H
#define QUORSDK_TESTS_STORAGETEMPDIR_H

#include "TestTempDir.h"

namespace storage_test {

class TempDir : public folimor_test::TempDir {
public:
    TempDir() : folimor_test::TempDir("storage") {}
};

}  // namespace storage_test

#endif
