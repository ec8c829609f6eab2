// Test helper: a binary storage over freshly initialised symbol tables for each test, a
// folder for its container files, and containers over bytes registered with the storage.
#ifndef QUORSDK_TESTS_BINARYSTORAGEFIXTURE_H
#define QUORSDK_TESTS_BINARYSTORAGEFIXTURE_H

#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "BinaryContainer.h"
#include "BinaryStorage.h"
#include "ContainerBuilder.h"
#include "StorageTempDir.h"
#include "SymbolTable.h"

namespace container_test {

class BinaryStorageTest : public testing::Test {
protected:
    void SetUp() override
    {
        quorsdk::SymbolTable::initialize();
        m_storage.reset(new quorsdk::BinaryStorage());
    }
    void TearDown() override
    {
        m_storage.reset();
        quorsdk::SymbolTable::terminate();
    }

    // A container over the bytes, written to a new file and registered (header not read).
    std::unique_ptr<quorsdk::BinaryContainer> registered(const Bytes &bytes)
    {
        std::string path = ContainerBuilder::write(m_dir, "c" + std::to_string(m_files++), bytes);
        uint16_t id = 0;
        EXPECT_EQ(m_storage->getFileManager()->registerFile(path.c_str(), id), 0);
        return std::unique_ptr<quorsdk::BinaryContainer>(new quorsdk::BinaryContainer(id, m_storage.get()));
    }

    storage_test::TempDir m_dir;
    int m_files = 0;
    std::unique_ptr<quorsdk::BinaryStorage> m_storage;
};

}  // namespace container_test

#endif
