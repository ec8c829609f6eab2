#include "SilqDigitalBook.h"

#include "DefaultAction.h"
#include "ExecutionContext.h"
#include "IBookContent.h"
#include "SilqBookContent.h"
#include "SymbolTable.h"

namespace silq {

SilqDigitalBook::SilqDigitalBook(const quorsdk::SharedPtr<quorsdk::IDigitalBook> &book) : fBook(book)
{
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    quorsdk::SharedPtr<quorsdk::IReadingOrder> order;
    if (fBook && fBook->getBookContent(content) == 0 && content && content->getDefaultReadingOrder(order) == 0 &&
        order) {
        quorsdk::SharedPtr<ISilqReadingOrder> wrapper;
        if (quorsdk::adoptShared(wrapper, new SilqReadingOrder(this, order)))
            fReadingOrders.push_back(wrapper);
    }
    fContext.reset(new tomecore::ExecutionContext(quorsdk::SharedPtr<tomecore::Action>(new DefaultAction())));
}

SilqDigitalBook::~SilqDigitalBook()
{
    fReadingOrders.clear();
    fObjFactory.reset();
    fBook.reset();
    fContext.reset();
}

Error SilqDigitalBook::getBookContent(quorsdk::SharedPtr<ISilqBookContent> &out)
{
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    if (!fBook || fBook->getBookContent(content) != 0 || !content)
        return kError_Failed;
    return quorsdk::adoptShared(out, new SilqBookContent(this, content)) ? kError_Success : kError_Failed;
}

// The object factory, saving, serialising, moving and the metadata come with the book's
// factory and the SDK's book writing.
Error SilqDigitalBook::getObjectFactory(quorsdk::SharedPtr<ISilqObjectFactory> &) { return kError_Failed; }

Error SilqDigitalBook::save(int32_t) { return kError_Book; }

Error SilqDigitalBook::serialize(const char *, int32_t) { return kError_Book; }

Error SilqDigitalBook::moveToStorage(quorsdk::SharedPtr<quorsdk::IDBStorage>) { return kError_Book; }

bool SilqDigitalBook::getMetadataValue(int32_t, int32_t, quorsdk::PropertyValue *) { return false; }

bool SilqDigitalBook::getMetadataString(const char *, const std::string &, std::string &) { return false; }

bool SilqDigitalBook::setMetadataValue(int32_t, int32_t, const quorsdk::PropertyValue *) { return false; }

bool SilqDigitalBook::setMetadataString(const char *, const std::string &, const std::string &) { return false; }

Error SilqDigitalBook::getReadingOrders(SilqReadingOrderVector &out)
{
    out = fReadingOrders;
    return kError_Success;
}

Error SilqDigitalBook::getReadingOrder(quorsdk::SharedPtr<ISilqReadingOrder> &out, int32_t)
{
    if (fReadingOrders.empty()) {
        out.reset();
        return kError_Failed;
    }
    out = fReadingOrders.front();
    return kError_Success;
}

bool SilqDigitalBook::isValid() { return fBook && !fReadingOrders.empty(); }

Error SilqDigitalBook::getSymbolId(int32_t &out, const std::string &name)
{
    if (name.empty())
        return kError_InvalidArgument;
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    if (!fBook || fBook->getBookContent(content) != 0 || !content)
        return kError_Failed;
    int32_t id = content->addSymbol(name.c_str(), static_cast<int32_t>(name.size()));
    if (id == 0)
        return kError_Failed;
    out = id;
    return kError_Success;
}

Error SilqDigitalBook::getSymbolName(int32_t id, std::string &out)
{
    if (id == 0)
        return kError_InvalidArgument;
    quorsdk::ISymbolTable *table = fBook ? fBook->getSymbolTable() : nullptr;
    if (!table)
        return kError_Book;
    int32_t length = 0;
    const char *text = table->getSymbolName(id, &length);
    if (!text || length <= 0)
        return kError_NoText;
    out.assign(text, static_cast<std::size_t>(length));
    return kError_Success;
}

Error SilqDigitalBook::getString(int32_t id, std::string &out)
{
    if (id == 0)
        return kError_InvalidArgument;
    if (!fBook)
        return kError_Book;
    quorsdk::IStringTable *table = fBook->getStringTable();
    if (!table)
        return kError_InvalidArgument;
    int32_t length = 0;
    const char *text = table->getText(id, &length);
    if (!text || length <= 0)
        return kError_NoText;
    out.assign(text, static_cast<std::size_t>(length));
    return kError_Success;
}

Error SilqDigitalBook::getStringId(const std::string &text, int32_t &out)
{
    if (text.empty())
        return kError_InvalidArgument;
    quorsdk::IStringTable *table = fBook ? fBook->getStringTable() : nullptr;
    if (!table)
        return kError_Book;
    int32_t id = 0;
    table->getId(id, text.c_str(), static_cast<int32_t>(text.size()), false);
    out = id;
    return id == 0 ? kError_InvalidArgument : kError_Success;
}

}  // namespace silq
