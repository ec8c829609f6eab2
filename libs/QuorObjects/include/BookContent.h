// The content of a book: the way to its objects by id. It holds no styles yet.
#ifndef QUORSDK_BOOKCONTENT_H
#define QUORSDK_BOOKCONTENT_H

#include "IBookContent.h"
#include "SharedPtr.h"

namespace quorsdk {

class IBookStorage;
class IDigitalBook;

class QUORSDK_API BookContent : public IBookContent {
public:
    // Neither is owned beyond the shared storage.
    BookContent(IDigitalBook *book, const SharedPtr<IBookStorage> &storage) : m_book(book), m_storage(storage) {}
    ~BookContent() override {}

    // 2: no style is known.
    int getStyle(SharedPtr<__PropertyList> &out, SymbolID styleId) override
    {
        (void)styleId;
        out.reset();
        return 2;
    }
    IDigitalBook *getBook() const { return m_book; }

private:
    IDigitalBook *m_book;
    SharedPtr<IBookStorage> m_storage;
};

}  // namespace quorsdk

#endif
