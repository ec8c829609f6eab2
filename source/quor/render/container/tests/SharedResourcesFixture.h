// A test with the book factory and the shared resource bundles set up, faked services and a
// temporary folder for the bundles it writes.
#ifndef QUOR_TESTS_SHAREDRESOURCESFIXTURE_H
#define QUOR_TESTS_SHAREDRESOURCESFIXTURE_H

#include <gtest/gtest.h>

#include "BookFactory.h"
#include "ContainerBuilder.h"
#include "render/container/SharedResources.h"
#include "services/testing/FakeServices.h"

namespace quor_test {

class SharedResourcesFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        quorsdk::BookFactory::initialize();
        quor::initSharedResources();
    }
    void TearDown() override
    {
        quor::releaseSharedResources();
        quorsdk::BookFactory::terminate();
    }

    quor::testing::FakeServiceSet<::testing::NiceMock> fakes;
    storage_test::TempDir m_dir;
};

}  // namespace quor_test

#endif
