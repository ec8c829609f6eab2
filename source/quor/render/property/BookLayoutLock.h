// The lock of one SDK book that every renderer of it holds while it lays the book out or
// draws a page of it. Layout links the book's own structure lists under the renderer's
// lists, so renderers of one book (a view, its loader, a thumbnail renderer) take turns.
// One lock per book for the whole process, shared through a registry keyed by the book;
// it is recursive, as a layout may start another inside it. Hold it only around work that
// waits for no other thread.
#ifndef QUOR_RENDER_PROPERTY_BOOKLAYOUTLOCK_H
#define QUOR_RENDER_PROPERTY_BOOKLAYOUTLOCK_H

#include <memory>
#include <mutex>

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

private:
    std::shared_ptr<std::recursive_mutex> m_mutex;
};

}  // namespace quor

#endif
