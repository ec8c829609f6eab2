// The book's observers with the event types each wants, under one mutex that is also held
// while they are called.
#ifndef QUORSDK_BOOKNOTIFIER_H
#define QUORSDK_BOOKNOTIFIER_H

#include <functional>
#include <map>

#include "IBookNotifier.h"
#include "Mutex.h"

namespace quorsdk {

class QUORSDK_API BookNotifier : public IBookNotifier {
public:
    BookNotifier();
    ~BookNotifier() override;
    BookNotifier(const BookNotifier &) = delete;
    BookNotifier &operator=(const BookNotifier &) = delete;

    int addObserver(SharedPtr<IBookObserver> observer, Vector<int32_t> &eventTypes) override;
    int removeObserver(SharedPtr<IBookObserver> observer) override;
    // Observers must not add or remove registrations from inside onBookEvent.
    int notify(int32_t value, int32_t eventType) override;

    std::size_t observerCount();

private:
    // One entry per observer object, whichever shared pointer carries it.
    struct ByObject {
        bool operator()(const SharedPtr<IBookObserver> &a, const SharedPtr<IBookObserver> &b) const
        {
            return std::less<IBookObserver *>()(a.get(), b.get());
        }
    };
    std::map<SharedPtr<IBookObserver>, Vector<int32_t>, ByObject> m_registrations;
    Mutex m_mutex;
};

}  // namespace quorsdk

#endif
