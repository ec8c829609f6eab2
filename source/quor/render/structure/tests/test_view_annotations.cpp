// A view's annotation bar and frame time graph as the composition root makes and wires them:
// the bar's provider in the document while the view lives, its logger as the view's decoration
// callback, and the timed frames in the view's graph.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "interface/Composition.h"
#include "interface/ReaderEvent.h"
#include "render/annotations/AnnotationUI.h"
#include "render/annotations/DecorationCollection.h"
#include "render/structure/tests/ViewFixtures.h"
#include "services/DecorationTypes.h"
#include "services/testing/FakeViewObjects.h"

namespace {

using ::testing::_;
using ::testing::Invoke;
using ::testing::NiceMock;
using ::testing::Return;

// Answers each query with no entries, so a test recognises this provider by its address alone and
// there is nothing to free or announce.
class NoDecorations : public quor::IContentDecorationDataProvider {
public:
    int32_t getDecorations(const quorsdk::Position &, const quorsdk::Position &,
                           quor::ContentDecorationEntry **out) override
    {
        *out = nullptr;
        return 0;
    }
    void setListener(quor::IContentDecorationListener *) override {}
    void freeDecorations(quor::ContentDecorationEntry *, int32_t) override {}
};

// Counts the graph's strokes.
class StrokeCanvas : public quor::testing::FakeCanvas {
public:
    using FakeCanvas::FakeCanvas;
    void stroke() override { ++strokes; }
    int strokes = 0;
};

// Routes the fake interaction services' annotation and frame calls to the root's real ones, so the
// bar, its registration and the frame timing run real code while the selection handler stays a
// mock.
class ViewAnnotationsTest : public view_test::ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        quor::DocRenderImpl::installFactory();
        // The lambdas below capture this reference and run long after SetUp has returned; that
        // works because they refer to the root object itself and not to the local name.
        quor::InteractionServices &root = quor::rootInteractionServices();
        ON_CALL(fakes.interaction, createAnnotationUI(_)).WillByDefault(Invoke([&root](quor::Document &document) {
            return root.createAnnotationUI(document);
        }));
        ON_CALL(fakes.interaction, registerDecorationListener(_, _))
            .WillByDefault(Invoke([&root](quor::Document &document, const std::shared_ptr<quor::AnnotationUI> &ui) {
                root.registerDecorationListener(document, ui);
            }));
        ON_CALL(fakes.interaction, recordFrame(_, _, _))
            .WillByDefault(Invoke([&root](quor::DocRenderImpl *view, int64_t start, quor::__AbstractCanvas *canvas) {
                root.recordFrame(view, start, canvas);
            }));
        // One shared mock serves as the selection handler, so a test can set expectations on the
        // same object that the view was given.
        ON_CALL(fakes.interaction, createSelectionHandler(_, _, _)).WillByDefault(Return(selection));
    }
    void TearDown() override
    {
        ViewTest::TearDown();
        // Undoes installFactory from SetUp. The setting is global, so leaving it would let views
        // be made in tests that never asked for them.
        quor::setDocumentViewFactory(nullptr);
    }
    // A view with the bar switched on, made and wired as the adapter makes it.
    quor::DocRenderImpl *createView()
    {
        quor::Settings settings = view_test::validSettings();
        settings.setSelectionMode(1);
        settings.setAnnotationUi(true);
        quor::DocumentRender *render = nullptr;
        EXPECT_EQ(document->createRender(settings, &render), 1001);
        // createRender hands out the interface. A failed creation or another implementation gives
        // null here, which is returned for the caller to check before going on.
        auto *view = dynamic_cast<quor::DocRenderImpl *>(render);
        if (view) {
            EXPECT_EQ(view->setSettings(settings), 1001);
        }
        return view;
    }
    // Null when the view has no annotation UI or one of another kind, since dynamic_cast passes
    // null through.
    static quor::AnnotationBar *barOf(quor::DocRenderImpl &view)
    {
        return dynamic_cast<quor::AnnotationBar *>(view.getState()->annotationUi.get());
    }

    std::shared_ptr<NiceMock<quor::testing::FakeSelectionHandler>> selection =
        std::make_shared<NiceMock<quor::testing::FakeSelectionHandler>>();
};

TEST_F(ViewAnnotationsTest, TheBarsProviderIsTheDocumentsWhileTheViewLivesAndGoesWithIt)
{
    open();
    quor::DocRenderImpl *view = createView();
    ASSERT_NE(view, nullptr);
    quor::AnnotationBar *bar = barOf(*view);
    ASSERT_NE(bar, nullptr);
    // Compared by address: the document points at the bar's own provider and not at a copy, which
    // is why that pointer has to go when the view does.
    EXPECT_EQ(document->getDecorationProvider(), &bar->getProvider());
    EXPECT_EQ(view->getState()->decorationCallback, &bar->getLogger());

    // Destroyed under the document's view lock.
    EXPECT_EQ(document->destroyRender(view), 1001);
    // From here the view and its bar are gone, so the test asks the document alone and leaves both
    // older pointers untouched.
    EXPECT_EQ(document->getDecorationProvider(), nullptr);
    // A later provider can be installed.
    NoDecorations other;
    EXPECT_EQ(document->setDecorationListener(&other), 1001);
}

TEST_F(ViewAnnotationsTest, AProviderInstalledBeforeTheBarStaysAfterTheViewGoes)
{
    open();
    NoDecorations earlier;
    ASSERT_EQ(document->setDecorationListener(&earlier), 1001);
    quor::DocRenderImpl *view = createView();
    ASSERT_NE(view, nullptr);
    // The bar is made even though the provider slot is taken; it just does not displace the
    // earlier provider, and its end does not clear a slot it never filled.
    ASSERT_NE(barOf(*view), nullptr);
    EXPECT_EQ(document->getDecorationProvider(), &earlier);
    EXPECT_EQ(document->destroyRender(view), 1001);
    EXPECT_EQ(document->getDecorationProvider(), &earlier);
}

// What a view's paragraphs were answered by the first view's bar stays readable, and is handed
// back, after that view is gone.
TEST_F(ViewAnnotationsTest, AnotherViewsCollectionsOutliveTheViewWhoseBarAnsweredThem)
{
    open();
    // Order matters: the bar of the view made first gets the document's provider slot, and the
    // second view's bar leaves it there.
    quor::DocRenderImpl *first = createView();
    quor::DocRenderImpl *second = createView();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    quor::AnnotationBar *bar = barOf(*first);
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(document->getDecorationProvider(), &bar->getProvider());
    quorsdk::Position at;
    at.elementId = 22;
    bar->getProvider().addDecoration(nullptr, at, at, 1);
    bar->getProvider().commitChanges();
    // The entries are fetched while the first view lives and kept past its end, so they must not
    // depend on the bar that answered.
    quor::DecorationCollection held(document->getDecorationProvider(), at, at);
    ASSERT_EQ(held.size(), 1);

    EXPECT_EQ(document->destroyRender(first), 1001);
    // The second view is still alive here, yet its bar does not step into the emptied slot.
    EXPECT_EQ(document->getDecorationProvider(), nullptr);
    EXPECT_EQ(held[0].start, at);
    // Hands the entries back after their provider's view is gone, the other half of what has to
    // keep working.
    held.release();
    EXPECT_EQ(document->destroyRender(second), 1001);
}

// Layout threads ask the document's provider while views come and go: a view's destruction
// waits for the queries already on its bar's provider, which is not reached after it is gone.
TEST_F(ViewAnnotationsTest, QueriesRacingTheViewsDestructionNeverReachAGoneProvider)
{
    open();
    quorsdk::Position at;
    at.elementId = 22;
    std::atomic<bool> done{false};
    std::atomic<int> answered{0};
    std::thread reader([&] {
        while (!done.load()) {
            // Built from the document and not from a provider pointer as in the test above, so
            // each pass looks the provider up anew instead of holding one across a view's end.
            quor::DecorationCollection collection(*document, at, at);
            // Between rounds there is no provider; such answers are not counted, so the counter
            // moves only on an entry that a live bar supplied.
            if (collection.size() == 1 && collection[0].start == at) answered.fetch_add(1);
        }
    });
    for (int round = 0; round < 20; ++round) {
        quor::DocRenderImpl *view = createView();
        quor::AnnotationBar *bar = view ? barOf(*view) : nullptr;
        // Leaves the loop instead of asserting: a fatal assertion would return while the reader is
        // still joinable, and destroying a joinable std::thread terminates the program.
        if (!bar) break;
        bar->getProvider().addDecoration(nullptr, at, at, 1);
        bar->getProvider().commitChanges();
        // Destroyed only once the reader has been answered by this bar.
        const int before = answered.load();
        while (answered.load() == before) std::this_thread::yield();
        EXPECT_EQ(document->destroyRender(view), 1001);
        EXPECT_EQ(document->getDecorationProvider(), nullptr);
    }
    done = true;
    reader.join();
    // Each completed round waited for at least one new answer, so 20 rounds add up to 20 or more.
    EXPECT_GE(answered.load(), 20);
}

TEST_F(ViewAnnotationsTest, TheLoggerSelectsThroughTheViewsHandlerWithTheViewsCustomTypes)
{
    open();
    quor::DocRenderImpl *view = createView();
    ASSERT_NE(view, nullptr);
    quor::AnnotationBar *bar = barOf(*view);
    ASSERT_NE(bar, nullptr);
    // Registered in the view's own types, so the logger has to look there to take 0x4000000 as a
    // type it should select.
    view->getDecorationTypes()->add(0x4000000, quor::DecorationTypeRegistry::Style());

    // The two answers are used up in order, so the bar's visibility must follow the handler at
    // each call and not a remembered value.
    EXPECT_CALL(*selection, hasSelection()).WillOnce(Return(false)).WillOnce(Return(true));
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(bar->isVisible());

    quor::DecorationItem item;
    item.start.elementId = 11;
    item.end.elementId = 12;
    item.type = 0x4000000;
    EXPECT_CALL(*selection, setSelection(item.start, item.end)).WillOnce(Return(1001));
    // Called through the view's state and not through the bar, so the wiring of the callback is
    // tested along with the logger.
    EXPECT_TRUE(view->getState()->decorationCallback->onDecorationEvent(item, quor::ClickEvent(1, 1)));
    EXPECT_EQ(bar->getLogger().getLog(), std::vector<int32_t>{quor::kEventClick});
    EXPECT_EQ(document->destroyRender(view), 1001);
}

TEST_F(ViewAnnotationsTest, TimedFramesGoIntoTheViewsGraph)
{
    quor::DocRenderImpl &view = makeView();
    // The clock stands still, so a frame's duration is just now minus its start: 16000 and 8000
    // ticks, read back below as 0.016 and 0.008.
    int64_t now = 5000000;
    view.getState()->frameTimes = quor::FrameTimeGraph([&now] { return now; });
    StrokeCanvas canvas(std::make_shared<quor::testing::FakeGC>(), 400, 300);
    quor::InteractionServices &root = quor::rootInteractionServices();
    root.recordFrame(&view, now - 16000, &canvas);
    // The first sample alone draws nothing; the second brings the count to 3.
    EXPECT_EQ(canvas.strokes, 0);
    root.recordFrame(&view, now - 8000, &canvas);
    EXPECT_EQ(canvas.strokes, 3);
    const std::vector<float> &samples = view.getState()->frameTimes.samples();
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_FLOAT_EQ(samples[0], 0.016f);
    EXPECT_FLOAT_EQ(samples[1], 0.008f);
    // A frame without a view is ignored: nothing is drawn and the count stays at 3.
    root.recordFrame(nullptr, 0, &canvas);
    EXPECT_EQ(canvas.strokes, 3);
}

}  // namespace
