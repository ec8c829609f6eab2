// A document over a small stand-in book (reading order, document data, observer list) and
// the fakes of the renderer's services, for tests of document views and their pages.
#ifndef QUOR_STRUCTURE_TESTS_VIEWFIXTURES_H
#define QUOR_STRUCTURE_TESTS_VIEWFIXTURES_H

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BookFactory.h"
#include "BookNotifier.h"
#include "DocumentData.h"
#include "IBookContent.h"
#include "IMetadata.h"
#include "ReadingOrderWrapper.h"
#include "StringTable.h"
#include "interface/Document.h"
#include "interface/DocumentView.h"
#include "interface/Settings.h"
#include "render/structure/DocRenderImpl.h"
#include "services/testing/FakeMetadata.h"
#include "services/testing/FakePositionInfo.h"
#include "services/testing/FakeServices.h"

namespace view_test {

using quorsdk::SharedPtr;

using quor::testing::Category;

// Sections are found by integer division, so elements 1100 to 1199 belong to section 11 and
// element 2250 to section 22. Tests pick element ids to match the section ids in their reading
// order.
class PositionInfo : public quor::testing::ElementPositionInfo {
public:
    int getSectionIdForElement(uint32_t elementId, uint32_t &sectionId) override
    {
        sectionId = elementId / 100;
        return 0;
    }
    int getPositionSetForRange(const quorsdk::Position &, const quorsdk::Position &, quorsdk::__PositionSet &) override
    {
        // The set is left untouched and the status is nonzero, so nothing may be read from it
        // afterwards.
        return 10;
    }
};

class Content : public quorsdk::IBookContent {
public:
    int getStyle(SharedPtr<quorsdk::__PropertyList> &out, quorsdk::SymbolID) override
    {
        // Emptied before the nonzero return, so that a list the caller already held in out does
        // not pass for a style.
        out.reset();
        return 2;
    }
    int getDocumentData(SharedPtr<quorsdk::IDocumentData> &out) override
    {
        if (!data) return 1;
        out = data;
        return 0;
    }
    int getDefaultReadingOrder(SharedPtr<quorsdk::IReadingOrder> &out) override
    {
        // Assigned even when no order is set: out is then emptied along with the 1, whereas
        // getDocumentData leaves out as it was.
        out = order;
        return order ? 0 : 1;
    }
    SharedPtr<quorsdk::IDocumentData> data;
    SharedPtr<quorsdk::IReadingOrder> order;
};

class Book : public quorsdk::IDigitalBook {
public:
    // Pairs with the create() that fills strings; the member is a raw pointer, so nothing else
    // here would let the table go.
    ~Book() override { strings->release(); }
    int getBookStorage(SharedPtr<quorsdk::IBookStorage> &) override { return 1; }
    int getBookContent(SharedPtr<quorsdk::IBookContent> &out) override
    {
        out = content;
        return 0;
    }
    int getBookPositionInfo(SharedPtr<quorsdk::IBookPositionInfo> &out) override
    {
        out = SharedPtr<quorsdk::IBookPositionInfo>(new PositionInfo);
        return 0;
    }
    int getBookNotifier(SharedPtr<quorsdk::IBookNotifier> &out) override
    {
        if (!notifier) return 1;
        out = notifier;
        return 0;
    }
    quorsdk::ISymbolTable *getSymbolTable() override { return nullptr; }
    quorsdk::IStringTable *getStringTable() override { return strings; }
    // While a missing container is named, every resource lives in it and it is not attached.
    int getResourceContainerName(quorsdk::ImmutableString &out, quorsdk::SymbolID) override
    {
        if (missingContainer.empty()) return 1;
        out = quorsdk::ImmutableString(missingContainer);
        return 0;
    }
    int isContainerAttached(const char *name) override
    {
        // The null check comes first because comparing a std::string with a null pointer is
        // undefined. With missingContainer "a", the name "a" gives 15 and "b" goes to the base
        // class.
        if (name && !missingContainer.empty() && missingContainer == name) return 15;
        return quorsdk::IDigitalBook::isContainerAttached(name);
    }

    quorsdk::StringTable *strings = quorsdk::StringTable::create();
    SharedPtr<Content> content{new Content};
    std::string missingContainer;
    SharedPtr<quorsdk::BookNotifier> notifier{new quorsdk::BookNotifier};
};

inline SharedPtr<quorsdk::IReadingOrder> readingOrder(std::vector<int32_t> ids)
{
    quorsdk::SectionIdVector sections(ids.begin(), ids.end());
    return SharedPtr<quorsdk::IReadingOrder>(
        new quorsdk::ReadingOrderWrapper(0, quorsdk::ImmutableString(), sections, nullptr));
}

inline quor::Settings validSettings()
{
    quor::Settings settings;
    settings.setWidth(600);
    settings.setHeight(800);
    return settings;
}

class ViewTest : public ::testing::Test {
protected:
    // The fixture's members, book among them, are already built when this runs, so their
    // initializers must not count on the factory being initialized.
    void SetUp() override { quorsdk::BookFactory::initialize(); }
    void TearDown() override
    {
        // Views are made over *document, so they go before it is closed.
        views.clear();
        if (document) {
            EXPECT_EQ(document->close(), 1001);
        }
        document = nullptr;
        quorsdk::BookFactory::terminate();
    }
    quor::Document &open(std::vector<int32_t> order = {11, 22, 33})
    {
        // The order must be in the content before the Document is constructed over the book, since
        // the constructor may already ask for it.
        book->content->order = readingOrder(order);
        document = new quor::Document(book);
        return *document;
    }
    // A view made straight, owned by the test.
    quor::DocRenderImpl &makeView(const quor::Settings &settings = validSettings())
    {
        // A test that wants another reading order calls open first; otherwise the view gets
        // sections 11, 22 and 33.
        if (!document) open();
        // The vector holds pointers, so references returned earlier stay valid when it grows.
        views.emplace_back(new quor::DocRenderImpl(settings, *document, document->getReadingOrder()));
        return *views.back();
    }

    quor::testing::FakeServiceSet<::testing::NiceMock> fakes;
    SharedPtr<Book> book{new Book};
    quor::Document *document = nullptr;
    std::vector<std::unique_ptr<quor::DocRenderImpl>> views;
};

}  // namespace view_test

#endif
