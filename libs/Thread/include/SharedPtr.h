// The SDK's reference-counted pointer: boost::shared_ptr with its layout and semantics
// (atomic use and weak counts, the last release deletes the object).
#ifndef QUORSDK_SHAREDPTR_H
#define QUORSDK_SHAREDPTR_H

#include <cstddef>
#include <new>
#include <utility>

#include <boost/shared_ptr.hpp>

namespace quorsdk {

template <class T>
class SharedPtr : public boost::shared_ptr<T> {
    typedef boost::shared_ptr<T> Base;

public:
    SharedPtr() noexcept {}
    SharedPtr(std::nullptr_t) noexcept {}
    template <class Y>
    explicit SharedPtr(Y *p) : Base(p) {}
    template <class Y, class D>
    SharedPtr(Y *p, D d) : Base(p, d) {}
    SharedPtr(const SharedPtr &other) noexcept : Base(other) {}
    SharedPtr(SharedPtr &&other) noexcept : Base(std::move(static_cast<Base &>(other))) {}
    template <class Y>
    SharedPtr(const boost::shared_ptr<Y> &other) noexcept : Base(other) {}
    template <class Y>
    SharedPtr(boost::shared_ptr<Y> &&other) noexcept : Base(std::move(other)) {}

    SharedPtr &operator=(const SharedPtr &other) noexcept
    {
        Base::operator=(other);
        return *this;
    }
    SharedPtr &operator=(SharedPtr &&other) noexcept
    {
        Base::operator=(std::move(static_cast<Base &>(other)));
        return *this;
    }
};

// Hands a new object to `out`; false when there is no object or no memory for its count
// (the object is then deleted).
template <class T, class Y>
bool adoptShared(SharedPtr<T> &out, Y *object) noexcept
{
    if (!object) return false;
    try {
        out = SharedPtr<T>(object);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

}  // namespace quorsdk

#endif
