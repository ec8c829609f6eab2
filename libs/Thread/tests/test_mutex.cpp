/*
 * Checks recursion, mutual exclusion, error reporting and the scope guard of the SDK mutex.
 * Whether a mutex is really free is tested from a second thread, because the holder itself could
 * lock it again at any time.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "Mutex.h"

using namespace quorsdk;

namespace {

// Whether another thread takes m (and gives it back).
bool anotherThreadAcquires(Mutex &m)
{
    bool acquired = false;
    std::thread other([&] {
        acquired = m.lock() == 0;
        m.unlock();
    });
    // The join makes the result visible here. If the mutex were still held, the other thread would
    // block and the test would hang instead of failing.
    other.join();
    return acquired;
}

TEST(SdkMutex, HolderMayLockAgain)
{
    Mutex m;
    EXPECT_EQ(m.lock(), 0u);
    EXPECT_EQ(m.lock(), 0u);  // does not block
    EXPECT_NE(m.unlock(), 0u);
    EXPECT_NE(m.unlock(), 0u);

    // fully released: another thread acquires it
    EXPECT_TRUE(anotherThreadAcquires(m));
}

TEST(SdkMutex, SerialisesThreads)
{
    Mutex m;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                ScopedMutexLock lock(&m);
                ScopedMutexLock again(&m);
                ++counter;
            }
        });
    }
    for (auto &t : threads) t.join();
    // 4 threads times 20000 increments; a lost update would give less.
    EXPECT_EQ(counter, 80000);
}

TEST(SdkMutex, UnlockWithoutHoldingIsLogged)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer stops at the deliberate unlock of a free mutex";
#endif
    quorsdk_test::LogCapture log;
    Mutex m;
    // A recursive mutex reports EPERM when the caller does not hold it.
    EXPECT_EQ(m.unlock(), static_cast<unsigned>(EPERM));
    auto messages = log.taken();
    ASSERT_EQ(messages.size(), 1u);
    // The double colon comes from the tag "ERROR:" filling the "%s:" of the format.
    EXPECT_EQ(messages[0], "ERROR::Failed to unlock the mutex: " + std::to_string(EPERM) + "\r");
}

TEST(SdkMutex, ScopedLockReleasesOnceAndToleratesNull)
{
    quorsdk_test::LogCapture log;
    Mutex m;
    {
        ScopedMutexLock none(nullptr);
        none.unlock();
        ScopedMutexLock lock(&m);
        lock.unlock();
        // The guard forgot the mutex on the first call; a real second unlock would be logged and
        // fail the check below.
        lock.unlock();
    }  // nothing left to release
    EXPECT_TRUE(log.taken().empty());
    EXPECT_TRUE(anotherThreadAcquires(m));
}

}  // namespace
