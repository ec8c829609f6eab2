// The document's operations over a book double: capabilities, caches, decoration types
// and changes, reading direction, views, fonts and closing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "BookFactory.h"
#include "Component.h"
#include "DocumentData.h"
#include "EmbeddedFont.h"
#include "IMetadata.h"
#include "interface/Composition.h"
#include "interface/Document.h"
#include "interface/DocumentView.h"
#include "interface/QuorException.h"
#include "interface/Settings.h"
#include "render/container/RenderDocPage.h"
#include "render/container/TextLine.h"
#include "render/structure/RenderDocSection.h"
#include "services/testing/FakeMetadata.h"
#include "services/testing/FakePositionInfo.h"
#include "services/testing/FakeServices.h"

using ::testing::_;
using ::testing::Return;
using quorsdk::PropertyValue;
using quorsdk::SharedPtr;

namespace {

using quor::testing::Category;

// Element ids map to position ids one to one and to section id / 100; element 999 does
// not convert.
class PositionInfo : public quor::testing::ElementPositionInfo {
public:
    int getPositionIdFromPosition(quorsdk::Position position, uint32_t &out) override
    {
        // This one id drives the failure paths: used as an item's start, an item's end or a page's
        // first element, it makes the conversion in the document fail with 5.
        if (position.elementId == 999) return 5;
        out = position.elementId;
        return 0;
    }
    int getSectionIdForElement(uint32_t elementId, uint32_t &sectionId) override
    {
        // Integer division puts elements 100 to 199 in section 1, so 120 gives 1 and 255 gives 2.
        // Page derives its section by the same rule, and the two must agree for the walks to
        // match.
        sectionId = elementId / 100;
        return 0;
    }
    int getPositionSetForRange(const quorsdk::Position &, const quorsdk::Position &, quorsdk::__PositionSet &) override
    {
        return 10;
    }
};

// Book content that counts what the document asks of it, so that tests can tell a remembered
// answer from a repeated request.
class Content : public quorsdk::IBookContent {
public:
    int getStyle(SharedPtr<quorsdk::__PropertyList> &out, quorsdk::SymbolID) override
    {
        out.reset();
        return 2;
    }
    int getComponent(SharedPtr<quorsdk::IComponent> &out, quorsdk::SymbolID id) override
    {
        // Counted before the fill check, so a request that yields nothing counts as well.
        ++componentRequests;
        // Giving up the time slice here widens the window in which other threads can ask for the
        // same component while this request is still under way.
        std::this_thread::yield();
        if (!fill) return 13;
        // A distinct object per request, never dereferenced.
        out = SharedPtr<quorsdk::IComponent>(reinterpret_cast<quorsdk::IComponent *>(new char[1]),
                                              [](quorsdk::IComponent *p) { delete[] reinterpret_cast<char *>(p); });
        (void)id;
        return 0;
    }
    // The caller gets a pointer to the member vector, not a copy, so the records stay owned by
    // this content. A test has to add its fonts before it makes the document.
    int getEmbeddedFonts(const quorsdk::Vector<quorsdk::EmbeddedFontRecord> **out) override
    {
        *out = &fonts;
        return 0;
    }
    int getDocumentData(SharedPtr<quorsdk::IDocumentData> &out) override
    {
        ++dataRequests;
        if (!data) return 1;
        out = data;
        return 0;
    }
    // Atomic because the threads test may enter getComponent from several threads at once;
    // dataRequests is a plain int and is read by a test that uses one thread.
    std::atomic<int> componentRequests{0};
    bool fill = true;
    quorsdk::Vector<quorsdk::EmbeddedFontRecord> fonts;
    SharedPtr<quorsdk::IDocumentData> data;
    int dataRequests = 0;
};

class Book : public quorsdk::IDigitalBook {
public:
    int getBookStorage(SharedPtr<quorsdk::IBookStorage> &) override { return 1; }
    int getBookContent(SharedPtr<quorsdk::IBookContent> &out) override
    {
        if (!content) return 18;
        out = content;
        return 0;
    }
    int getBookPositionInfo(SharedPtr<quorsdk::IBookPositionInfo> &out) override
    {
        out = SharedPtr<quorsdk::IBookPositionInfo>(new PositionInfo);
        return 0;
    }
    int getCategorisedMetadata(const char *name, SharedPtr<quorsdk::ICategorisedMetadata> &out) override
    {
        // Requests are counted per category name, whether or not a category is there to hand out.
        ++categoryRequests[name];
        out = category;
        return category ? 0 : 1;
    }
    quorsdk::ISymbolTable *getSymbolTable() override { return nullptr; }
    quorsdk::IStringTable *getStringTable() override { return nullptr; }

    // A fresh Book has content but no category, so its getCategorisedMetadata fails with 1 until a
    // test assigns one.
    SharedPtr<Content> content{new Content};
    SharedPtr<Category> category;
    std::map<std::string, int> categoryRequests;
};

// A laid-out page over a run of element ids of one section (element / 100).
class Page : public quor::ViewPage {
public:
    // The section comes from the first element alone, so a page over 110 to 150 is in section 1.
    // Changing first later, as one test does, leaves the section as it was.
    Page(uint32_t first, uint32_t last) : first(first), last(last), section(static_cast<int32_t>(first / 100)) {}
    int32_t getSectionId() override { return section; }
    bool getFirstPosition(quorsdk::Position &out) override
    {
        out.elementId = first;
        return true;
    }
    bool getLastPosition(quorsdk::Position &out) override
    {
        out.elementId = last;
        return true;
    }
    // Both ends are inclusive: a page over 251 to 290 holds 251 as well as 290.
    bool containsPosition(const quorsdk::Position &p) override { return p.elementId >= first && p.elementId <= last; }
    void attachDecorations() override { ++attached; }
    uint32_t first, last;
    int32_t section;
    int attached = 0;
};

// View destructors and the font fake write to this one list, which lets a test compare the order
// of events across them. SetUp empties it.
std::vector<std::string> g_events;

// Stands in for a rendered view and records what the document does to it. The document deletes it,
// through destroyRender or close, so a test may not touch its View pointer after that.
class View : public quor::DocumentViewLink {
public:
    explicit View(const quor::Settings &settings) : settings(settings) {}
    ~View() override
    {
        // The event is recorded before onDelete runs, and the members are still alive while it
        // does, since they are destroyed after the destructor's body.
        g_events.push_back("view deleted");
        if (onDelete) onDelete();
    }
    // The render pointer is just this object's address under another type. addView casts it back
    // the same way, so the two casts have to change together.
    quor::DocumentRender *getRender() override { return reinterpret_cast<quor::DocumentRender *>(this); }
    const quor::Settings &getSettings() override { return settings; }
    void attachDecorationsToCachedPages() override { ++cacheAttaches; }
    void refreshDecorations() override { ++generation; }
    uint32_t getDecorationGeneration() override { return generation; }
    void setDecorationStyle(uint32_t type, const SharedPtr<quorsdk::__PropertyList> &style) override
    {
        styles[type] = style;
    }
    void notifyResourceAvailable(const quorsdk::ImmutableString &) override { ++resourceNotices; }
    std::shared_ptr<quor::ViewPage> getCurrentPage() override { return current; }
    void forgetSection(int32_t section) override { forgotten.push_back(section); }
    void goToPosition(const quorsdk::Position &p) override { wentTo.push_back(p.elementId); }
    void transferZoom(const std::shared_ptr<quor::ViewPage> &) override { ++zoomTransfers; }
    // Offers the pages in list order, leaving out those outside the inclusive section range and
    // those of the skipped section. A visitor that returns false ends the walk, so later pages are
    // not offered.
    void visitPages(int32_t firstSection, int32_t lastSection, int32_t skipped,
                    const std::function<bool(quor::ViewPage &)> &visit) override
    {
        // Counts the calls and not the pages, so a walk that offers no page still shows up.
        ++walks;
        for (auto &page : pages) {
            int32_t section = page->getSectionId();
            if (section < firstSection || section > lastSection || section == skipped) continue;
            if (!visit(*page)) break;
        }
    }

    quor::Settings settings;
    int cacheAttaches = 0;
    uint32_t generation = 0;
    std::map<uint32_t, SharedPtr<quorsdk::__PropertyList>> styles;
    int resourceNotices = 0;
    std::shared_ptr<quor::ViewPage> current;
    std::vector<std::shared_ptr<Page>> pages;
    std::vector<int32_t> forgotten;
    std::vector<uint32_t> wentTo;
    int zoomTransfers = 0;
    int walks = 0;
    std::function<void()> onDelete;
};

class Provider : public quor::IContentDecorationDataProvider {
public:
    int32_t getDecorations(const quorsdk::Position &, const quorsdk::Position &, quor::ContentDecorationEntry **) override
    {
        return 0;
    }
    // Removal arrives here as a null listener and is counted like an installation, so
    // listenerCalls covers both.
    void setListener(quor::IContentDecorationListener *l) override
    {
        listener = l;
        ++listenerCalls;
    }
    void freeDecorations(quor::ContentDecorationEntry *, int32_t) override {}
    quor::IContentDecorationListener *listener = nullptr;
    int listenerCalls = 0;
};

class StyleSource : public quor::IDecorationStyleSource {
public:
    SharedPtr<quorsdk::__PropertyList> getStyle() override
    {
        // The failure is an exception, not a null style, so the document has to catch it to be
        // able to return 0.
        if (fail) throw std::bad_alloc();
        return style;
    }
    SharedPtr<quorsdk::__PropertyList> style = quorsdk::__PropertyList::create(nullptr);
    bool fail = false;
};

class Dictionary : public quor::Hyphenator {};

// The width is a parameter so that a test can pass 0, which createRender refuses with 1012.
quor::Settings validSettings(int32_t width = 600)
{
    quor::Settings settings;
    settings.setWidth(width);
    settings.setHeight(800);
    return settings;
}

// Opens documents over a Book double and collects the views they create. The document is ended
// through close(), not by delete, and the views belong to it.
class DocumentOperationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        quorsdk::BookFactory::initialize();
        g_events.clear();
        // The factory captures this fixture, so TearDown has to take it out again; left installed,
        // it would refer to a destroyed fixture.
        quor::setDocumentViewFactory([this](const quor::Settings &s, quor::Document &, const auto &) {
            View *view = new View(s);
            // These are plain observers: entries are not removed when the document deletes a view.
            views.push_back(view);
            return view;
        });
    }
    void TearDown() override
    {
        // Closes a document the test left open. closeDocument sets the pointer to null, which
        // keeps that document from being closed a second time here.
        if (document) {
            EXPECT_EQ(document->close(), 1001);
        }
        quor::setDocumentViewFactory(nullptr);
        quorsdk::BookFactory::terminate();
    }
    // Replaces the fixture's document without closing an earlier one, so a test that needs a
    // second document makes and closes it by itself.
    quor::Document &open()
    {
        document = new quor::Document(book);
        return *document;
    }
    // Needs an open document. The view comes from the factory installed in SetUp, reached through
    // createRender rather than built directly.
    View *addView()
    {
        quor::DocumentRender *render = nullptr;
        EXPECT_EQ(document->createRender(validSettings(), &render), 1001);
        return reinterpret_cast<View *>(render);
    }
    void closeDocument()
    {
        EXPECT_EQ(document->close(), 1001);
        document = nullptr;
    }
    static quor::ContentDecorationEntry item(uint32_t start, uint32_t end, uint32_t type)
    {
        quor::ContentDecorationEntry entry;
        entry.start.elementId = start;
        entry.end.elementId = end;
        entry.type = type;
        return entry;
    }

    // NiceMock keeps quiet about calls that no test set an expectation for, such as the font and
    // graphics calls made while documents open and close.
    quor::testing::FakeServiceSet<::testing::NiceMock> fakes;
    SharedPtr<Book> book{new Book};
    quor::Document *document = nullptr;
    std::vector<View *> views;
};

// 1. Capabilities.

TEST_F(DocumentOperationsTest, WithoutCapabilityMetadataEveryCapabilityIsOff)
{
    quor::Document &doc = open();
    EXPECT_FALSE(doc.supportsContinuousPopupProgression());
    EXPECT_FALSE(doc.isFixedLayout());
    EXPECT_FALSE(doc.supportsGraphicalHighlights());
    EXPECT_FALSE(doc.hasPublisherPanels());
    int32_t value = 7;
    EXPECT_FALSE(doc.getCapability("quor_fixed_layout", value));

    // An empty category answers the same.
    book->category = SharedPtr<Category>(new Category);
    // A second document is needed because the first one remembers its answers and would not look
    // at the new category. It is not the fixture's document, so it is closed here by hand.
    quor::Document *other = new quor::Document(book);
    EXPECT_FALSE(other->supportsGraphicalHighlights());
    EXPECT_FALSE(other->hasPublisherPanels());
    EXPECT_EQ(other->close(), 1001);
}

TEST_F(DocumentOperationsTest, CapabilitiesAreTruncatedAndAskedOnce)
{
    book->category = SharedPtr<Category>(new Category);
    // Values are cut down to whole numbers and then compared with zero: 0.9 becomes 0, which is
    // off, while 2 and 3 count as on just like 1.
    book->category->values["graphical_highlights"] = PropertyValue::fromDouble(0.9, quorsdk::kUnitNone);
    book->category->values["continuous_popup_progression"] = PropertyValue::fromDouble(2, quorsdk::kUnitNone);
    book->category->values["quor_publisher_panels"] = PropertyValue::setInteger(1, quorsdk::kUnitNone);
    book->category->values["quor_fixed_layout"] = PropertyValue::setInteger(3, quorsdk::kUnitNone);
    quor::Document &doc = open();
    for (int round = 0; round < 3; ++round) {
        EXPECT_FALSE(doc.supportsGraphicalHighlights());
        EXPECT_TRUE(doc.supportsContinuousPopupProgression());
        EXPECT_TRUE(doc.hasPublisherPanels());
        EXPECT_TRUE(doc.isFixedLayout());
        EXPECT_TRUE(doc.hasFixedLayoutCapability());
    }
    // Fifteen questions over three rounds lead to four requests, as many as there are
    // capabilities; the two fixed-layout questions share an answer. The count is taken before
    // getCapability is called below, so that call has no part in it.
    EXPECT_EQ(book->categoryRequests["ovello_capability_metadata"], 4);
    int32_t value = 0;
    EXPECT_TRUE(doc.getCapability("continuous_popup_progression", value));
    EXPECT_EQ(value, 2);

    // The flagged capability starts out false although this book has metadata; the setter and the
    // reset are what change it here.
    EXPECT_FALSE(doc.getFlaggedCapability());
    doc.setFlaggedCapability(true);
    EXPECT_TRUE(doc.getFlaggedCapability());
    doc.resetFlaggedCapability();
    EXPECT_FALSE(doc.getFlaggedCapability());
}

// Paragraphs keep decorations unless the book's highlights are drawn over its fixed pages;
// the host's mode excludes them on any book.
TEST_F(DocumentOperationsTest, DecorationsAreKeptUnlessFixedPagesDrawTheirHighlights)
{
    struct Case {
        int32_t fixedLayout;
        int32_t graphicalHighlights;
        bool keeps;
    };
    // Just the last row, with both values on, gives up decorations; either value alone keeps them.
    const Case cases[] = {{0, 0, true}, {1, 0, true}, {0, 1, true}, {1, 1, false}};
    for (const Case &c : cases) {
        // The trace number reads as the two values side by side: 10 is fixed layout without
        // graphical highlights, 11 is both.
        SCOPED_TRACE(c.fixedLayout * 10 + c.graphicalHighlights);
        book->category = SharedPtr<Category>(new Category);
        book->category->values["quor_fixed_layout"] = PropertyValue::setInteger(c.fixedLayout, quorsdk::kUnitNone);
        book->category->values["graphical_highlights"] =
            PropertyValue::setInteger(c.graphicalHighlights, quorsdk::kUnitNone);
        // Each row needs its own document, since capabilities are asked once and then remembered.
        quor::Document *doc = new quor::Document(book);
        EXPECT_EQ(doc->keepsDecorations(), c.keeps);
        EXPECT_FALSE(doc->excludesDecorations());
        // The host's switch is independent of the book: it goes on and off again the same way in
        // all four rows.
        doc->setDecorationsExcluded(true);
        EXPECT_TRUE(doc->excludesDecorations());
        doc->setDecorationsExcluded(false);
        EXPECT_FALSE(doc->excludesDecorations());
        EXPECT_EQ(doc->close(), 1001);
    }
}

// 2. Component cache.

TEST_F(DocumentOperationsTest, AComponentIsAskedOnceEvenWhenNothingIsFilled)
{
    quor::Document &doc = open();
    SharedPtr<quorsdk::IComponent> first = doc.getComponent(40);
    ASSERT_TRUE(first);
    // The content makes a distinct object for every request, so getting an equal pointer proves
    // that the second answer came from the document.
    EXPECT_EQ(doc.getComponent(40), first);
    EXPECT_EQ(book->content->componentRequests, 1);

    // An empty answer is remembered too. Component 41 is asked for twice but requested once, so
    // the count goes from 1 for component 40 to 2.
    book->content->fill = false;
    EXPECT_FALSE(doc.getComponent(41));
    EXPECT_FALSE(doc.getComponent(41));
    EXPECT_EQ(book->content->componentRequests, 2);
}

TEST_F(DocumentOperationsTest, ThreadsAskingAtOnceShareOneRequest)
{
    quor::Document &doc = open();
    std::vector<SharedPtr<quorsdk::IComponent>> results(8);
    std::vector<std::thread> threads;
    // The threads spin on this flag until all of them have been created, so that their requests
    // overlap instead of running one after another.
    std::atomic<bool> go{false};
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] {
            while (!go) std::this_thread::yield();
            // Each thread writes to its own slot of a vector that is already full size, so the
            // results need no lock; they are read after the joins.
            results[i] = doc.getComponent(77);
        });
    go = true;
    for (auto &t : threads) t.join();
    // One request for eight askers means that the late ones waited for the first answer. Had two
    // threads gone through, the count would be 2 and the pointers could differ.
    EXPECT_EQ(book->content->componentRequests, 1);
    ASSERT_TRUE(results[0]);
    for (const auto &r : results) EXPECT_EQ(r, results[0]);
}

// 3. Decoration types and styles.

TEST_F(DocumentOperationsTest, DecorationTypesResolveThroughTheTable)
{
    quor::Document &doc = open();
    SharedPtr<quorsdk::__PropertyList> style = quorsdk::__PropertyList::create(nullptr);
    // A small type such as 3 resolves to itself without an entry, while 0x2000000 gives 0 until a
    // style has been added for it.
    EXPECT_EQ(doc.resolveDecorationType(3), 3u);
    EXPECT_EQ(doc.resolveDecorationType(0x2000000), 0u);
    doc.getDecorationTypes()->add(0x2000000, style);
    EXPECT_EQ(doc.resolveDecorationType(0x2000000), 0x2000000u);

    doc.getDecorationTypes()->add(0x1000000, style);
    // 0x3000000 combines the two bits added so far, but that is not enough: it gives 0 until it
    // has an entry of its own.
    EXPECT_EQ(doc.resolveDecorationType(0x3000000), 0u);
    doc.getDecorationTypes()->add(0x3000000, style);
    // Once it has an entry, the combined type resolves to its lower bit, 0x1000000, and not to
    // itself.
    EXPECT_EQ(doc.resolveDecorationType(0x3000000), 0x1000000u);
    EXPECT_EQ(doc.resolveDecorationType(0), 0u);
}

TEST_F(DocumentOperationsTest, ADecorationStyleReachesEveryView)
{
    quor::Document &doc = open();
    View *a = addView();
    View *b = addView();
    StyleSource source;
    // The return value is the type the style was stored under: 0x2000000 for setter 2, and
    // 0x8000000 for setter 4 below.
    EXPECT_EQ(doc.setDecorationStyle2(&source), 0x2000000u);
    // The views and the table hold the very same list the source handed out, not copies of it.
    EXPECT_EQ(a->styles[0x2000000], source.style);
    EXPECT_EQ(b->styles[0x2000000], source.style);
    EXPECT_EQ(doc.getDecorationTypes()->find(0x2000000), source.style);
    EXPECT_EQ(doc.setDecorationStyle4(&source), 0x8000000u);

    StyleSource failing;
    failing.fail = true;
    // The exception thrown by the source does not reach the caller. The result is 0 and the view
    // gets no entry for 0x1000000.
    EXPECT_EQ(doc.setDecorationStyle1(&failing), 0u);
    EXPECT_EQ(a->styles.count(0x1000000), 0u);
}

// 4. Reading direction.

struct DirectionRow {
    // Zero in any of the three symbols means that the test leaves the property out of the data.
    quorsdk::SymbolID own;  // 0: none
    quorsdk::SymbolID writingMode;
    quorsdk::SymbolID direction;
    bool expected;
};

TEST_F(DocumentOperationsTest, RightToLeftFollowsTheDataThenTheDefaultStyle)
{
    using namespace quorsdk;
    // The book's own progression decides when it is given, as in the first two rows. Otherwise the
    // result is true when exactly one of two things holds: the mode is vertical_rl, or the
    // direction is rtl. With both, as in the seventh row, they cancel out and give false.
    const DirectionRow rows[] = {
        {kSym_rtl, kSym_horizontal_tb, kSym_ltr, true},  {kSym_ltr, kSym_vertical_rl, 0, false},
        {0, kSym_vertical_rl, 0, true},                   {0, kSym_horizontal_tb, 0, false},
        {0, kSym_vertical_lr, kSym_rtl, true},            {0, kSym_horizontal_tb, kSym_rtl, true},
        {0, kSym_vertical_rl, kSym_rtl, false},           {0, 0, 0, false},
    };
    for (const DirectionRow &row : rows) {
        SharedPtr<Book> rowBook(new Book);
        SharedPtr<DocumentData> data(new DocumentData(rowBook.get()));
        // Zero entries are skipped and not stored as symbol 0, so those rows test a property that
        // is absent.
        if (row.own) data->setProperty(kSym_page_progression_direction, PropertyValue::initSymbol(row.own));
        if (row.writingMode) data->setProperty(kSym_writing_mode, PropertyValue::initSymbol(row.writingMode));
        if (row.direction) data->setProperty(kSym_direction, PropertyValue::initSymbol(row.direction));
        rowBook->content->data = data;
        quor::Document *doc = new quor::Document(rowBook);
        EXPECT_EQ(doc->isRightToLeft(), row.expected) << row.own << " " << row.writingMode << " " << row.direction;
        // A missing writing mode reads as horizontal_tb, which the last row checks.
        EXPECT_EQ(doc->getWritingMode(), row.writingMode ? row.writingMode : kSym_horizontal_tb);
        EXPECT_EQ(doc->close(), 1001);
        // The data was built on a raw pointer to the book. Dropping the content's reference lets
        // the data go before rowBook does; otherwise it would live on until the book itself is
        // being destroyed.
        rowBook->content->data.reset();
    }
}

TEST_F(DocumentOperationsTest, RightToLeftIsComputedOnce)
{
    quor::Document &doc = open();
    EXPECT_FALSE(doc.isRightToLeft());  // no document data
    EXPECT_EQ(doc.getWritingMode(), quorsdk::kSym_horizontal_tb);
    // Taken after both questions, so that any request they needed is already in the baseline.
    int asked = book->content->dataRequests;
    SharedPtr<quorsdk::DocumentData> data(new quorsdk::DocumentData(book.get()));
    data->setProperty(quorsdk::kSym_page_progression_direction, PropertyValue::initSymbol(quorsdk::kSym_rtl));
    book->content->data = data;
    // The data now says rtl, but the answer stays false and the request count does not move: the
    // first result is kept even though it was worked out without data.
    EXPECT_FALSE(doc.isRightToLeft());
    EXPECT_EQ(book->content->dataRequests, asked);
    book->content->data.reset();
}

// 5. Result codes.

TEST_F(DocumentOperationsTest, CreateRenderChecksItsArguments)
{
    quor::Document &doc = open();
    // Starts as a non-null value so that the checks below can see createRender overwrite it with
    // null when it refuses. It is compared and never dereferenced.
    quor::DocumentRender *render = reinterpret_cast<quor::DocumentRender *>(&doc);
    EXPECT_EQ(doc.createRender(validSettings(0), &render), 1012);
    EXPECT_EQ(render, nullptr);
    EXPECT_EQ(doc.createRender(validSettings(), nullptr), 1005);
    // Neither refusal got as far as the factory, which would have recorded a view.
    EXPECT_TRUE(views.empty());

    // Without a factory, valid settings and a valid out pointer still give 1005, and the out
    // pointer is cleared again.
    quor::setDocumentViewFactory(nullptr);
    EXPECT_EQ(doc.createRender(validSettings(), &render), 1005);
    EXPECT_EQ(render, nullptr);
}

TEST_F(DocumentOperationsTest, TheFirstDecorationProviderStays)
{
    quor::Document &doc = open();
    // The view has to exist before the provider is installed, since it is the one that records the
    // single attach and refresh asserted at the end.
    View *view = addView();
    Provider first, second;
    EXPECT_EQ(doc.getDecorationProvider(), nullptr);
    EXPECT_EQ(doc.setDecorationListener(&first), 1001);
    EXPECT_EQ(doc.setDecorationListener(&second), 1005);
    EXPECT_EQ(doc.getDecorationProvider(), &first);
    // The cast picks the listener part of the document; the provider is given that pointer, which
    // need not be the document's own address.
    EXPECT_EQ(first.listener, static_cast<quor::IContentDecorationListener *>(&doc));
    EXPECT_EQ(first.listenerCalls, 1);
    // The refused provider is not contacted at all, so it does not come to believe it is
    // installed.
    EXPECT_EQ(second.listenerCalls, 0);
    EXPECT_EQ(view->cacheAttaches, 1);
    EXPECT_EQ(view->generation, 1u);
}

TEST_F(DocumentOperationsTest, AProviderIsRemovedOnlyWhileItIsTheInstalledOne)
{
    quor::Document &doc = open();
    Provider first, second;
    EXPECT_EQ(doc.removeDecorationListener(&first), 1005);
    // Null is refused although no provider is installed at this point; it does not count as a
    // match for the empty place.
    EXPECT_EQ(doc.removeDecorationListener(nullptr), 1005);
    ASSERT_EQ(doc.setDecorationListener(&first), 1001);
    EXPECT_EQ(doc.removeDecorationListener(&second), 1005);
    EXPECT_EQ(doc.getDecorationProvider(), &first);
    EXPECT_EQ(second.listenerCalls, 0);

    Provider unseen;
    auto queried = [&doc, &unseen] {
        // Starting from the address of an unrelated provider separates a callback that got null
        // from one that did not run. After the removal the result is null, so the callback runs
        // even with nothing installed.
        quor::IContentDecorationDataProvider *seen = &unseen;
        doc.withDecorationProvider([&seen](quor::IContentDecorationDataProvider *provider) { seen = provider; });
        return seen;
    };
    EXPECT_EQ(queried(), &first);

    EXPECT_EQ(doc.removeDecorationListener(&first), 1001);
    EXPECT_EQ(doc.getDecorationProvider(), nullptr);
    EXPECT_EQ(queried(), nullptr);
    // The removed provider was told through setListener(nullptr), so it no longer holds the
    // document.
    EXPECT_EQ(first.listener, nullptr);
    EXPECT_EQ(doc.removeDecorationListener(&first), 1005);
    // The place is free for another provider.
    EXPECT_EQ(doc.setDecorationListener(&second), 1001);
    EXPECT_EQ(doc.getDecorationProvider(), &second);
}

// A query still in the provider when another thread removes it: the removal returns, and
// tells the provider, only after the query has left it.
class SlowProvider : public Provider {
public:
    // Signals that a query is inside, waits until the test is about to remove the provider, then
    // lingers so that a removal that does not wait would be caught.
    int32_t getDecorations(const quorsdk::Position &, const quorsdk::Position &, quor::ContentDecorationEntry **out) override
    {
        *out = nullptr;
        // Set before entered, so once the test sees entered it knows the query is in progress.
        inQuery = true;
        entered = true;
        while (!removing.load()) std::this_thread::yield();
        // Long enough for a removal that does not wait to finish.
        for (int i = 0; i < 10000 && !removed.load(); ++i) std::this_thread::yield();
        // The wait above has to be bounded: removed is set only after the removal returns, and the
        // removal itself waits for this query, so without the limit of 10000 rounds the two would
        // wait for each other.
        inQuery = false;
        return 0;
    }
    void setListener(quor::IContentDecorationListener *l) override
    {
        // Notes whether the removal notice arrived while a query was still inside; installing the
        // provider does not touch the flag.
        if (!l) toldDuringQuery = inQuery.load();
        Provider::setListener(l);
    }
    std::atomic<bool> inQuery{false}, entered{false}, removing{false}, removed{false}, toldDuringQuery{false};
};

TEST_F(DocumentOperationsTest, RemovingTheProviderWaitsForTheQueriesOnIt)
{
    quor::Document &doc = open();
    SlowProvider provider;
    ASSERT_EQ(doc.setDecorationListener(&provider), 1001);
    // The query runs through withDecorationProvider, the access that a removal has to wait for.
    // getDecorationProvider only hands out the pointer.
    std::thread query([&doc] {
        doc.withDecorationProvider([](quor::IContentDecorationDataProvider *installed) {
            quor::ContentDecorationEntry *entries = nullptr;
            if (installed) installed->getDecorations(quorsdk::Position(), quorsdk::Position(), &entries);
        });
    });
    while (!provider.entered.load()) std::this_thread::yield();
    // Has to come before the removal. The query spins on this flag, so a removal that waits for
    // the query would not return if it were raised later.
    provider.removing = true;
    EXPECT_EQ(doc.removeDecorationListener(&provider), 1001);
    provider.removed = true;
    EXPECT_FALSE(provider.inQuery.load());
    EXPECT_FALSE(provider.toldDuringQuery.load());
    // The thread uses the local provider and document by reference, so it has to end before the
    // test returns.
    query.join();
    EXPECT_EQ(doc.getDecorationProvider(), nullptr);
}

// A view's provider goes as the view goes, while destroyRender holds the document's view lock.
TEST_F(DocumentOperationsTest, AViewDestroyedByTheDocumentRemovesItsProviderWithoutDeadlock)
{
    quor::Document &doc = open();
    View *view = addView();
    Provider provider;
    ASSERT_EQ(doc.setDecorationListener(&provider), 1001);
    // Runs inside the view's destructor and so within destroyRender, where a removal that needed
    // the view lock again would block. The captured locals are still alive, because the view is
    // destroyed on the next line.
    view->onDelete = [&] { EXPECT_EQ(doc.removeDecorationListener(&provider), 1001); };
    EXPECT_EQ(doc.destroyRender(view->getRender()), 1001);
    EXPECT_EQ(doc.getDecorationProvider(), nullptr);
}

TEST_F(DocumentOperationsTest, RegisteredViewsAndDestroyedViews)
{
    quor::Document &doc = open();
    View *view = addView();
    // Creating a view does not register it: unregistering gives 1005 until registerRender has been
    // called, and again after the one registration is used up.
    EXPECT_EQ(doc.unregisterRender(view->getRender()), 1005);
    EXPECT_EQ(doc.registerRender(view->getRender()), 1001);
    EXPECT_EQ(doc.unregisterRender(view->getRender()), 1001);
    EXPECT_EQ(doc.unregisterRender(view->getRender()), 1005);
    // A view that is no longer registered can still be destroyed, because the document goes on
    // owning it.
    EXPECT_EQ(doc.destroyRender(view->getRender()), 1001);
    EXPECT_EQ(g_events, std::vector<std::string>{"view deleted"});
}

TEST_F(DocumentOperationsTest, CloseDestroysLiveViewsBeforeReleasingTheBook)
{
    open();
    addView();
    addView();
    // ON_CALL supplies an action without demanding the call; the event list compared below is what
    // proves that it happened, and when.
    ON_CALL(fakes.fonts, removeDocumentFonts(book.get())).WillByDefault([](quorsdk::IDigitalBook *) {
        g_events.push_back("fonts removed");
    });
    EXPECT_CALL(fakes.graphics, releaseOwnerObjects(book.get()));
    EXPECT_CALL(fakes.graphics, clearGLThreadRegistry());
    closeDocument();
    // Both views go first, while the book's fonts are still registered; the fonts follow after
    // that.
    EXPECT_EQ(g_events, (std::vector<std::string>{"view deleted", "view deleted", "fonts removed"}));
    EXPECT_EQ(book.use_count(), 1);
}

// 6. Fonts and hyphenation.

TEST_F(DocumentOperationsTest, BookFontsAreRegisteredAtConstruction)
{
    quorsdk::EmbeddedFontRecord font;
    font.family = quorsdk::ImmutableString("Serif Book");
    font.style = quorsdk::kSym_italic;
    // The first font gets three different symbols so that a mix-up of style, weight and stretch in
    // the call would show; the second uses normal for all of them.
    font.weight = quorsdk::kSym_bold;
    font.stretch = quorsdk::kSym_condensed;
    book->content->fonts.push_back(font);
    font.family = quorsdk::ImmutableString("Sans");
    font.style = font.weight = font.stretch = quorsdk::kSym_normal;
    book->content->fonts.push_back(font);
    // Set before open(), since the fonts are registered while the document is being constructed.
    EXPECT_CALL(fakes.fonts, addDocumentFont(_, book.get(), ::testing::StrEq("Serif Book"), quorsdk::kSym_italic,
                                             quorsdk::kSym_bold, quorsdk::kSym_condensed));
    EXPECT_CALL(fakes.fonts, addDocumentFont(_, book.get(), ::testing::StrEq("Sans"), quorsdk::kSym_normal,
                                             quorsdk::kSym_normal, quorsdk::kSym_normal));
    open();
}

TEST_F(DocumentOperationsTest, HyphenationNeedsMoreThanSevenBytesAndLoadsOnce)
{
    // The two lengths sit on either side of the limit: 7 bytes give no dictionary and 8 bytes do.
    for (int32_t length : {7, 8}) {
        SharedPtr<Book> rowBook(new Book);
        SharedPtr<quorsdk::DocumentData> data(new quorsdk::DocumentData(rowBook.get()));
        std::string bytes(static_cast<size_t>(length), 'h');
        quorsdk::PropertyVector blobs;
        blobs.push_back(PropertyValue::makeBlob(bytes.data(), length));
        // The property is a vector of blobs, here with a single one, and the length of that blob
        // is what is tested.
        data->setProperty(quorsdk::kSym_hyphen_dictionary, PropertyValue::makeVector(blobs));
        rowBook->content->data = data;
        quor::Document *doc = new quor::Document(rowBook);
        if (length == 7) {
            EXPECT_CALL(fakes.fonts, createHyphenator(_, _, _)).Times(0);
            EXPECT_EQ(doc->getHyphenationDictionary(), nullptr);
        } else {
            // The expectation is set after construction, so the dictionary has to be made on the
            // first ask. WillOnce allows one call, which means the second ask must return the
            // remembered pointer.
            EXPECT_CALL(fakes.fonts, createHyphenator(_, 8, _)).WillOnce(Return(new Dictionary));
            quor::Hyphenator *dictionary = doc->getHyphenationDictionary();
            EXPECT_NE(dictionary, nullptr);
            EXPECT_EQ(doc->getHyphenationDictionary(), dictionary);
        }
        ::testing::Mock::VerifyAndClearExpectations(&fakes.fonts);
        EXPECT_EQ(doc->close(), 1001);
        rowBook->content->data.reset();
    }
}

// 7. Decoration changes.

TEST_F(DocumentOperationsTest, ZeroCountsDoNothing)
{
    quor::Document &doc = open();
    View *view = addView();
    quor::ContentDecorationEntry entry = item(120, 130, 6);
    // Both pointers are valid, so it is the counts alone that stop the work: no page walk and no
    // new generation.
    doc.decorationsChanged(&entry, 0, &entry, 0);
    EXPECT_EQ(view->generation, 0u);
    EXPECT_EQ(view->walks, 0);
}

TEST_F(DocumentOperationsTest, AChangeOnTheCurrentPageRelaysItAndSkipsTheSecondBatch)
{
    quor::Document &doc = open();
    View *view = addView();
    View *other = addView();
    auto page = std::make_shared<Page>(110, 150);
    // The first view shows page 110 to 150 as its current page, which is what makes it lay that
    // section out again. The other view has no current page and just gets its pages walked.
    view->current = page;
    view->pages = {page, std::make_shared<Page>(200, 250), std::make_shared<Page>(251, 290),
                   std::make_shared<Page>(300, 350)};
    other->pages = {std::make_shared<Page>(100, 109), std::make_shared<Page>(110, 150),
                    std::make_shared<Page>(200, 260), std::make_shared<Page>(261, 299)};

    // The range 120 to 255 covers sections 1 and 2, and its start lies on the current page.
    quor::ContentDecorationEntry first = item(120, 255, 6);
    // This range lies on the first view's page 300 to 350, so that page would be attached if the
    // second batch were run.
    quor::ContentDecorationEntry second = item(300, 310, 2);
    doc.decorationsChanged(&first, 1, &second, 1);

    EXPECT_EQ(view->forgotten, std::vector<int32_t>{1});
    // The view returns to 110, the first element of the page it was showing, and not to 120, where
    // the change begins.
    EXPECT_EQ(view->wentTo, std::vector<uint32_t>{110});
    EXPECT_EQ(view->zoomTransfers, 1);
    EXPECT_TRUE(other->forgotten.empty());
    // The refreshed section is left out; the walk stops at the page holding the end.
    EXPECT_EQ(page->attached, 0);
    EXPECT_EQ(view->pages[1]->attached, 1);
    // Page 251 to 290 holds the end, 255, so it is attached and then the walk stops.
    EXPECT_EQ(view->pages[2]->attached, 1);
    EXPECT_EQ(view->pages[3]->attached, 0);
    EXPECT_EQ(other->pages[0]->attached, 0);  // outside the range
    EXPECT_EQ(other->pages[1]->attached, 1);
    EXPECT_EQ(other->pages[2]->attached, 1);
    // Page 261 to 299 is in section 2 like the end of the range, but page 200 to 260 already held
    // 255 and ended the walk.
    EXPECT_EQ(other->pages[3]->attached, 0);
    // One walk per view: the second batch was skipped.
    EXPECT_EQ(view->walks, 1);
    EXPECT_EQ(other->walks, 1);
    // Raised once for the whole call, for the view that was laid out again as well as for the
    // other.
    EXPECT_EQ(view->generation, 1u);
    EXPECT_EQ(other->generation, 1u);
}

TEST_F(DocumentOperationsTest, AnItemThatCannotBeConvertedIsLoggedAndTheNextOneRuns)
{
    quor::Document &doc = open();
    View *view = addView();
    view->pages = {std::make_shared<Page>(100, 150)};
    // The first item starts at the id that does not convert. The second is sound, and its page
    // being attached shows that the loop went on.
    quor::ContentDecorationEntry items[] = {item(999, 120, 2), item(120, 130, 2)};
    ::testing::internal::CaptureStdout();
    doc.decorationsChanged(items, 2, nullptr, 0);
    std::string output = ::testing::internal::GetCapturedStdout();
    // The document logs to standard output, so the capture has to begin just before the call.
    EXPECT_NE(output.find("QUOR-ERROR:   interface\\Document:271"), std::string::npos) << output;
    EXPECT_EQ(view->pages[0]->attached, 1);
    EXPECT_EQ(view->generation, 1u);

    // So are an end, and a page's first and last positions, that cannot be converted.
    auto broken = std::make_shared<Page>(100, 150);
    // Changed after construction, so the page stays in section 1 and is still offered to the walk,
    // where converting its first position then fails.
    broken->first = 999;
    view->pages = {broken, std::make_shared<Page>(151, 160)};
    // The first item fails on its end, 999. The second converts and starts a walk, which meets the
    // broken page.
    quor::ContentDecorationEntry more[] = {item(120, 999, 2), item(120, 155, 2)};
    ::testing::internal::CaptureStdout();
    // The first batch is empty, so this time the second one is run.
    doc.decorationsChanged(nullptr, 0, more, 2);
    output = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("QUOR-ERROR:   interface\\Document:272"), std::string::npos) << output;
    EXPECT_NE(output.find("QUOR-ERROR:   interface\\Document:300"), std::string::npos) << output;
    // The page holds 155 and would have been attached had the walk gone on past the broken one.
    EXPECT_EQ(view->pages[1]->attached, 0);  // the walk ended with the failed page
    EXPECT_EQ(view->generation, 2u);
}

TEST_F(DocumentOperationsTest, ResourceNoticesReachEveryViewButNullDoesNothing)
{
    quor::Document &doc = open();
    View *view = addView();
    // A null name is dropped before the views are told, so the count stays at 0.
    doc.notifyResourceAvailable(nullptr);
    EXPECT_EQ(view->resourceNotices, 0);
    doc.notifyResourceAvailable("images.container");
    EXPECT_EQ(view->resourceNotices, 1);
}

}  // namespace

TEST_F(DocumentOperationsTest, ALinkIsVisitedWhenTheDocumentOfTheLinesPageRecordsIt)
{
    quor::Document &doc = open();
    doc.getVisitedLinks()->insert(5);
    // The lookup goes from the line to its page, on to the page's section and from there to the
    // document, so the test has to build each of these links.
    auto section = std::make_shared<quor::__RenderDocSection>(&doc, nullptr, SharedPtr<quorsdk::IDocSection>(), 1u);
    quor::RenderDocPage page;
    page.setSection(section);
    quor::TextLine line;
    // Off a page nothing was visited.
    EXPECT_FALSE(quor::rootLinkVisited(line, quorsdk::PropertyValue::setInteger(5, quorsdk::kUnitNone)));
    line.setParent(&page);
    struct Case {
        quorsdk::PropertyValue link;
        bool visited;
    };
    // An integer and a symbol with the same number name the same link, so both forms of 5 are
    // visited; an empty value matches nothing.
    const Case cases[] = {
        {quorsdk::PropertyValue::setInteger(5, quorsdk::kUnitNone), true},
        {quorsdk::PropertyValue::setInteger(6, quorsdk::kUnitNone), false},
        {quorsdk::PropertyValue::initSymbol(static_cast<quorsdk::SymbolID>(5)), true},
        {quorsdk::PropertyValue(), false},
    };
    for (const Case &c : cases) EXPECT_EQ(quor::rootLinkVisited(line, c.link), c.visited);
    // A page of a section without a document.
    quor::RenderDocPage orphan;
    orphan.setSection(std::make_shared<quor::__RenderDocSection>(nullptr, nullptr, SharedPtr<quorsdk::IDocSection>(), 2u));
    line.setParent(&orphan);
    EXPECT_FALSE(quor::rootLinkVisited(line, quorsdk::PropertyValue::setInteger(5, quorsdk::kUnitNone)));
    // orphan is declared after line and so is destroyed first; without this the line would be left
    // pointing at a page that is gone.
    line.setParent(nullptr);
}

TEST_F(DocumentOperationsTest, ALineOffAPageOrOnAPageWithoutDecorationsHasNoHighlights)
{
    quor::RenderDocPage page;
    quor::TextLine line;
    // Starts with one entry so that an empty result shows the function cleared it, and not merely
    // that it added nothing. The resize below does the same for the second call.
    std::vector<quor::HighlightRange> out(1);
    quor::rootLineHighlights(line, out);
    EXPECT_TRUE(out.empty());
    out.resize(2);
    line.setParent(&page);
    quor::rootLineHighlights(line, out);
    EXPECT_TRUE(out.empty());
    line.setParent(nullptr);
}
