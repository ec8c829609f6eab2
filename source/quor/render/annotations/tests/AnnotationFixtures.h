// A document double over a book whose positions order by element and offset, for tests of the
// annotation bar and its provider.
#ifndef QUOR_ANNOTATIONS_TESTS_ANNOTATIONFIXTURES_H
#define QUOR_ANNOTATIONS_TESTS_ANNOTATIONFIXTURES_H

#include <gmock/gmock.h>

#include <vector>

#include "BookPositionInfo.h"
#include "IDigitalBook.h"
#include "Position.h"
#include "services/testing/FakeDocument.h"
#include "services/testing/FakePositionInfo.h"

namespace annotation_test {

using quorsdk::SharedPtr;

const uint32_t kUnplaced = 999;  // an element without position ids

// Position id = element * 100 + offset; element 999 has none.
class PositionInfo : public quor::testing::ElementPositionInfo {
public:
    int getPositionIdFromPosition(quorsdk::Position position, uint32_t &out) override
    {
        if (position.elementId == kUnplaced) return 13;
        out = position.elementId * 100 + position.value.tagged.first;
        return 0;
    }
    int getPositionSetForRange(const quorsdk::Position &, const quorsdk::Position &, quorsdk::__PositionSet &) override
    {
        return 10;
    }
};

class Book : public quorsdk::IDigitalBook {
public:
    int getBookStorage(SharedPtr<quorsdk::IBookStorage> &) override { return 1; }
    int getBookContent(SharedPtr<quorsdk::IBookContent> &) override { return 1; }
    int getBookPositionInfo(SharedPtr<quorsdk::IBookPositionInfo> &out) override
    {
        if (positionCode != 0) return positionCode;
        out = SharedPtr<quorsdk::IBookPositionInfo>(new PositionInfo);
        return 0;
    }
    quorsdk::ISymbolTable *getSymbolTable() override { return nullptr; }
    quorsdk::IStringTable *getStringTable() override { return nullptr; }
    int positionCode = 0;
};

// A plain position at the offset of the element.
inline quorsdk::Position at(uint32_t element, uint32_t offset = 0)
{
    quorsdk::Position p;
    p.elementId = element;
    p.value.tagged.setWord(offset);
    return p;
}

// A point inside the element.
inline quorsdk::Position point(uint32_t element, double x, double y)
{
    quorsdk::Position p;
    p.elementId = element;
    p.value = quorsdk::fromPoint(x, y);
    return p;
}

class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override { ON_CALL(document, getBook()).WillByDefault(::testing::Return(book.get())); }

    SharedPtr<Book> book{new Book};
    ::testing::NiceMock<quor::testing::FakeDocument> document;
};

}  // namespace annotation_test

#endif
