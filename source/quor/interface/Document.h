// The renderer's document over one opened SDK book. The caller owns it and ends it with
// close(), which deletes it.
#ifndef QUOR_INTERFACE_DOCUMENT_H
#define QUOR_INTERFACE_DOCUMENT_H

#include <memory>

#include "IBookContent.h"
#include "IDigitalBook.h"
#include "IReadingOrder.h"
#include "BookPositionInfo.h"
#include "SharedPtr.h"
#include "interface/ResultCode.h"

namespace quor {

class ContainerRegistry;
class DecorationTypeTable;

class IDocument {
public:
    virtual quorsdk::IDigitalBook *getBook() = 0;
    virtual quorsdk::SharedPtr<quorsdk::IDigitalBook> getBookPtr() = 0;
    // Null when the book has no content.
    virtual quorsdk::IBookContent *getBookContent() = 0;
    // 1011 when no book is open; otherwise releases what is tied to the book, deletes the
    // document and answers 1001.
    virtual ResultCode close() = 0;
    virtual ~IDocument() {}
};

class Document : public IDocument {
public:
    // Throws QuorException ("interface\Document:71", the SDK code) when the book's
    // position info cannot be had.
    explicit Document(quorsdk::SharedPtr<quorsdk::IDigitalBook> book);
    ~Document() override;
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    quorsdk::IDigitalBook *getBook() override { return m_book.get(); }
    quorsdk::SharedPtr<quorsdk::IDigitalBook> getBookPtr() override { return m_book; }
    quorsdk::IBookContent *getBookContent() override { return m_content.get(); }
    ResultCode close() override;

    const quorsdk::SharedPtr<quorsdk::IReadingOrder> &getReadingOrder() const { return m_readingOrder; }
    const quorsdk::SharedPtr<quorsdk::IBookPositionInfo> &getPositionInfo() const { return m_positionInfo; }

private:
    void releaseBook();

    std::shared_ptr<DecorationTypeTable> m_decorationTypes;
    quorsdk::SharedPtr<quorsdk::IDigitalBook> m_book;
    quorsdk::SharedPtr<quorsdk::IBookContent> m_content;
    quorsdk::SharedPtr<quorsdk::IReadingOrder> m_readingOrder;
    quorsdk::SharedPtr<quorsdk::IBookPositionInfo> m_positionInfo;
    std::shared_ptr<ContainerRegistry> m_containers;
};

}  // namespace quor

#endif
