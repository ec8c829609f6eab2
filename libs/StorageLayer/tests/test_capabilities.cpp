/*
 * Checks the translation of storage results into SDK error codes and the table of storage
 * capabilities that the whole process shares. Registrations add to that table and nothing here
 * removes a row, so the tests that expect exact contents run in a fresh process. The threaded test
 * runs in the common process instead and measures against the number of rows it finds at its
 * start.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "FreshProcess.h"
#include "LogCapture.h"
#include "StorageCapability.h"

using namespace quorsdk;

TEST(StorageErrorMap, TranslatesEveryStorageResult)
{
    // Pairs of storage result and expected code. Result 1 maps to 0 just as 0 does, and 25 is the
    // code for results without one of their own, including -1 and 100.
    const int table[][2] = {{0, 0},   {1, 0},   {3, 25},  {4, 31},  {6, 27},  {7, 28},  {8, 30},  {9, 32},
                            {10, 15}, {12, 29}, {14, 13}, {5, 25},  {2, 25},  {11, 25}, {13, 25}, {-1, 25},
                            {100, 25}};
    for (const auto &row : table) EXPECT_EQ(mapStorageError(row[0]), row[1]) << row[0];
}

TEST(StorageCapabilities, TheProgramSupportsSchemaVersionOne)
{
    // the table as the program starts with it, before any registration
    folimor_test::runInFreshProcess([] {
        struct Case {
            const char *name;
            int version;
            bool supported;
        };
        // A version is supported up to the one in the row with the same name: 0 and 1 pass against
        // version 1, 2 does not. A name without a row fails even at version 0.
        const Case cases[] = {
            {"db.schema", 0, true},
            {"db.schema", 1, true},
            {"db.schema", 2, false},
            {"db.other", 1, false},
            {"", 0, false},
        };
        for (const Case &c : cases)
            EXPECT_EQ(StorageCapabilityManager::isSupported(StorageCapability(c.name, c.version)), c.supported)
                << c.name << " " << c.version;

        // The list starts with a row of its own to show that getCapabilities appends and does not
        // clear what the caller passes in.
        std::vector<StorageCapability> list(1, StorageCapability("kept", 7));
        EXPECT_EQ(StorageCapabilityManager::getCapabilities(list), 0);
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0].name, "kept");
        EXPECT_EQ(list[1].name, "db.schema");
        EXPECT_EQ(list[1].version, 1);
    });
}

TEST(StorageCapabilities, RegisteringANameTwiceKeepsTheFirstRow)
{
    // counts every row of the table, which only ever grows
    folimor_test::runInFreshProcess([] {
        quorsdk_test::LogCapture log;
        // The name is already there with version 1. Had this call replaced the row with version 3,
        // the query for version 2 below would succeed.
        StorageCapabilityManager::registerCapability(StorageCapability("db.schema", 3));
        EXPECT_EQ(log.taken(),
                  std::vector<std::string>{"ERROR::ERROR: Encountered storage capability db.schema multiple times\r"});
        EXPECT_FALSE(StorageCapabilityManager::isSupported(StorageCapability("db.schema", 2)));

        StorageCapabilityManager::registerCapability(StorageCapability("db.extra", 2));
        EXPECT_TRUE(StorageCapabilityManager::isSupported(StorageCapability("db.extra", 2)));
        std::vector<StorageCapability> list;
        StorageCapabilityManager::getCapabilities(list);
        EXPECT_EQ(list.size(), 2u);
        // taken() does not empty the capture, so the one line is still that of the duplicate:
        // registering db.extra logged nothing.
        EXPECT_EQ(log.taken().size(), 1u);
    });
}

TEST(StorageCapabilities, ReadFromSeveralThreadsWhileARegistrationHappens)
{
    // Rows registered by earlier tests of the process stay; the one added here may or may
    // not be seen yet.
    std::vector<StorageCapability> before;
    StorageCapabilityManager::getCapabilities(before);
    const std::size_t rows = before.size();
    std::vector<std::thread> threads;
    // One counter per thread, so the readers need no lock for them. They are read after the joins.
    std::vector<int> wrong(6, 0);
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&wrong, t, rows] {
            for (int i = 0; i < 2000; ++i) {
                if (!StorageCapabilityManager::isSupported(StorageCapability("db.schema", 1))) ++wrong[t];
                if (mapStorageError(14) != 13) ++wrong[t];
                std::vector<StorageCapability> list;
                StorageCapabilityManager::getCapabilities(list);
                // A reader may see the table before or after the one registration below, so both
                // rows and rows + 1 are right; a smaller count would mean that rows had been lost.
                if (list.size() < rows || list.size() > rows + 1) ++wrong[t];
            }
        });
    }
    StorageCapabilityManager::registerCapability(StorageCapability("late", 1));
    for (auto &th : threads) th.join();
    for (int w : wrong) EXPECT_EQ(w, 0);
}
