#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "IDigitalBook.h"
#include "render/property/BookLayoutLock.h"

namespace quor {
namespace {

class BareBook : public quorsdk::IDigitalBook {
public:
    int getBookStorage(quorsdk::SharedPtr<quorsdk::IBookStorage> &) override { return 15; }
    int getBookContent(quorsdk::SharedPtr<quorsdk::IBookContent> &) override { return 15; }
    quorsdk::ISymbolTable *getSymbolTable() override { return nullptr; }
    quorsdk::IStringTable *getStringTable() override { return nullptr; }
};

// Whether another thread finds the book's lock free.
bool freeElsewhere(const quorsdk::IDigitalBook &book)
{
    bool free = false;
    std::thread([&] {
        std::shared_ptr<std::recursive_mutex> const mutex = BookLayoutLock::of(&book);
        free = mutex->try_lock();
        if (free) mutex->unlock();
    }).join();
    return free;
}

TEST(BookLayoutLockTest, OneLockPerBookWhileItIsHeld)
{
    BareBook first, second;
    std::shared_ptr<std::recursive_mutex> const a = BookLayoutLock::of(&first);
    ASSERT_TRUE(a);
    EXPECT_EQ(BookLayoutLock::of(&first), a);
    EXPECT_NE(BookLayoutLock::of(&second), a);
    EXPECT_FALSE(BookLayoutLock::of(nullptr));
    {
        BookLayoutLock held(&first);
        EXPECT_FALSE(freeElsewhere(first));
        EXPECT_TRUE(freeElsewhere(second));
    }
    EXPECT_TRUE(freeElsewhere(first));
    // No book locks nothing.
    BookLayoutLock none(nullptr);
}

// A thread waiting for another (as the view's render thread waits for its loader) gives its
// book locks back, however deep, and holds them again afterwards.
TEST(BookLayoutLockTest, ReleasedLetsTheThreadWaitedForTakeTheBooksLock)
{
    BareBook first, second;
    BookLayoutLock outer(&first);
    BookLayoutLock inner(&first);
    BookLayoutLock other(&second);
    std::atomic<bool> laidOut{false};
    {
        BookLayoutLock::Released released;
        std::thread([&] {
            BookLayoutLock loader(&first);
            BookLayoutLock also(&second);
            laidOut = true;
        }).join();
        // A lock taken during the wait is the thread's own again until given back.
        BookLayoutLock during(&first);
        EXPECT_FALSE(freeElsewhere(first));
    }
    EXPECT_TRUE(laidOut.load());
    EXPECT_FALSE(freeElsewhere(first));
    EXPECT_FALSE(freeElsewhere(second));
}

}  // namespace
}  // namespace quor
