/*
 * Checks which key an LRU cache gives up when it is full, what putting a key again does, and how
 * it behaves without room or under several threads. get answers 0 for a hit and 1 for a miss.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "LRUCache.h"

using Cache = cache::LRUCache<std::string, int>;

TEST(LRUCache, EvictsTheLeastRecentlyUsed)
{
    Cache c(2);
    int v = 0;
    c.put("A", 1);
    c.put("B", 2);
    EXPECT_EQ(c.get("A", v), 0);
    EXPECT_EQ(v, 1);
    // Reading A made B the oldest entry, so B makes room.
    c.put("C", 3);
    EXPECT_EQ(c.count(), 2);
    EXPECT_EQ(c.get("B", v), 1);
    EXPECT_EQ(c.get("A", v), 0);
    EXPECT_EQ(c.get("C", v), 0);
    EXPECT_EQ(v, 3);
}

TEST(LRUCache, PuttingAnExistingKeyReplacesItAndKeepsTheCount)
{
    Cache c(2);
    int v = 0;
    c.put("A", 1);
    c.put("B", 2);
    c.put("A", 10);  // A becomes the most recently used
    EXPECT_EQ(c.count(), 2);
    c.put("C", 3);  // so B goes
    EXPECT_EQ(c.get("B", v), 1);
    EXPECT_EQ(c.get("A", v), 0);
    EXPECT_EQ(v, 10);
}

TEST(LRUCache, CapacityZeroNeverStores)
{
    for (int capacity : {0, -1}) {
        Cache c(capacity);
        c.put("A", 1);
        // A miss must leave the caller's value alone, hence the 7.
        int v = 7;
        EXPECT_EQ(c.get("A", v), 1);
        EXPECT_EQ(v, 7);
        EXPECT_EQ(c.count(), 0);
    }
}

TEST(LRUCache, CapacityOneAndSeveralThreads)
{
    Cache one(1);
    int v = 0;
    one.put("A", 1);
    one.put("B", 2);
    EXPECT_EQ(one.get("A", v), 1);
    EXPECT_EQ(one.get("B", v), 0);
    EXPECT_EQ(one.get("B", v), 0);

    Cache c(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&c, t] {
            for (int i = 0; i < 2000; ++i) {
                // Sixteen keys compete for eight places, so entries keep being evicted while the
                // threads run.
                std::string key = std::to_string((i * 7 + t) % 16);
                int got = 0;
                // Two threads may both miss and put one key, but its value is the same from
                // either.
                if (c.get(key, got) == 0) { EXPECT_EQ(got, std::stoi(key)); }
                else c.put(key, std::stoi(key));
            }
        });
    }
    for (auto &th : threads) th.join();
    EXPECT_EQ(c.count(), 8);
}
