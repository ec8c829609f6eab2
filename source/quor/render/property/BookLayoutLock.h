// The lock of one SDK book that every renderer of it holds while it lays the book out or
// draws a page of it. Layout links the book's own structure lists under the renderer's
// lists, so renderers of one book (a view, its loader, a thumbnail renderer) take turns.
// One lock per book for the whole process, shared through a registry keyed by the book;
// it is recursive, as a layout may start another inside it. A thread that waits for
// another (its loader) gives its book locks back for the wait: see Released.
#ifndef QUOR_RENDER_PROPERTY_BOOKLAYOUTLOCK_H
#define QUOR_RENDER_PROPERTY_BOOKLAYOUTLOCK_H

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace quorsdk {
class IDigitalBook;
}

namespace quor {

class BookLayoutLock {
public:
    // Locks the book's lock until destroyed; no book locks nothing.
    explicit BookLayoutLock(const quorsdk::IDigitalBook *book);
    ~BookLayoutLock();
    BookLayoutLock(const BookLayoutLock &) = delete;
    BookLayoutLock &operator=(const BookLayoutLock &) = delete;

    // The book's lock, made on first ask; it lives while someone holds it.
    static std::shared_ptr<std::recursive_mutex> of(const quorsdk::IDigitalBook *book);

    // Unlocks every book lock the calling thread holds, to lock them again when destroyed:
    // put around a wait for another thread, which may need one of them to finish.
    class Released {
    public:
        Released();
        ~Released();
        Released(const Released &) = delete;
        Released &operator=(const Released &) = delete;

    private:
        std::vector<std::pair<std::recursive_mutex *, int>> m_held;
    };

private:
    std::shared_ptr<std::recursive_mutex> m_mutex;
};

}  // namespace quor

#endif
