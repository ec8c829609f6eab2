// Document views: the reading order, construction through the document, destruction and
// the container observer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "TestTempDir.h"
#include "ViewFixtures.h"
#include "render/container/PluginManager.h"
#include "services/DecorationTypes.h"
#include "services/testing/FakeViewObjects.h"

using ::testing::_;
using ::testing::DoubleEq;
using ::testing::Eq;
using ::testing::NiceMock;
using ::testing::Return;
using quor::testing::FakeAnnotationUI;
using quor::testing::FakeSelectionGestureHandler;
using quor::testing::FakeSelectionHandler;
using quorsdk::SharedPtr;

namespace {

// Adds nothing to the shared fixture beyond a suite name. These tests build views directly,
// through makeView or the constructor, while CreateRenderTest goes through Document::createRender
// and so needs the factory installed.
class DocumentViewTest : public view_test::ViewTest {};

TEST_F(DocumentViewTest, TheReadingOrderAnswersByFirstOccurrence)
{
    open({11, 22, 33});
    quor::DocRenderImpl &view = makeView();
    EXPECT_EQ(view.getSectionCount(), 3);
    EXPECT_EQ(view.getFirstSectionId(), 11);
    EXPECT_EQ(view.getLastSectionId(), 33);
    // In the order 11, 22, 33 the neighbour of 11 is 22, and stepping past 33 gives 0. An id that
    // is not listed, such as 99, also gives 0 in both directions, so a caller cannot tell the end
    // of the order from an unknown id.
    EXPECT_EQ(view.getNextSectionId(11), 22);
    EXPECT_EQ(view.getNextSectionId(33), 0);
    EXPECT_EQ(view.getNextSectionId(99), 0);
    EXPECT_EQ(view.getPreviousSectionId(22), 11);
    EXPECT_EQ(view.getPreviousSectionId(11), 0);
    EXPECT_EQ(view.getPreviousSectionId(99), 0);
    EXPECT_EQ(view.getSectionIndex(33), 2);
    // A missing id answers -1 here and not 0, because 0 is a valid index.
    EXPECT_EQ(view.getSectionIndex(99), -1);
    // With three sections the valid indexes are 0 to 2, so -1 and 3 check the places just outside
    // each end.
    EXPECT_EQ(view.getSectionIdAt(-1), 0);
    EXPECT_EQ(view.getSectionIdAt(3), 0);
    EXPECT_EQ(view.getSectionIdAt(1), 22);
}

TEST_F(DocumentViewTest, ARepeatedIdCountsAtItsFirstPlace)
{
    open({5, 6, 5, 7});
    quor::DocRenderImpl &view = makeView();
    // Id 5 stands at places 0 and 2, and lookups use place 0. Its next section is therefore 6 and
    // not 7, and its previous is 0 and not 6.
    EXPECT_EQ(view.getSectionIndex(5), 0);
    EXPECT_EQ(view.getNextSectionId(5), 6);
    EXPECT_EQ(view.getPreviousSectionId(5), 0);
    EXPECT_EQ(view.getLastSectionId(), 7);
}

TEST_F(DocumentViewTest, AnEmptyReadingOrderGivesNoSections)
{
    open({});
    quor::DocRenderImpl &view = makeView();
    EXPECT_EQ(view.getFirstSectionId(), 0);
    EXPECT_EQ(view.getLastSectionId(), 0);
    EXPECT_EQ(view.getSectionCount(), 0);
    EXPECT_EQ(view.getSectionIndex(1), -1);

    // No reading order at all answers the same.
    quor::DocRenderImpl bare(view_test::validSettings(), *document, SharedPtr<quorsdk::IReadingOrder>());
    EXPECT_EQ(bare.getFirstSectionId(), 0);
    EXPECT_EQ(bare.getLastSectionId(), 0);
    EXPECT_EQ(bare.getSectionCount(), 0);
    // A lookup by id must also cope with a null reading order, not only the plain getters.
    EXPECT_EQ(bare.getNextSectionId(1), 0);
}

TEST_F(DocumentViewTest, WithinRadiusNeedsAPageOnScreen)
{
    quor::DocRenderImpl &view = makeView();
    float radius = 5;
    // The points are exactly 5 apart, which equals the radius, and the next call uses a distance
    // of zero. Both answer 1005, so the distance does not decide the result here.
    EXPECT_EQ(view.isWithinRadius(0, 0, 3, 4, &radius), 1005);
    EXPECT_EQ(view.isWithinRadius(0, 0, 0, 0, &radius), 1005);
}

// Returns the same property list on each call, so a test can tell by pointer whether a table holds
// this source's style or another one.
class StyleSource : public quor::IDecorationStyleSource {
public:
    SharedPtr<quorsdk::__PropertyList> getStyle() override { return style; }
    SharedPtr<quorsdk::__PropertyList> style = quorsdk::__PropertyList::create(nullptr);
};

class CreateRenderTest : public view_test::ViewTest {
protected:
    void SetUp() override
    {
        // Document::createRender depends on the installed factory to make its view, so
        // installation belongs in the set-up of each test here.
        ViewTest::SetUp();
        quor::DocRenderImpl::installFactory();
    }
    void TearDown() override
    {
        // The base fixture is torn down while the factory is still installed. The factory is set
        // through a free function and is not owned by the fixture, so it has to be cleared
        // explicitly or it would carry over into later tests.
        ViewTest::TearDown();
        quor::setDocumentViewFactory(nullptr);
    }
};

TEST_F(CreateRenderTest, SelectionModeMakesTheSelectionObjectsAndHandsOverTheAnnotationUi)
{
    quor::Document &doc = open();
    auto ui = std::make_shared<NiceMock<FakeAnnotationUI>>();
    auto selection = std::make_shared<NiceMock<FakeSelectionHandler>>();
    auto gestures = std::make_shared<NiceMock<FakeSelectionGestureHandler>>();
    EXPECT_CALL(fakes.interaction, createAnnotationUI(::testing::Ref(doc))).WillOnce(Return(ui));
    EXPECT_CALL(fakes.interaction, createSelectionHandler(_, DoubleEq(0.25), false)).WillOnce(Return(selection));
    // The gesture handler must receive the very selection handler returned by the expectation
    // above, which fixes the order: selection handler first, gestures second. The explicit
    // shared_ptr conversion gives the matcher the base type of the parameter.
    EXPECT_CALL(fakes.interaction,
                createSelectionGestureHandler(DoubleEq(0.5), std::shared_ptr<quor::SelectionHandler>(selection), 1000))
        .WillOnce(Return(gestures));
    EXPECT_CALL(*selection, setAnnotationUI(std::shared_ptr<quor::AnnotationUI>(ui)));

    quor::Settings settings = view_test::validSettings();
    settings.setSelectionMode(1);
    settings.setAnnotationUi(true);
    quor::DocumentRender *render = nullptr;
    ASSERT_EQ(doc.createRender(settings, &render), 1001);
    // createRender hands back the base interface. The cast reaches the state and settings that
    // only the implementation exposes.
    auto *view = dynamic_cast<quor::DocRenderImpl *>(render);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getSelectionHandler(), selection.get());
    EXPECT_EQ(view->getState()->selectionGestures, gestures);
    EXPECT_EQ(view->getState()->annotationUi, ui);
    EXPECT_EQ(view->getDocument(), &doc);
    // The render goes back to the document that made it, and neither render nor view may be used
    // after this call.
    EXPECT_EQ(doc.destroyRender(render), 1001);
}

TEST_F(CreateRenderTest, WithoutSelectionModeNoSelectionObjectsAndNoHandOver)
{
    quor::Document &doc = open();
    EXPECT_CALL(fakes.interaction, createSelectionHandler(_, _, _)).Times(0);
    EXPECT_CALL(fakes.interaction, createSelectionGestureHandler(_, _, _)).Times(0);
    quor::DocumentRender *render = nullptr;
    ASSERT_EQ(doc.createRender(view_test::validSettings(), &render), 1001);
    EXPECT_EQ(render->getSelectionHandler(), nullptr);
    EXPECT_EQ(doc.destroyRender(render), 1001);

    // Selection mode with the annotation interface off: the handler gets no interface.
    auto selection = std::make_shared<NiceMock<FakeSelectionHandler>>();
    // gMock tries the newest matching expectation first, so this one takes the call ahead of the
    // Times(0) set earlier in the test.
    EXPECT_CALL(fakes.interaction, createSelectionHandler(_, DoubleEq(0.25), false)).WillOnce(Return(selection));
    // With no count or action given, exactly one call is required and the mock's default action
    // supplies the result.
    EXPECT_CALL(fakes.interaction, createSelectionGestureHandler(_, _, _));
    // The hand-over must be skipped altogether, not made with a null interface.
    EXPECT_CALL(*selection, setAnnotationUI(_)).Times(0);
    quor::Settings settings = view_test::validSettings();
    settings.setSelectionMode(1);
    ASSERT_EQ(doc.createRender(settings, &render), 1001);
    EXPECT_EQ(doc.destroyRender(render), 1001);
}

TEST_F(CreateRenderTest, HighlightStylesOfKnownTypesAreRegisteredAndTheCopyForgetsThem)
{
    quor::Document &doc = open();
    StyleSource source;
    // Setting a source makes the first custom type known to the document. The third never gets
    // one, which is why its entry in the settings below is expected to be dropped.
    ASSERT_EQ(doc.setDecorationStyle1(&source), quor::kDecorationCustom1);

    auto mine = quorsdk::__PropertyList::create(nullptr);
    auto unknown = quorsdk::__PropertyList::create(nullptr);
    quor::Settings settings = view_test::validSettings();
    settings.setHighlightStyle(static_cast<int32_t>(quor::kDecorationCustom1), mine);
    settings.setHighlightStyle(static_cast<int32_t>(quor::kDecorationCustom3), unknown);

    quor::DocumentRender *render = nullptr;
    ASSERT_EQ(doc.createRender(settings, &render), 1001);
    auto *view = dynamic_cast<quor::DocRenderImpl *>(render);
    ASSERT_NE(view, nullptr);
    // The list from the settings wins over the document's source in the view's own table. The
    // comparison is by pointer, so an equal copy would not pass.
    EXPECT_EQ(view->getDecorationTypes()->find(quor::kDecorationCustom1).get(), mine.get());
    // An unknown type is left out silently: createRender has still answered 1001.
    EXPECT_FALSE(view->getDecorationTypes()->contains(quor::kDecorationCustom3));
    // The view works on its own copy of the settings, and that copy no longer holds the styles
    // once they are in the table.
    EXPECT_FALSE(view->getSettings()->highlightStyles());
    // The caller's settings keep theirs.
    EXPECT_TRUE(settings.highlightStyles());
    // The document's own table is untouched.
    EXPECT_EQ(doc.getDecorationTypes()->find(quor::kDecorationCustom1).get(), source.style.get());
    EXPECT_EQ(doc.destroyRender(render), 1001);
}

TEST_F(CreateRenderTest, TheObserverJoinsTheBooksListAndLeavesItWithTheView)
{
    quor::Document &doc = open();
    quor::DocumentRender *render = nullptr;
    ASSERT_EQ(doc.createRender(view_test::validSettings(), &render), 1001);
    EXPECT_EQ(book->notifier->observerCount(), 1u);
    auto *view = dynamic_cast<quor::DocRenderImpl *>(render);
    ASSERT_TRUE(view->getContainerObserver());
    EXPECT_EQ(doc.destroyRender(render), 1001);
    // The notifier belongs to the book and outlives the view, so destroying the view has to take
    // its observer off the list.
    EXPECT_EQ(book->notifier->observerCount(), 0u);
}

TEST_F(CreateRenderTest, AFailedConstructionLeavesTheBooksListAndEndsItsLoader)
{
    quor::Document &doc = open();
    // A made-up address that is only passed around and compared by the mocks. It must never be
    // dereferenced.
    auto *loader = reinterpret_cast<quor::Preloader::AsyncLoader *>(0x30);
    EXPECT_CALL(fakes.resources, createPreloader(_, _)).WillOnce(Return(loader));
    // The throw comes while the view is being constructed. C++ does not run the destructor of an
    // object whose constructor throws, so the clean-up checked below cannot rely on the view's own
    // destructor.
    EXPECT_CALL(fakes.resources, startPreloader(loader)).WillOnce([](quor::Preloader::AsyncLoader *) {
        throw std::bad_alloc();
    });
    EXPECT_CALL(fakes.resources, destroyPreloader(loader));
    quor::Settings settings = view_test::validSettings();
    settings.setPreloading(true);
    quor::DocumentRender *render = nullptr;
    // The exception does not leave createRender: it becomes the code 1006, and the output pointer
    // stays null.
    EXPECT_EQ(doc.createRender(settings, &render), 1006);
    EXPECT_EQ(render, nullptr);
    // An observer left behind here would be notified on behalf of a view that never came to exist.
    EXPECT_EQ(book->notifier->observerCount(), 0u);
}

TEST_F(CreateRenderTest, WithoutAnObserverListNothingIsRegistered)
{
    // Dropped before the document is opened, so the view finds no list when it is constructed.
    // Creation must still succeed, just without an observer.
    book->notifier.reset();
    quor::Document &doc = open();
    quor::DocumentRender *render = nullptr;
    ASSERT_EQ(doc.createRender(view_test::validSettings(), &render), 1001);
    EXPECT_FALSE(dynamic_cast<quor::DocRenderImpl *>(render)->getContainerObserver());
    EXPECT_EQ(doc.destroyRender(render), 1001);
}

TEST_F(CreateRenderTest, ARootListWithoutLanguageTakesTheBooksLanguage)
{
    // The raw pointer is kept because setProperty is called on the concrete type. Ownership passes
    // to the shared pointer stored in the book's content two lines down.
    auto data = new quorsdk::DocumentData(book.get());
    data->setProperty(quorsdk::kSym_language, quorsdk::PropertyValue::makeString(book->strings, "fr-CA", -1));
    book->content->data = SharedPtr<quorsdk::IDocumentData>(data);
    quor::Document &doc = open();
    quor::DocumentRender *render = nullptr;
    ASSERT_EQ(doc.createRender(view_test::validSettings(), &render), 1001);
    auto *view = dynamic_cast<quor::DocRenderImpl *>(render);
    quorsdk::PropertyValue language = view->getState()->rootProperties->getProperty(quorsdk::kSym_language);
    ASSERT_TRUE(language.isString());
    // The string was made in the book's string table, so it is read back through the same table.
    EXPECT_STREQ(language.getString(book->strings).c_str(), "fr-CA");
    EXPECT_EQ(doc.destroyRender(render), 1001);
}

TEST_F(CreateRenderTest, ABookWithoutLanguageLeavesTheRootListWithout)
{
    quor::Document &doc = open();
    quor::DocumentRender *render = nullptr;
    ASSERT_EQ(doc.createRender(view_test::validSettings(), &render), 1001);
    auto *view = dynamic_cast<quor::DocRenderImpl *>(render);
    // The property must be absent, not present with an empty string.
    EXPECT_TRUE(view->getState()->rootProperties->getProperty(quorsdk::kSym_language).isUnset());
    EXPECT_EQ(doc.destroyRender(render), 1001);
}

TEST_F(DocumentViewTest, PluginHandlerIsKeptOnlyWhileEnabled)
{
    quor::DocRenderImpl &view = makeView();
    // A made-up address, only stored and compared, never called through.
    auto *handler = reinterpret_cast<quor::Callbacks::Plugin::Handler *>(0x10);
    EXPECT_TRUE(view.setPluginHandler(true, handler));
    EXPECT_EQ(view.getState()->plugins->getHandler(), handler);
    // The call still answers true when disabling, but the handler passed with it is ignored and
    // the stored one becomes null.
    EXPECT_TRUE(view.setPluginHandler(false, handler));
    EXPECT_EQ(view.getState()->plugins->getHandler(), nullptr);
    EXPECT_FALSE(view.getState()->pluginsEnabled);
}

// An observer list that keeps what it was given, whatever is removed.
class RetainingNotifier : public quorsdk::IBookNotifier {
public:
    int addObserver(SharedPtr<quorsdk::IBookObserver> observer, quorsdk::Vector<int32_t> &) override
    {
        observers.push_back(observer);
        return 0;
    }
    // Answers a non-zero code and removes nothing, so the list's reference keeps the observer
    // alive after its view is gone.
    int removeObserver(SharedPtr<quorsdk::IBookObserver>) override { return 13; }
    int notify(int32_t value, int32_t eventType) override
    {
        for (auto &o : observers) o->onBookEvent(value, eventType);
        return 0;
    }
    std::vector<SharedPtr<quorsdk::IBookObserver>> observers;
};

// Hands out the retaining list in place of the usual notifier. The list exists from construction,
// so a test can inspect it before and after a view is made.
class ObserverBook : public view_test::Book {
public:
    int getBookNotifier(SharedPtr<quorsdk::IBookNotifier> &out) override
    {
        out = retaining;
        return 0;
    }
    SharedPtr<RetainingNotifier> retaining{new RetainingNotifier};
};

TEST_F(DocumentViewTest, AnObserverOutlivingItsViewDoesNothing)
{
    // Kept under its concrete type because the fixture's book pointer gives no access to the
    // retaining list.
    SharedPtr<ObserverBook> retainingBook(new ObserverBook);
    retainingBook->content->order = view_test::readingOrder({1});
    book = retainingBook;
    open({1});
    // Created with new so that the test itself chooses when the view dies, while the book and
    // document live on.
    auto *view = new quor::DocRenderImpl(view_test::validSettings(), *document, document->getReadingOrder());
    ASSERT_EQ(retainingBook->retaining->observers.size(), 1u);

    // While the view lives an attach reaches the document's registry; a failed one does not.
    EXPECT_CALL(fakes.content, attachAvailableContainers(_, _)).Times(1);
    retainingBook->retaining->notify(0, quorsdk::kBookEventContainerAttached);
    // The value 3 marks the attach as failed. Both notifications run under the single Times(1), so
    // this one must not reach the registry.
    retainingBook->retaining->notify(3, quorsdk::kBookEventContainerAttached);
    ::testing::Mock::VerifyAndClearExpectations(&fakes.content);

    delete view;
    EXPECT_CALL(fakes.content, attachAvailableContainers(_, _)).Times(0);
    // The observer object still exists through the list's reference, but the view it served is
    // deleted. It has to answer 0 without touching that view.
    EXPECT_EQ(retainingBook->retaining->observers.front()->onBookEvent(0, 0), 0);
}

}  // namespace

// --- over a real text book ----------------------------------------------------------------------

namespace {

// Runs a view over a book parsed from a file and not over the fixture's fake one, so it starts and
// stops the book factory itself.
class TextBookViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        quorsdk::BookFactory::initialize();
        quor::DocRenderImpl::installFactory();
    }
    void TearDown() override
    {
        // The book is released before the factory terminates, so the fixture holds no book past
        // that point.
        book.reset();
        quor::setDocumentViewFactory(nullptr);
        quorsdk::BookFactory::terminate();
    }
    folimor_test::TempDir dir{"docview"};
    SharedPtr<quorsdk::IDigitalBook> book;
};

TEST_F(TextBookViewTest, AViewOverTheBookAnswersItsReadingOrderAndLanguage)
{
    std::string path = dir.file("book.ion");
    ASSERT_TRUE(folimor_test::TempDir::write(
        path, "ZunaroDigitalBook\n"
              "section::{section_name:sec1, page_templates:[{ulx_id:t1, type:text, content_list:[{ulx_id:t2}]}]}\n"
              "section::{section_name:sec2, page_templates:[{ulx_id:t3, type:text}]}\n"
              "document_data::{language:\"de\", "
              "reading_orders:[{reading_order_name:default, sections:[sec1, sec2, sec1]}]}\n"));
    // The book calls report success as 0, whereas the document calls below report it as 1001.
    ASSERT_EQ(quorsdk::BookFactory::openTextBook(path.c_str(), book), 0);
    SharedPtr<quorsdk::IBookContent> content;
    ASSERT_EQ(book->getBookContent(content), 0);
    SharedPtr<quorsdk::IReadingOrder> order;
    ASSERT_EQ(content->getDefaultReadingOrder(order), 0);
    // Ids are read back from the loaded order because the file gives names, not numbers. They must
    // not be 0, since the view uses 0 for no section.
    int32_t sec1 = order->getSectionAt(0);
    int32_t sec2 = order->getSectionAt(1);
    ASSERT_NE(sec1, 0);
    ASSERT_NE(sec2, 0);

    quor::Document *document = new quor::Document(book);
    quor::DocumentRender *render = nullptr;
    ASSERT_EQ(document->createRender(view_test::validSettings(), &render), 1001);
    auto *view = dynamic_cast<quor::DocRenderImpl *>(render);
    ASSERT_NE(view, nullptr);
    // The count is of places, not distinct sections: sec1, sec2, sec1 makes three.
    EXPECT_EQ(view->getSectionCount(), 3);
    EXPECT_EQ(view->getFirstSectionId(), sec1);
    EXPECT_EQ(view->getLastSectionId(), sec1);
    EXPECT_EQ(view->getNextSectionId(sec1), sec2);
    // The section sec2 is at place 1, so its next is the sec1 at place 2. Asking again from sec1
    // starts at place 0 and gives sec2, so walking this order by id never arrives at 0.
    EXPECT_EQ(view->getNextSectionId(sec2), sec1);
    // The first occurrence counts: nothing comes before the first section.
    EXPECT_EQ(view->getPreviousSectionId(sec1), 0);
    EXPECT_EQ(view->getSectionIndex(sec1), 0);
    EXPECT_EQ(view->getBook().get(), book.get());

    quorsdk::PropertyValue language = view->getState()->rootProperties->getProperty(quorsdk::kSym_language);
    ASSERT_TRUE(language.isString());
    quorsdk::ImmutableString text = language.getString(book->getStringTable());
    // The text is built from pointer and length, so the comparison does not depend on a
    // terminating null.
    EXPECT_EQ(std::string(text.c_str(), static_cast<size_t>(text.length())), "de");

    // No layout is installed: the page of a section is empty, and the view goes cleanly.
    EXPECT_TRUE(view->getPageAtIndex(0).isEmpty());
    // The render is destroyed before its document is closed.
    EXPECT_EQ(document->destroyRender(render), 1001);
    EXPECT_EQ(document->close(), 1001);
}

}  // namespace
