// Views of the initialised library over small text books, with every neighbour the
// composition root's: a page that waits for a container draws through its deferred path
// until the book has it; a page's viewport and the zoom target under a point; the resource a
// page hands a component viewer; the pages of a section with their layout snapshots.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BookFactory.h"
#include "IDigitalBook.h"
#include "LibraryFixture.h"
#include "SymbolTable.h"
#include "TestTempDir.h"
#include "graphics/AbstractGraphics.h"
#include "interface/Composition.h"
#include "interface/Document.h"
#include "interface/DocumentRender.h"
#include "interface/Quor.h"
#include "interface/ReaderEvent.h"
#include "interface/Settings.h"
#include "render/container/LayoutResult.h"
#include "render/container/LayoutState.h"
#include "render/container/RenderDocPage.h"
#include "render/structure/AdaptiveLayoutState.h"
#include "render/structure/DocRenderImpl.h"
#include "render/structure/DocumentPage.h"
#include "render/structure/PageStateSet.h"
#include "render/structure/RenderDocSection.h"
#include "services/Canvas.h"
#include "services/PageEvents.h"

using quor::Rectangle;
using quorsdk::SharedPtr;

namespace {

// A page whose scrolling box (20) holds a scale-to-fit box (25) with a zoom source (21) and
// its hidden target (22), and a component below it.
const char *const kBook =
    "ZunaroDigitalBook\n"
    "section::{section_name:s1, page_templates:[{type:container, id:10, layout:vertical, fill_color:4278190335,"
    " fill_opacity:1.0, content_list:["
    "{type:container, id:20, layout:overflow, width:400, height:300, content_list:["
    "{type:container, id:25, layout:scale_fit, fixed_width:400, fixed_height:300, width:400, height:300,"
    " content_list:["
    "{type:container, id:21, width:100, height:100, ordinal:1, activate:[{action:zoom_in, target:22, source:21}]},"
    "{type:zoom_target, id:22, width:300, height:200}]}]},"
    "{type:component, id:30, component_name:pic}]}]}\n"
    "document_data::{reading_orders:[{reading_order_name:default, sections:[s1]}]}\n"
    "component::{component_name:pic, type:image, parameter_list:[main],"
    " set_parameters:{main:{content_list:[{type:container, width:300, height:200}]}}}\n";

// The text book as the page knows it, except that its containers are attached once named.
class AttachingBook : public quorsdk::IDigitalBook {
public:
    // The wrapped book is borrowed and not reference counted here, so it has to outlive this
    // object. The fixture keeps both as members.
    explicit AttachingBook(quorsdk::IDigitalBook *inner) : m_inner(inner) {}
    int getMetadata(SharedPtr<quorsdk::IMetadata> &out) override { return m_inner->getMetadata(out); }
    int getBookStorage(SharedPtr<quorsdk::IBookStorage> &out) override { return m_inner->getBookStorage(out); }
    int getBookContent(SharedPtr<quorsdk::IBookContent> &out) override { return m_inner->getBookContent(out); }
    int getBookPositionInfo(SharedPtr<quorsdk::IBookPositionInfo> &out) override
    {
        return m_inner->getBookPositionInfo(out);
    }
    int getBookNavigationInfo(SharedPtr<quorsdk::IBookNavigationInfo> &out) override
    {
        return m_inner->getBookNavigationInfo(out);
    }
    quorsdk::ISymbolTable *getSymbolTable() override { return m_inner->getSymbolTable(); }
    quorsdk::IStringTable *getStringTable() override { return m_inner->getStringTable(); }
    // Zero means attached and 15 means not yet. A null name counts as not attached, which also
    // keeps it away from the string lookup.
    int isContainerAttached(const char *name) override { return name && attached.count(name) ? 0 : 15; }

    // Tests insert a name here to make its container appear; the next query sees it at once.
    std::set<std::string> attached;

private:
    quorsdk::IDigitalBook *m_inner;
};

// Counts how often the view asks for its viewer to be opened, so a test can tell a refused zoom
// from one that went through.
class Recorder : public quor::Callbacks::Navigation::Handler {
public:
    void openViewer() override { ++opened; }
    int opened = 0;
};

// Initialises the library for each test, opens the text book from a temporary file, and shows its
// first page on a canvas that writes text. Tests then work on the page itself and on the root's
// services, and TearDown takes everything apart in the reverse direction.
class RootViews : public ::testing::Test {
protected:
    void SetUp() override
    {
        quor::LibraryConfig config = quor_test::makeConfig();
        // The library has to be initialised before a book is opened or a view is made; 1001 is its
        // success code, and document close returns the same.
        ASSERT_EQ(quor::initialize(&config), 1001);
        // The tests call the root's services directly while the view goes through the installed
        // ones. Checking that they are the same objects makes both routes comparable.
        ASSERT_EQ(quor::services().containers, &quor::rootContainerServices());
        ASSERT_EQ(quor::services().pageEvents, &quor::rootPageEventServices());
        std::string path = dir.file("book.ion");
        // The book reader takes a path, so the text is written to the temporary directory first.
        ASSERT_TRUE(folimor_test::TempDir::write(path, kBook));
        ASSERT_EQ(quorsdk::BookFactory::openTextBook(path.c_str(), book), 0);
        // Only prepared here. A test that wants containers to be unattached installs it on the
        // page itself; the others keep the plain book.
        attaching.reset(new AttachingBook(book.get()));
        // Held as a raw pointer because it is ended through close() in TearDown and not by delete.
        document = new quor::Document(book);
        quor::Settings settings;
        settings.setWidth(600);
        settings.setHeight(800);
        view.reset(new quor::DocRenderImpl(settings, *document, document->getReadingOrder()));
        // The graphics context writes its drawing commands as text into the member stream, so a
        // test can empty the stream, draw, and search it for what was drawn.
        canvas = quor::rootGraphicsServices().createCanvas(std::make_shared<quor::VectorGC>(&out), 600, 800);
        ASSERT_TRUE(canvas);
        view->setCanvas(canvas);
        view->addNavigationHandler(&recorder);
        // The view has no current page to copy until it has gone to a section, so this comes
        // before the page is fetched.
        ASSERT_TRUE(view->goToFirstSection());
        // The page is kept as a shared pointer of its own, so it stays the page of the first
        // section even after a test moves the view to a zoom page.
        page = static_cast<quor::DocumentRender &>(*view).copyCurrentPage().getRenderDocPage();
        ASSERT_TRUE(page);
    }
    void TearDown() override
    {
        // Puts the plain book back in case the test installed the wrapper, so the page is released
        // while it refers to the book it was built from.
        if (page) page->setBook(book.get());
        page.reset();
        // The view was built on a reference to the document, so it goes before the document is
        // closed. The page, the book and then the library follow the same rule: users before what
        // they use.
        view.reset();
        // gtest runs TearDown even when an assertion in SetUp failed, so the document may never
        // have been made.
        if (document) {
            EXPECT_EQ(document->close(), 1001);
        }
        book.reset();
        quor::shutdown();
    }

    // The local vector hides the fixture's output stream of the same name; the stream is not
    // touched here.
    std::vector<std::string> missing()
    {
        std::vector<std::string> out;
        page->listMissingContainers(out);
        return out;
    }
    // Draws a copy of the view's current page and hands back only the result code. The tests tell
    // a deferred draw from a direct one by that code, so the incomplete flag is received and
    // dropped.
    quor::ResultCode drawPage()
    {
        bool incomplete = false;
        return static_cast<quor::DocumentRender &>(*view).copyCurrentPage().draw(0, canvas, false, &incomplete, true);
    }

    folimor_test::TempDir dir{"folimor-root-views"};
    SharedPtr<quorsdk::IDigitalBook> book;
    std::unique_ptr<AttachingBook> attaching;
    quor::Document *document = nullptr;
    // Declared before the canvas, whose graphics context keeps a pointer to it, so it is destroyed
    // after the canvas.
    std::ostringstream out;
    std::shared_ptr<quor::__AbstractCanvas> canvas;
    Recorder recorder;
    std::unique_ptr<quor::DocRenderImpl> view;
    std::shared_ptr<quor::RenderDocPage> page;
};

TEST_F(RootViews, APageWaitingForAContainerDrawsDeferredUntilTheBookHasIt)
{
    // From here on the page asks a book that reports no container as attached until the test names
    // it.
    page->setBook(attaching.get());
    // What an image whose resource is not there yet records on its page.
    quor::MissingContainerItem::push(*page, "images/photo");
    // Empties the stream so the search below can only find output of the following draw.
    out.str(std::string());
    EXPECT_EQ(drawPage(), quor::kResultDeferred);
    // The deferred path drew the page's tree, its filled box among it.
    EXPECT_NE(out.str().find(":0.00:0.00:1.00:1.00"), std::string::npos) << out.str();
    // Drawing through the deferred path must not forget what the page waits for, or nothing would
    // prompt a proper draw later.
    EXPECT_EQ(missing(), std::vector<std::string>{"images/photo"});
    // One while the container is still not attached, zero further down once the list is empty.
    EXPECT_EQ(quor::rootContainerServices().recheckPendingResources(*page), 1);

    // Attaching the container is enough: the test makes no call to tell the page, and the next
    // draw finds out by itself and empties the list.
    attaching->attached.insert("images/photo");
    out.str(std::string());
    // Only the deferred code is excluded, because the point is which path was taken and not how
    // complete the drawing is.
    EXPECT_NE(drawPage(), quor::kResultDeferred);
    EXPECT_TRUE(missing().empty());
    EXPECT_EQ(quor::rootContainerServices().recheckPendingResources(*page), 0);
    // The direct path of a waiting page draws the same tree.
    quor::MissingContainerItem::push(*page, "images/other");
    out.str(std::string());
    // Called directly and not through the view, with a new name still waiting, to show that the
    // deferred path draws without help from the page's own draw.
    quor::rootContainerServices().drawDeferred(*page, canvas.get());
    EXPECT_NE(out.str().find(":0.00:0.00:1.00:1.00"), std::string::npos) << out.str();
}

TEST_F(RootViews, TheZoomTargetUnderAPointOpensOnThePage)
{
    // Container 21 carries the zoom action in the book text, with 22 as its target.
    quor::Container *source = page->findContainer(21);
    ASSERT_NE(source, nullptr);
    Rectangle box;
    source->getBounds(box, quorsdk::kSym_border_bounds);
    // The point is taken from the laid-out bounds and not from the book text, so the test does not
    // depend on where layout puts the box.
    const float x = box.x + box.width / 2, y = box.y + box.height / 2;
    int32_t key[2] = {0, 0};
    // Beside the source there is no target.
    EXPECT_FALSE(quor::rootPageEventServices().findZoomTargetAt(*page, 590, 790, key));
    EXPECT_FALSE(view->openZoomTargetAt(nullptr, 590, 790));
    EXPECT_EQ(recorder.opened, 0);

    ASSERT_TRUE(view->openZoomTargetAt(nullptr, x, y));
    EXPECT_EQ(recorder.opened, 1);
    // After opening, the view's current page carries the state set whose current key names the
    // zoomed state, so the set is fetched from the view again instead of from the page the test
    // kept.
    std::shared_ptr<quor::PageStateSet> set = static_cast<quor::DocumentRender &>(*view).copyCurrentPage().getPageObject();
    ASSERT_TRUE(set);
    // Keyed by the target's scale-to-fit box and the source's ordinal; the zoom page shows the
    // target.
    EXPECT_EQ(set->getCurrentKey().containerId, 25);
    EXPECT_EQ(set->getCurrentKey().ordinal, 1);
    std::shared_ptr<quor::RenderDocPage> zoomed = set->getPage();
    ASSERT_TRUE(zoomed);
    // Zooming builds a page of its own; the page the user came from is left as it was and is still
    // used for the repeated query below.
    EXPECT_NE(zoomed, page);
    // The target is looked up again in the zoom page, because containers belong to their page and
    // pointers from the first page say nothing about this one.
    quor::Container *target = zoomed->findContainer(22);
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(target->isVisible());
    // Asked again, the page answers the same key without building another page.
    ASSERT_TRUE(quor::rootPageEventServices().findZoomTargetAt(*page, x, y, key));
    EXPECT_EQ(key[0], 25);
    EXPECT_EQ(key[1], 1);
    // The set still holds the same page object under the key (25, 1), so the repeated query
    // neither replaced nor duplicated it.
    EXPECT_EQ(set->getPageForKey(quor::PageStateSet::StateKey(25, 1)), zoomed);
}

TEST_F(RootViews, ZoomGesturesFollowTheTapZonesSwipesAndPinchesOut)
{
    // On the 600 wide page the rightmost quarter starts at 450 and the leftmost ends at 150, so
    // 590 and 10 fall inside them and 300 falls in neither. For swipes the larger of the two
    // movement values counts: -900 with 10 goes forward, 10 with 900 is vertical and does nothing.
    struct Case {
        const char *name;
        std::shared_ptr<quor::ReaderEvent> event;
        int32_t gesture;
    } cases[] = {
        {"right quarter", std::make_shared<quor::ClickEvent>(590, 400, 1), quor::kZoomGestureForward},
        {"left quarter", std::make_shared<quor::ClickEvent>(10, 400, 1), quor::kZoomGestureBackward},
        {"middle", std::make_shared<quor::ClickEvent>(300, 400, 1), quor::kZoomGestureNone},
        {"swipe left", std::make_shared<quor::SwipeEvent>(300, 400, -900, 10), quor::kZoomGestureForward},
        {"swipe right", std::make_shared<quor::SwipeEvent>(300, 400, 900, 10), quor::kZoomGestureBackward},
        {"swipe down", std::make_shared<quor::SwipeEvent>(300, 400, 10, 900), quor::kZoomGestureNone},
        {"pinch in", std::make_shared<quor::PinchEvent>(300, 400, 0.5), quor::kZoomGestureLeave},
        {"pinch out", std::make_shared<quor::PinchEvent>(300, 400, 1.5), quor::kZoomGestureNone},
    };
    // The row's name is printed on failure, since the expressions are the same for all rows.
    for (const Case &c : cases)
        EXPECT_EQ(quor::rootPageEventServices().getZoomGesture(*page, *c.event), c.gesture) << c.name;
}

TEST_F(RootViews, APageHandsComponentViewersItsSectionInBothForms)
{
    // The page offers its resource through two services. Component viewers may come through
    // either, so both answers have to exist and name the same section.
    std::shared_ptr<quor::PageResource> fromEvents = quor::rootPageEventServices().getPageResource(*page);
    std::shared_ptr<quor::PageResource> fromContainers = quor::rootContainerServices().getPageResource(*page);
    ASSERT_TRUE(fromEvents);
    ASSERT_TRUE(fromContainers);
    ASSERT_TRUE(page->getSection());
    // The section's key is narrowed to the signed type that the resources return, so the
    // comparisons below are made in one type.
    const int32_t section = static_cast<int32_t>(page->getSection()->getKey());
    // Without this check three zeros would agree with each other and the test would pass for a
    // section that was never identified.
    EXPECT_NE(section, 0);
    EXPECT_EQ(fromEvents->getSectionId(), section);
    EXPECT_EQ(fromContainers->getSectionId(), section);
    EXPECT_EQ(view->getCurrentSectionId(), section);
}

}  // namespace

namespace {

// A section with an id and a text indent of its own, whose template lays out one story.
const char *const kPagedBook =
    "ZunaroDigitalBook\n"
    "section::{section_name:s1, id:77, text_indent:7, page_templates:["
    "{type:container, id:70, layout:vertical, story_name:st}]}\n"
    "storyline::{story_name:st, content_list:[{type:container, id:71, fixed_width:100, fixed_height:500},"
    " {type:container, id:72, fixed_width:100, fixed_height:500}, {type:container, id:73, fixed_width:100,"
    " fixed_height:500}]}\n"
    "document_data::{reading_orders:[{reading_order_name:default, sections:[s1]}]}\n";

// A smaller setup for laying out pages by hand: library, book, document and view, but no canvas
// and no move to a section, so no page has been laid out by the view when a test starts its own
// pagination.
class RootPagination : public ::testing::Test {
protected:
    void SetUp() override
    {
        quor::LibraryConfig config = quor_test::makeConfig();
        ASSERT_EQ(quor::initialize(&config), 1001);
        std::string path = dir.file("book.ion");
        ASSERT_TRUE(folimor_test::TempDir::write(path, kPagedBook));
        ASSERT_EQ(quorsdk::BookFactory::openTextBook(path.c_str(), book), 0);
        document = new quor::Document(book);
        quor::Settings settings;
        settings.setWidth(600);
        settings.setHeight(800);
        // The page size of 600 by 800 matters here: the story's boxes are 500 high each, so two of
        // them do not fit above one another on one page.
        view.reset(new quor::DocRenderImpl(settings, *document, document->getReadingOrder()));
    }
    void TearDown() override
    {
        // As the view refers to the document, it is dropped before the document is closed, and the
        // library is shut down last.
        view.reset();
        if (document) {
            EXPECT_EQ(document->close(), 1001);
        }
        book.reset();
        quor::shutdown();
    }

    folimor_test::TempDir dir{"folimor-root-pages"};
    SharedPtr<quorsdk::IDigitalBook> book;
    quor::Document *document = nullptr;
    std::unique_ptr<quor::DocRenderImpl> view;
};

TEST_F(RootPagination, EachPageKeepsItsSnapshotAndTheFirstPagesResultTheSectionsId)
{
    quor::PageServices &pages = quor::rootPageServices();
    // The section is made for the view as its owner, but the view itself never navigates to it;
    // the test drives the layout from here on.
    std::shared_ptr<quor::__RenderDocSection> section = pages.createRenderSection(*view->asOwner(), view->getFirstSectionId());
    ASSERT_TRUE(section);
    std::shared_ptr<quor::__LayoutState> state = pages.createLayoutState(section);
    ASSERT_TRUE(state);
    // The paginator is shared with the layout state, so what it reports as its last page changes
    // with each call of layoutNextPage below.
    std::shared_ptr<quor::__AdaptiveLayoutState> paginator = state->getPaginator();
    ASSERT_TRUE(paginator);
    // Before the first page there is no snapshot, so code that reads the last one has to allow for
    // null.
    EXPECT_FALSE(paginator->getLastSnapshot());
    std::vector<std::shared_ptr<quor::PageObjectBase>> sets;
    // A null page ends the section. Each round therefore looks at the page that was just made,
    // while the paginator still reports that one as its last.
    while (std::shared_ptr<quor::PageObjectBase> made = pages.layoutNextPage(*state)) {
        sets.push_back(made);
        // Counts from one, as the snapshot does: the first page made has number 1.
        const int32_t number = static_cast<int32_t>(sets.size());
        auto *set = dynamic_cast<quor::PageStateSet *>(made.get());
        ASSERT_NE(set, nullptr);
        std::shared_ptr<const quor::PageLayoutSnapshot> snapshot = set->getLayoutSnapshot();
        ASSERT_TRUE(snapshot) << number;
        // Compares the pointers: the page holds the very snapshot the paginator reports, not an
        // equal copy of it.
        EXPECT_EQ(snapshot, paginator->getLastSnapshot());
        // The count includes the page just made, so the first snapshot says 1 and the second says
        // 2. This is what lets a page know later whether it began its section.
        EXPECT_EQ(snapshot->pageCount, number);
        // Neither tables nor other items may be left over, since this story consists of plain
        // boxes only.
        EXPECT_FALSE(snapshot->tablesPending);
        EXPECT_FALSE(snapshot->itemsPending);
        EXPECT_EQ(set->isFirstPageOfSection(), number == 1);
        // A reference into the paginator; it is used only within this round, before the next page
        // replaces the result.
        const quor::LayoutResult &result = paginator->getLastPageResult();
        auto id = result.properties.find(quorsdk::kSym_id);
        // The section's id, 77 in the book text, appears in the result of the first page only. A
        // repeat on later pages would place the same id in more than one spot.
        if (number == 1) {
            ASSERT_NE(id, result.properties.end());
            EXPECT_EQ(id->second.word, 77);
        } else {
            EXPECT_EQ(id, result.properties.end()) << number;
        }
        ASSERT_TRUE(set->getPage());
        // The template's box and the story's box in it see the indent only the section sets.
        for (uint32_t id : {70u, 71u}) {
            quor::Container *box = set->getPage()->findContainer(id);
            ASSERT_NE(box, nullptr) << id;
            // The default passed in is an empty value, so a numeric answer can only come from a
            // lookup that reached the section's text indent of 7.
            quorsdk::PropertyValue indent = box->getProperty(quorsdk::kSym_text_indent, quorsdk::PropertyValue());
            ASSERT_TRUE(indent.isNumeric()) << id;
            EXPECT_FLOAT_EQ(indent.getFloat(), 7.0f) << id;
        }
        // Stops a pagination that never ends: three boxes cannot need ten pages, so the test fails
        // on the tenth instead of looping on.
        ASSERT_LT(sets.size(), 10u);
    }
    // If the first call returned null, the loop and all its checks would have been skipped; this
    // keeps such a run from passing.
    EXPECT_FALSE(sets.empty());
}

// Needs neither library nor book: the sets are built by hand and have no previous set, so the
// answer can rest only on the snapshot.
TEST(PageSnapshots, APageWhosePreviousSetWentIsItsSectionsFirstOnlyWhenItsLayoutBeganIt)
{
    // Without a snapshot the page counts as first. With one, the page count decides: 1 means the
    // layout began with this page, while 2 and 5 mean that other pages came before it, even though
    // their sets are no longer there.
    struct Case {
        bool snapshot;
        int32_t pageCount;
        bool first;
    } cases[] = {{false, 0, true}, {true, 1, true}, {true, 2, false}, {true, 5, false}};
    for (const Case &c : cases) {
        auto set = std::make_shared<quor::PageStateSet>();
        // The set is left without any snapshot in the first row, which differs from having one
        // whose count is zero.
        if (c.snapshot) {
            auto snapshot = std::make_shared<quor::PageLayoutSnapshot>();
            snapshot->pageCount = c.pageCount;
            set->setLayoutSnapshot(snapshot);
        }
        EXPECT_EQ(set->isFirstPageOfSection(), c.first) << c.pageCount;
    }
}

}  // namespace

namespace {

// A book with publisher panels: its pages pan and zoom.
const char *const kPanelBook =
    "ZunaroDigitalBook\n"
    "book_metadata::{categorised_metadata:[{category:\"ovello_capability_metadata\","
    " metadata:[{key:\"quor_publisher_panels\", value:1}]}]}\n"
    "section::{section_name:s1, page_templates:[{type:container, id:10, layout:vertical, content_list:["
    "{type:container, id:20, layout:overflow, width:400, height:300}]}]}\n"
    "document_data::{reading_orders:[{reading_order_name:default, sections:[s1]}]}\n";

// Builds everything locally instead of using a fixture, because it needs another book and neither
// a canvas nor a navigation handler.
TEST(RootViewport, TheViewportIsTheBoxOfThePagesPanZoomContainer)
{
    quor::LibraryConfig config = quor_test::makeConfig();
    ASSERT_EQ(quor::initialize(&config), 1001);
    folimor_test::TempDir dir("folimor-root-viewport");
    std::string path = dir.file("book.ion");
    ASSERT_TRUE(folimor_test::TempDir::write(path, kPanelBook));
    SharedPtr<quorsdk::IDigitalBook> book;
    ASSERT_EQ(quorsdk::BookFactory::openTextBook(path.c_str(), book), 0);
    quor::Document *document = new quor::Document(book);
    {
        // The inner block bounds the lifetime of the view and the page: both refer to the
        // document's contents and have to be gone before the document is closed below.
        quor::Settings settings;
        settings.setWidth(600);
        settings.setHeight(800);
        quor::DocRenderImpl view(settings, *document, document->getReadingOrder());
        ASSERT_TRUE(view.goToFirstSection());
        std::shared_ptr<quor::RenderDocPage> page =
            static_cast<quor::DocumentRender &>(view).copyCurrentPage().getRenderDocPage();
        ASSERT_TRUE(page);
        // The book text has an overflow box as well, so the answer shows that the page itself is
        // chosen over a container inside it.
        quor::Container *holder = page->findPanZoomContainer();
        // The page pans and zooms itself; its viewport is its box.
        EXPECT_EQ(holder, page.get());
        // Starts from values that are no valid result, so an output the call leaves unwritten is
        // noticed.
        int32_t x = -1, y = -1, width = -1, height = -1;
        ASSERT_EQ(view.getZoomViewport(&x, &y, &width, &height), 1001);
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
        // The page fills the size given in the settings, so its box starts at the origin and
        // measures 600 by 800.
        EXPECT_EQ(width, 600);
        EXPECT_EQ(height, 800);
    }
    EXPECT_EQ(document->close(), 1001);
    book.reset();
    quor::shutdown();
}

}  // namespace
