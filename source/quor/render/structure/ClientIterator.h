// Reference-counted iterators that the renderer hands to its clients instead of
// containers: a client takes a begin and an end iterator, walks from one to the other with
// next/differs and releases both. The counts are plain integers: an iterator belongs to the
// thread that asked for it.
#ifndef QUOR_RENDER_STRUCTURE_CLIENTITERATOR_H
#define QUOR_RENDER_STRUCTURE_CLIENTITERATOR_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "render/container/QuorTransform.h"

class IRefCountable {
public:
    virtual int32_t retain() = 0;
    virtual int32_t release() = 0;

protected:
    ~IRefCountable() {}
};

namespace quor {

template <class T>
class IClientIterator : public IRefCountable {
public:
    virtual ~IClientIterator() {}
    virtual IClientIterator *next() = 0;
    virtual T *get() const = 0;
    virtual T *pointer() const = 0;
    virtual bool equals(const IClientIterator &other) const = 0;
    virtual bool differs(const IClientIterator &other) const = 0;
};

// Stand-ins for further interfaces an object may implement.
struct NoInterface2 {};
struct NoInterface3 {};
struct NoInterface4 {};
struct NoInterface5 {};

// Holds the count (1 at construction); the release that brings it to 0 deletes the object.
template <class I, class I2 = NoInterface2, class I3 = NoInterface3, class I4 = NoInterface4, class I5 = NoInterface5>
class RefCounted : public I, public I2, public I3, public I4, public I5 {
public:
    int32_t retain() override { return ++m_count; }
    int32_t release() override
    {
        int32_t count = --m_count;
        if (count == 0) delete this;
        return count;
    }
    int32_t count() const { return m_count; }

protected:
    int32_t m_count = 1;
};

// A rectangle with the word of whoever produced it (a container reference, or 0). The word
// is pointer-sized so that it can hold that reference; it never leaves the process.
struct RectInfo {
    Rectangle rect;
    std::uintptr_t info = 0;

    RectInfo() {}
    RectInfo(const Rectangle &r, std::uintptr_t i = 0) : rect(r), info(i) {}
};

// Walks a contiguous RectInfo sequence that its producer owns and keeps alive. Copies are
// uncounted working iterators.
class ClientIteratorRectInfoImpl
    : public RefCounted<IClientIterator<Rectangle>, NoInterface2, NoInterface3, NoInterface4, NoInterface5> {
public:
    explicit ClientIteratorRectInfoImpl(const RectInfo *current) : m_current(current) {}

    ClientIteratorRectInfoImpl *next() override
    {
        ++m_current;
        return this;
    }
    // The element's address; the rectangle is its first member.
    Rectangle *get() const override { return const_cast<Rectangle *>(&m_current->rect); }
    Rectangle *pointer() const override { return get(); }
    bool equals(const IClientIterator<Rectangle> &other) const override { return m_current == at(other); }
    bool differs(const IClientIterator<Rectangle> &other) const override { return m_current != at(other); }
    // (this - other) in elements: the end's distance to the begin is the range's length.
    virtual std::ptrdiff_t distance(const IClientIterator<Rectangle> &other) const { return m_current - at(other); }

    const RectInfo *element() const { return m_current; }

private:
    // Only iterators of this type over one sequence are compared.
    static const RectInfo *at(const IClientIterator<Rectangle> &other)
    {
        return static_cast<const ClientIteratorRectInfoImpl &>(other).m_current;
    }

    const RectInfo *m_current;
};

// Walks a contiguous sequence of plain values (a decoration item's rectangles) that its
// producer owns and keeps alive. Copies are uncounted working iterators.
template <class T>
class ArrayClientIteratorImpl
    : public RefCounted<IClientIterator<T>, NoInterface2, NoInterface3, NoInterface4, NoInterface5> {
public:
    explicit ArrayClientIteratorImpl(const T *current) : m_current(current) {}

    ArrayClientIteratorImpl *next() override
    {
        ++m_current;
        return this;
    }
    T *get() const override { return const_cast<T *>(m_current); }
    T *pointer() const override { return get(); }
    bool equals(const IClientIterator<T> &other) const override { return m_current == at(other); }
    bool differs(const IClientIterator<T> &other) const override { return m_current != at(other); }

private:
    // Only iterators of this type over one sequence are compared.
    static const T *at(const IClientIterator<T> &other)
    {
        return static_cast<const ArrayClientIteratorImpl &>(other).m_current;
    }

    const T *m_current;
};

// Walks a contiguous sequence of shared pointers to items (a decoration map's items) that its
// producer owns and keeps alive; get and pointer answer the item the current pointer holds.
// Copies are uncounted working iterators.
template <class Item, class Pointer = std::shared_ptr<Item>>
class SharedPtrClientIteratorImpl
    : public RefCounted<IClientIterator<Item>, NoInterface2, NoInterface3, NoInterface4, NoInterface5> {
public:
    explicit SharedPtrClientIteratorImpl(const Pointer *current) : m_current(current) {}

    SharedPtrClientIteratorImpl *next() override
    {
        ++m_current;
        return this;
    }
    Item *get() const override { return m_current->get(); }
    Item *pointer() const override { return get(); }
    bool equals(const IClientIterator<Item> &other) const override { return m_current == at(other); }
    bool differs(const IClientIterator<Item> &other) const override { return m_current != at(other); }

    const Pointer *element() const { return m_current; }

private:
    // Only iterators of this type over one sequence are compared.
    static const Pointer *at(const IClientIterator<Item> &other)
    {
        return static_cast<const SharedPtrClientIteratorImpl &>(other).m_current;
    }

    const Pointer *m_current;
};

}  // namespace quor

#endif
