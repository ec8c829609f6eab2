// Fakes installed for the renderer's services, and the library shut down after each test.
#ifndef QUOR_TESTS_LIBRARYFIXTURE_H
#define QUOR_TESTS_LIBRARYFIXTURE_H

#include <gtest/gtest.h>

#include <cstring>

#include "interface/Quor.h"
#include "services/testing/FakeServices.h"

namespace quor_test {

inline quor::LibraryConfig makeConfig(const char *bundle = "", int32_t cacheBytes = 64 << 20)
{
    quor::LibraryConfig config{};
    std::strncpy(config.bundlePath, bundle, sizeof(config.bundlePath) - 1);
    config.cacheBytes = cacheBytes;
    return config;
}

template <template <class> class Mode = ::testing::NiceMock>
class LibraryTest : public ::testing::Test {
protected:
    // Whatever a test left started is shut down against quiet fakes.
    void TearDown() override
    {
        quor::testing::FakeServiceSet<::testing::NiceMock> quiet;
        quor::shutdown();
    }
    quor::testing::FakeServiceSet<Mode> fakes;
};

}  // namespace quor_test

#endif
