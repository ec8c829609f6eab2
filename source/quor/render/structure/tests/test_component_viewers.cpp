// Component viewers over a small text book with components, opened by a document view of
// the initialised library: which viewer a component gets, the viewer as a view of one
// section, its open and close fades, its zoom and its root structures. Graphics, page
// events, interaction and resources are fakes; the page events answer the real pan/zoom
// handler of the viewer's page. The viewer's loader tests put the composition root's loader
// and page images behind the resource fakes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BookFactory.h"
#include "PropertyList.h"
#include "SymbolTable.h"
#include "TestTempDir.h"
#include "graphics/AbstractGraphics.h"
#include "graphics/RenderTarget.h"
#include "interface/Composition.h"
#include "interface/Document.h"
#include "interface/Quor.h"
#include "interface/ReaderEvent.h"
#include "interface/Settings.h"
#include "render/container/PanZoomHandler.h"
#include "render/container/RenderDocPage.h"
#include "render/resource/AbstractImageProxy.h"
#include "render/resource/AsyncLoader.h"
#include "render/resource/LoaderRuns.h"
#include "render/resource/VariableQualityImage.h"
#include "render/resource/ImageCache.h"
#include "render/structure/ComponentRender.h"
#include "render/structure/PageStateSet.h"
#include "services/testing/FakePageEvents.h"
#include "services/testing/FakeServices.h"
#include "services/testing/FakeViewObjects.h"

using ::testing::_;
using ::testing::DoubleNear;
using ::testing::Invoke;
using ::testing::NiceMock;
using ::testing::Return;
using quor::Rectangle;
using quorsdk::PropertyValue;
using quorsdk::SharedPtr;

namespace {

// The components are built to part ways: pic and grid have a type with a viewer and content with a
// size, knob has a type without a viewer, untyped has no type, flat has content of 0 x 0 and blank
// has no content at all. photo is the picture for the image viewer, and the two styles give the
// root structures their font sizes.
const char *const kBook =
    "ZunaroDigitalBook\n"
    "structure::{ulx_id:page1, type:container, fixed_width:600, fixed_height:800}\n"
    "section::{section_name:s1, page_templates:[{ulx_id:page1}]}\n"
    "document_data::{reading_orders:[{reading_order_name:default, sections:[s1]}]}\n"
    "style::{style_name:'table.content', font_size:12}\n"
    "style::{style_name:'image.content', font_size:14}\n"
    "component::{component_name:pic, type:image, parameter_list:[main],"
    " set_parameters:{main:{content_list:[{type:container, width:300, height:200}]}}}\n"
    "component::{component_name:grid, type:table, width:480, parameter_list:[main],"
    " set_parameters:{main:{content_list:[{type:container, width:400, height:100}]}}}\n"
    "component::{component_name:knob, type:button, parameter_list:[main],"
    " set_parameters:{main:{content_list:[{type:container, width:300, height:200}]}}}\n"
    "component::{component_name:untyped, parameter_list:[main],"
    " set_parameters:{main:{content_list:[{type:container, width:300, height:200}]}}}\n"
    "component::{component_name:flat, type:image, parameter_list:[main],"
    " set_parameters:{main:{content_list:[{type:container, width:0, height:0}]}}}\n"
    "component::{component_name:blank, type:image}\n"
    "external_resource::{resource_name:photo, format:png, resource_width:300, resource_height:150}\n";

class Recorder : public quor::Callbacks::Navigation::Handler {
public:
    void openViewer() override { ++opened; }
    void closeViewer() override { ++closed; }
    int opened = 0, closed = 0;
};

// A proxy that loads nothing.
class StillProxy : public quor::AbstractImageProxy {
public:
    explicit StillProxy(quorsdk::SymbolID resource) : AbstractImageProxy(resource) {}
    std::shared_ptr<quor::__AbstractImage> fetchImage(quor::Preloader::AsyncLoader *, bool) override
    {
        return nullptr;
    }
    bool requestLoad(quor::Preloader::AsyncLoader *, int32_t, bool) override { return false; }
    float getCacheKey() override { return 1.0f; }
    bool getMemoryUsage(uint64_t *memory, uint64_t *texture) override
    {
        *memory = *texture = 0;
        return true;
    }
    void releaseMemory() override {}
};

// Starts each test with the library up, the book open and a 600 x 800 view on its first section
// with no viewer open. The services are fakes whose defaults tests change with ON_CALL or
// EXPECT_CALL.
class ComponentViewers : public ::testing::Test {
protected:
    void SetUp() override
    {
        quor::Services set;
        set.graphics = &graphics;
        set.pageEvents = &pageEvents;
        set.interaction = &interaction;
        set.resources = &resources;
        // The fakes have to be in place before initialize and before the view is built, so that
        // both find them and not the real services.
        installer.reset(new quor::ScopedServices(set));
        ON_CALL(graphics, createColorTheme(_)).WillByDefault(Return(std::make_shared<quor::IColorTheme>()));
        // The handler is the real one, so the zoom limits and offsets the viewer sets can be read
        // back from it.
        ON_CALL(pageEvents, getPanZoomHandler(_)).WillByDefault(Invoke([](quor::RenderDocPage &page) {
            return quor::rootPageEventServices().getPanZoomHandler(page);
        }));
        quor::LibraryConfig config{};
        config.cacheBytes = 64 << 20;
        ASSERT_EQ(quor::initialize(&config), 1001);

        path = dir.file("book.ion");
        ASSERT_TRUE(folimor_test::TempDir::write(path, kBook));
        ASSERT_EQ(quorsdk::BookFactory::openTextBook(path.c_str(), book), 0);
        document = new quor::Document(book);
        quor::Settings settings;
        settings.setWidth(600);
        settings.setHeight(800);
        view.reset(new quor::DocRenderImpl(settings, *document, document->getReadingOrder()));
        canvas = std::make_shared<NiceMock<quor::testing::FakeCanvas>>(
            std::make_shared<quor::testing::FakeGC>(quor::kGraphicsSkia), 600, 800);
        view->setCanvas(canvas);
        view->addNavigationHandler(&recorder);
        ASSERT_TRUE(view->goToFirstSection());
    }
    void TearDown() override
    {
        // The order counts: the view was built on the document, and the document on the book, so
        // they go in that order before the library shuts down. document is still null when an
        // assertion ended SetUp early, since TearDown runs all the same.
        view.reset();
        if (document) {
            EXPECT_EQ(document->close(), 1001);
        }
        book.reset();
        quor::shutdown();
    }

    int32_t symbol(const char *name) { return static_cast<int32_t>(book->getSymbolTable()->findSymbol(name, -1)); }
    // Opens a component from the main view, or from another viewer when from is given, which nests
    // the new one inside it. The result is null when the opener refuses. The source rectangle is
    // 150 wide, the number the zoom test passes as the source width.
    quor::DocRenderImpl *open(const char *name, quor::DocRenderImpl *from = nullptr)
    {
        Rectangle source(10, 20, 150, 100);
        quor::DocRenderImpl *opener = from ? from : view.get();
        if (!opener->openComponentViewer(symbol(name), &source)) return nullptr;
        return opener->getViewer();
    }
    // One frame of the view.
    void frame(int64_t micros = 16000)
    {
        view->update(micros);
        view->render(0, Rectangle(), Rectangle());
    }

    NiceMock<quor::testing::FakeGraphicsServices> graphics;
    NiceMock<quor::testing::FakePageEventServices> pageEvents;
    NiceMock<quor::testing::FakeInteractionServices> interaction;
    NiceMock<quor::testing::FakeResourceServices> resources;
    std::unique_ptr<quor::ScopedServices> installer;
    folimor_test::TempDir dir{"folimor-viewers"};
    std::string path;
    SharedPtr<quorsdk::IDigitalBook> book;
    quor::Document *document = nullptr;
    std::unique_ptr<quor::DocRenderImpl> view;
    std::shared_ptr<NiceMock<quor::testing::FakeCanvas>> canvas;
    // Destroyed before view if left to member order, but the view calls it when it goes with a
    // viewer open; TearDown therefore resets the view first.
    Recorder recorder;
};

TEST_F(ComponentViewers, TheComponentsTypeChoosesTheViewer)
{
    quor::DocRenderImpl *viewer = open("pic");
    ASSERT_NE(viewer, nullptr);
    EXPECT_NE(dynamic_cast<quor::ImageComponentRender *>(viewer), nullptr);
    viewer = open("grid");
    ASSERT_NE(viewer, nullptr);
    EXPECT_NE(dynamic_cast<quor::TableComponentRender *>(viewer), nullptr);
    view->closeViewer();
    // A type without a viewer, no type, and a name the book does not have: each is refused and
    // leaves no viewer behind.
    EXPECT_EQ(open("knob"), nullptr);
    EXPECT_EQ(open("untyped"), nullptr);
    EXPECT_EQ(open("nowhere"), nullptr);
    EXPECT_EQ(view->getViewer(), nullptr);
}

TEST_F(ComponentViewers, ZeroSizeContentOpensNoViewer)
{
    EXPECT_EQ(open("flat"), nullptr);
    EXPECT_EQ(open("blank"), nullptr);
    EXPECT_EQ(view->getViewer(), nullptr);
    EXPECT_EQ(recorder.opened, 0);
    EXPECT_EQ(recorder.closed, 0);
}

TEST_F(ComponentViewers, AViewerIsAViewOfItsOneSection)
{
    auto *viewer = dynamic_cast<quor::ComponentRender *>(open("pic"));
    ASSERT_NE(viewer, nullptr);
    // The viewer takes over the id of the section it was opened from, so own + 1 serves as a
    // foreign id below. Lookups answer a foreign id or index with -1 for an index, 0 for a section
    // id and null for a section.
    const int32_t own = viewer->getViewerSectionId();
    EXPECT_EQ(own, symbol("s1"));
    EXPECT_EQ(viewer->getSectionCount(), 1);
    EXPECT_EQ(viewer->getSectionIndex(own), 0);
    EXPECT_EQ(viewer->getSectionIndex(own + 1), -1);
    EXPECT_EQ(viewer->getSectionIdAt(0), own);
    EXPECT_EQ(viewer->getSectionIdAt(1), 0);
    EXPECT_EQ(viewer->getFirstSectionId(), own);
    EXPECT_EQ(viewer->getNextSectionId(own), 0);
    EXPECT_EQ(viewer->getPreviousSectionId(own), 0);
    EXPECT_NE(viewer->getSection(own, false), nullptr);
    EXPECT_EQ(viewer->getSection(own + 1, true), nullptr);
    // Its page is the component's content, and the view answers it as the page on screen.
    EXPECT_FALSE(viewer->getCurrentPage().isEmpty());
    EXPECT_EQ(view->getCurrentPage().getSectionId(), own);
}

TEST_F(ComponentViewers, TheViewerIsAnOverlayWhileItFadesInAndHoldsNeverReachItsView)
{
    quor::DocRenderImpl *viewer = open("pic");
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isOverlayViewer());
    // The fade-in lasts 250 ms: at 100 ms it is under way, and 150 ms more bring it to its end.
    // The extra frame carries it past the boundary before the state is read.
    frame(100000);
    EXPECT_TRUE(viewer->isOverlayViewer());
    frame(150000);
    frame();
    EXPECT_FALSE(viewer->isOverlayViewer());
    EXPECT_EQ(viewer->getViewerState(), quor::kViewerOpen);

    std::shared_ptr<quor::PageStateSet> set = viewer->getCurrentPage().getPageObject();
    ASSERT_NE(set, nullptr);
    set->drawnMark = 1;
    // Both events are answered as handled but go no further. The drag at the end does reach the
    // page, which shows that the page was there to take them.
    EXPECT_CALL(pageEvents, handlePageEvent(_, _, _)).Times(0);
    EXPECT_TRUE(view->handleEvent(quor::HoldEvent(300, 400)));
    EXPECT_TRUE(view->handleEvent(quor::HoldReleaseEvent(300, 400)));
    ::testing::Mock::VerifyAndClearExpectations(&pageEvents);
    EXPECT_CALL(pageEvents, handlePageEvent(_, _, _)).Times(1);
    EXPECT_TRUE(view->handleEvent(quor::DragEvent(300, 400, 5, 0)));
}

TEST_F(ComponentViewers, TheBarFadesTwoSecondsAfterTheLastInputAndComesBackOnTheNext)
{
    auto *viewer = dynamic_cast<quor::ComponentRender *>(open("pic"));
    ASSERT_NE(viewer, nullptr);
    quor::FadeState &fade = viewer->getFadeState();
    frame(300000);
    EXPECT_TRUE(view->handleEvent(quor::DragEvent(300, 400, 5, 0)));
    EXPECT_EQ(fade.getHoldTime(), 2.0);
    // 1.999 s falls just short of the 2 s hold, so the bar stays; the next 1000 microseconds
    // complete it and the target turns to 0.
    view->update(1999000);
    EXPECT_EQ(fade.getTarget(), 1.0f);
    view->update(1000);
    EXPECT_EQ(fade.getTarget(), 0.0f);
    // While the bar fades the view is drawn again every frame.
    EXPECT_EQ(view->update(16000), quor::kResultRedraw);
    // Twenty steps of 16 ms make 320 ms, time enough for the value to follow its target down to 0.
    for (int i = 0; i < 20; ++i) view->update(16000);
    EXPECT_EQ(fade.getValue(), 0.0f);
    EXPECT_TRUE(view->handleEvent(quor::DragEvent(300, 400, 5, 0)));
    EXPECT_EQ(fade.getTarget(), 1.0f);
}

TEST_F(ComponentViewers, CloseFadesOutAndTheViewStoresTheClosedState)
{
    quor::DocRenderImpl *viewer = open("pic");
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(recorder.opened, 1);
    frame(300000);
    frame();
    // The bar on 600 x 800: 59 high, the close button 39 wide, 35 from the right.
    EXPECT_TRUE(view->handleEvent(quor::ClickEvent(600 - 35 - 20, 30)));
    // The click at x 545 falls between 526 and 565, the span of the close button. It only starts
    // the closing: the viewer counts as an overlay again and stays in place while it fades out.
    EXPECT_EQ(viewer->getViewerState(), quor::kViewerClosingClose);
    EXPECT_TRUE(viewer->isOverlayViewer());
    // Half of the 250 ms fade-out: the view still has its viewer and the handler has heard
    // nothing.
    view->update(125000);
    EXPECT_EQ(view->getViewer(), viewer);
    EXPECT_EQ(viewer->getViewerState(), quor::kViewerClosingClose);
    EXPECT_EQ(recorder.closed, 0);
    // The second half ends the fade, and the view drops the viewer within this update, so viewer
    // is not used after this point.
    view->update(125000);
    EXPECT_EQ(view->getViewer(), nullptr);
    EXPECT_EQ(view->getViewerState(), quor::kViewerClosedClose);
    EXPECT_EQ(recorder.closed, 1);
    EXPECT_EQ(recorder.opened, 1);
}

TEST_F(ComponentViewers, BackClosesANestedViewerAndNestedViewersSendNoCallbacks)
{
    quor::DocRenderImpl *outer = open("pic");
    ASSERT_NE(outer, nullptr);
    // Opened from outer and not from the view, which is what makes it nested. The handler hears of
    // the outermost viewer only, so its count stays at 1.
    quor::DocRenderImpl *inner = open("grid", outer);
    ASSERT_NE(inner, nullptr);
    ASSERT_TRUE(dynamic_cast<quor::ComponentRender *>(inner)->isNested());
    EXPECT_FALSE(dynamic_cast<quor::ComponentRender *>(outer)->isNested());
    EXPECT_EQ(recorder.opened, 1);
    frame(300000);
    frame();
    // The back button: 35 from the left, 10 from the top, 39 square.
    EXPECT_TRUE(view->handleEvent(quor::ClickEvent(50, 30)));
    // x 50 lies within 35 to 74 and y 30 within 10 to 49. The event is given to the view and
    // passes down to the innermost viewer, which is the one that starts to close.
    EXPECT_EQ(inner->getViewerState(), quor::kViewerClosingBack);
    view->update(250000);
    // Back takes away one level: outer loses its viewer but remains open in the view, whose own
    // state still says open.
    EXPECT_EQ(outer->getViewer(), nullptr);
    EXPECT_EQ(view->getViewer(), outer);
    EXPECT_EQ(view->getViewerState(), quor::kViewerOpen);
    EXPECT_EQ(outer->getViewerState(), quor::kViewerOpen);
    EXPECT_EQ(recorder.closed, 0);
    view->closeViewer();
    EXPECT_EQ(recorder.closed, 1);
}

TEST_F(ComponentViewers, OnOpenGLTheFadingViewerIsDrawnThroughABufferThatGoesOnceItIsOpen)
{
    auto gl = std::make_shared<NiceMock<quor::testing::FakeCanvas>>(
        std::make_shared<quor::testing::FakeGC>(quor::kGraphicsOpenGL), 600, 800);
    view->setCanvas(gl);
    ASSERT_TRUE(view->goToFirstSection());
    quor::DocRenderImpl *viewer = open("pic");
    ASSERT_NE(viewer, nullptr);
    auto buffer = std::make_shared<quor::OffscreenBuffer>();
    // The bar's own buffer is not made: it draws straight.
    EXPECT_CALL(graphics, createOffscreenBuffer(_, _, _)).WillRepeatedly(Return(nullptr));
    // gMock tries the newest expectation first, so this size gets the buffer and other requests
    // fall back to the null above. WillOnce over two drawn frames also shows that the buffer is
    // kept from one frame to the next.
    EXPECT_CALL(graphics, createOffscreenBuffer(600, 800, true)).WillOnce(Return(buffer));
    EXPECT_CALL(graphics, bindOffscreenBuffer(std::shared_ptr<quor::OffscreenBuffer>(buffer), _))
        .Times(2)
        .WillRepeatedly(Return(true));
    // The buffer is drawn with the progress of the fade as its opacity: 100 of 250 ms give 0.4,
    // and 200 give 0.8.
    EXPECT_CALL(graphics, drawOffscreenBuffer(std::shared_ptr<quor::OffscreenBuffer>(buffer), _, 0.0f, 0.0f,
                                              ::testing::FloatEq(0.4f)));
    EXPECT_CALL(graphics, drawOffscreenBuffer(std::shared_ptr<quor::OffscreenBuffer>(buffer), _, 0.0f, 0.0f,
                                              ::testing::FloatEq(0.8f)));
    view->update(100000);
    view->render(0, Rectangle(), Rectangle());
    view->update(100000);
    view->render(0, Rectangle(), Rectangle());
    ::testing::Mock::VerifyAndClearExpectations(&graphics);
    // Open: drawn straight, and the buffer is let go.
    EXPECT_CALL(graphics, drawOffscreenBuffer(std::shared_ptr<quor::OffscreenBuffer>(buffer), _, _, _, _)).Times(0);
    view->update(100000);
    EXPECT_FALSE(viewer->isOverlayViewer());
    view->render(0, Rectangle(), Rectangle());
    EXPECT_EQ(gl->begins, gl->ends);
    ::testing::Mock::VerifyAndClearExpectations(&graphics);
    // The test's own pointer is the last one, so the viewer has let go. The expectations are
    // cleared first because their matchers and actions hold copies that would raise the count.
    EXPECT_EQ(buffer.use_count(), 1);
}

TEST_F(ComponentViewers, NewSettingsBuildTheContentAgainAndWakeTheBar)
{
    auto *viewer = dynamic_cast<quor::MapComponentRender *>(open("pic"));
    ASSERT_NE(viewer, nullptr);
    std::shared_ptr<quor::PageStateSet> before = viewer->getCurrentPage().getPageObject();
    // Puts the bar to rest hidden, so that a target of 1 afterwards can only come from
    // setSettings.
    viewer->getFadeState().setRestingValue(0.0f);
    quor::Settings settings;
    settings.setWidth(600);
    settings.setHeight(800);
    EXPECT_EQ(viewer->setSettings(settings), 1001);
    std::shared_ptr<quor::PageStateSet> after = viewer->getCurrentPage().getPageObject();
    ASSERT_NE(after, nullptr);
    // before still holds the old page object, so the new one cannot have been given the same
    // address by chance.
    EXPECT_NE(after, before);
    EXPECT_EQ(viewer->getFadeState().getTarget(), 1.0f);
    EXPECT_NE(viewer->getPanZoomHandler(), nullptr);
    EXPECT_EQ(recorder.opened, 1);
}

// Zoom.

struct ZoomCase {
    // The first seven numbers go to computeViewerZoomLimits in this order. The last four are what
    // it should return, and are compared only where valid is true.
    double cw, ch, vw, vh, pw, ph, source;
    bool valid;
    double fit, initial, minimum, maximum;
};

TEST(ViewerZoomLimits, FollowTheContentTheViewportAndThePage)
{
    // In the first row 600 / 300 and 800 / 400 both give a fit of 2, and 150 / 300 a minimum of
    // 0.5. In the third 600 / 2400 = 0.25 is tighter than 800 / 400 = 2, so the width decides, and
    // s = 2400 / 300 = 8 brings the maximum down to 1. The last row holds a positive width so
    // small that 600 / 1e-320 overflows to infinity, so a check for zero alone would not refuse
    // it.
    const ZoomCase cases[] = {
        // s = 1: fit 2, initial 2, the source's width over the content's is the minimum.
        {300, 400, 300, 400, 600, 800, 150, true, 2, 2, 0.5, 8},
        // A large content: s = 4, so the initial zoom stays at 1 and the maximum is 2.
        {1200, 1600, 300, 400, 600, 800, 600, true, 0.5, 0.5, 0.5, 2},
        {2400, 400, 300, 400, 600, 800, 0, true, 0.25, 0.25, 0.25, 1},
        // Without a source the minimum is the initial zoom.
        {300, 400, 300, 400, 600, 800, -900, true, 2, 2, 2, 8},
        // Nothing to fit.
        {0, 400, 300, 400, 600, 800, 150, false, 0, 0, 0, 0},
        {300, 0, 300, 400, 600, 800, 150, false, 0, 0, 0, 0},
        {300, 400, 0, 400, 600, 800, 150, false, 0, 0, 0, 0},
        {300, 400, 300, 400, 0, 800, 150, false, 0, 0, 0, 0},
        {300, 400, 300, 400, 600, -1, 150, false, 0, 0, 0, 0},
        {std::nan(""), 400, 300, 400, 600, 800, 150, false, 0, 0, 0, 0},
        {1e-320, 400, 300, 400, 600, 800, 150, false, 0, 0, 0, 0},
    };
    for (const ZoomCase &c : cases) {
        quor::ViewerZoomLimits z = quor::computeViewerZoomLimits(c.cw, c.ch, c.vw, c.vh, c.pw, c.ph, c.source);
        ASSERT_EQ(z.valid, c.valid) << c.cw << "x" << c.ch;
        if (!c.valid) continue;
        EXPECT_DOUBLE_EQ(z.fit, c.fit);
        EXPECT_DOUBLE_EQ(z.initial, c.initial);
        EXPECT_DOUBLE_EQ(z.minimum, c.minimum);
        EXPECT_DOUBLE_EQ(z.maximum, c.maximum);
    }
}

TEST_F(ComponentViewers, TheHandlerTakesTheLimitsAndADoubleTapDoublesTheInitialZoomAndGoesBack)
{
    auto *viewer = dynamic_cast<quor::MapComponentRender *>(open("pic"));
    ASSERT_NE(viewer, nullptr);
    std::shared_ptr<quor::PanZoomHandler> handler = viewer->getPanZoomHandler();
    ASSERT_NE(handler, nullptr);
    std::shared_ptr<quor::RenderDocPage> page = viewer->getCurrentPage().getRenderDocPage();
    ASSERT_NE(page, nullptr);
    ASSERT_FALSE(page->getChildren().empty());
    quor::Container *content = page->getChildren().back();
    const double cw = content->getMarginBoxWidth(), ch = content->getMarginBoxHeight();
    // For a component the content's own box is passed as the viewport too; 150 is the width of the
    // source rectangle in open. The image viewer's test passes its start rectangle there instead.
    quor::ViewerZoomLimits limits =
        quor::computeViewerZoomLimits(cw, ch, cw, ch, page->getContentWidth(), page->getContentHeight(), 150);
    ASSERT_TRUE(limits.valid);
    EXPECT_DOUBLE_EQ(viewer->getInitialZoom(), limits.initial);
    EXPECT_DOUBLE_EQ(handler->getMinZoom(), limits.minimum);
    EXPECT_DOUBLE_EQ(handler->getMaxZoom(), limits.maximum);
    EXPECT_NEAR(handler->getZoom(), limits.initial, 1e-9);
    EXPECT_EQ(handler->getOffset().x, 0);
    EXPECT_EQ(handler->getOffset().y, 0);

    const double z = limits.initial;
    // The event is in view coordinates, and the handler's offsets count from the page's content
    // origin, so that origin is taken off first.
    const double px = 200 - page->getContentLeft(), py = 300 - page->getContentTop();
    // At twice the zoom a point p from the origin lands at 2p, so a pan of 2p - p keeps the tapped
    // spot under the finger. The zoom itself is capped at the maximum.
    EXPECT_CALL(interaction,
                startPanZoom(::testing::Ref(*handler), DoubleNear(px * 2 - px, 1e-3), DoubleNear(py * 2 - py, 1e-3),
                             DoubleNear(std::min(2 * z, limits.maximum), 1e-9), 200));
    EXPECT_TRUE(view->handleEvent(quor::ClickEvent(200, 300, 2)));
    ::testing::Mock::VerifyAndClearExpectations(&interaction);

    // Once zoomed in, the next double tap goes back to the initial zoom at (0, 0).
    handler->setTargetZoom(2 * z);
    handler->commitTarget();
    EXPECT_CALL(interaction, startPanZoom(::testing::Ref(*handler), 0.0, 0.0, DoubleNear(z, 1e-12), 200));
    EXPECT_TRUE(view->handleEvent(quor::ClickEvent(200, 300, 2)));
    EXPECT_FALSE(viewer->getContentMap().visible);
}

// Root structures.

TEST_F(ComponentViewers, TheRootStructuresOfTheViewers)
{
    auto *table = dynamic_cast<quor::TableComponentRender *>(open("grid"));
    ASSERT_NE(table, nullptr);
    SharedPtr<quorsdk::IStructure> root = table->createRootStructure();
    ASSERT_TRUE(root);
    // A borrowed pointer into root: once root is assigned again below, the list has to be fetched
    // anew.
    quorsdk::__PropertyList *list = root->getPropertyList().get();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(root->getType(), quorsdk::kSym_container);
    EXPECT_EQ(list->getProperty(quorsdk::kSym_type).getPayload(), int32_t(quorsdk::kSym_container));
    EXPECT_EQ(list->getProperty(quorsdk::kSym_layout).getPayload(), int32_t(quorsdk::kSym_scale_fit));
    // 480 is the width kBook gives grid itself, not the 400 of the container inside it, and the
    // font size of 12 comes with the style table.content.
    EXPECT_EQ(list->getProperty(quorsdk::kSym_fixed_width).getInt(), 480);
    EXPECT_EQ(list->getProperty(quorsdk::kSym_style).getPayload(), symbol("table.content"));
    EXPECT_EQ(list->getProperty(quorsdk::kSym_font_size).getInt(), 12);

    auto *image = dynamic_cast<quor::ImageComponentRender *>(open("pic"));
    ASSERT_NE(image, nullptr);
    root = image->createRootStructure();
    ASSERT_TRUE(root);
    list = root->getPropertyList().get();
    EXPECT_EQ(root->getType(), quorsdk::kSym_container);
    EXPECT_TRUE(list->getProperty(quorsdk::kSym_fit_width).isTrue());
    EXPECT_TRUE(list->getProperty(quorsdk::kSym_layout).isUnset());
    EXPECT_EQ(list->getProperty(quorsdk::kSym_style).getPayload(), symbol("image.content"));
    EXPECT_EQ(list->getProperty(quorsdk::kSym_font_size).getInt(), 14);

    // A viewer whose component cannot be read has no structure.
    quor::ImageComponentRender unread(view->getState(), document->getReadingOrder(), 0,
                                      SharedPtr<quorsdk::IComponent>(), nullptr, false, nullptr);
    EXPECT_FALSE(unread.createRootStructure());
    quor::TableComponentRender unreadTable(view->getState(), document->getReadingOrder(), 0,
                                           SharedPtr<quorsdk::IComponent>(), nullptr, false, nullptr);
    EXPECT_FALSE(unreadTable.createRootStructure());
}

TEST_F(ComponentViewers, TheImageViewerAsksForItsImageAtOnceAndNamesItInItsStructure)
{
    quor::ImageCache cache;
    ON_CALL(resources, getImageCache()).WillByDefault(Return(&cache));
    // Any symbol the book knows will do as an image name, because the proxy is made by the fake
    // below.
    const int32_t name = symbol("page1");
    EXPECT_CALL(resources, createImageProxy(_, quorsdk::SymbolID(name), 1, _))
        .WillOnce(Invoke([](quorsdk::IDigitalBook *, quorsdk::SymbolID id, int32_t, const quor::ImageRequest &request) {
            EXPECT_EQ(request.scale, 1.0f);
            return std::make_shared<StillProxy>(id);
        }));
    Rectangle start(0, 0, 100, 50);
    quor::ImageViewerRender viewer(view->getState(), document->getReadingOrder(), "page1", 77, &start);
    // The proxy is in the cache although no structure has been asked for yet, so the constructor
    // put it there. The key is the id with bit 31 set.
    EXPECT_EQ(cache.images.count(77u | (1ull << 31)), 1u);
    // An id of -1 must fill the low 32 bits only. Widened with its sign it would come out as 64
    // one bits and name another entry.
    EXPECT_EQ(quor::ImageViewerRender::imageCacheKey(-1), 0xFFFFFFFFull);

    SharedPtr<quorsdk::IStructure> root = viewer.createRootStructure();
    ASSERT_TRUE(root);
    quorsdk::__PropertyList *list = root->getPropertyList().get();
    EXPECT_EQ(root->getType(), quorsdk::kSym_image);
    EXPECT_EQ(list->getProperty(quorsdk::kSym_resource_name).getPayload(), name);
    EXPECT_EQ(list->getProperty(quorsdk::kSym_eid).getInt(), 77);

    // Without a name it asks for nothing and has no structure.
    quor::ImageViewerRender unnamed(view->getState(), document->getReadingOrder(), "", 78, &start);
    EXPECT_FALSE(unnamed.createRootStructure());
    EXPECT_EQ(cache.images.count(78u | (1ull << 31)), 0u);
    // A view opens no image viewer for an image the book does not name.
    EXPECT_FALSE(view->openImageViewer(79, &start, "nosuch"));
    EXPECT_FALSE(view->openImageViewer(79, &start, nullptr));
    EXPECT_EQ(view->getViewer(), nullptr);
}

TEST_F(ComponentViewers, AViewOpensAnImageViewerOverAnImageOfTheBook)
{
    Rectangle start(50, 60, 150, 75);
    ASSERT_TRUE(view->openImageViewer(77, &start, "photo"));
    auto *viewer = dynamic_cast<quor::ImageViewerRender *>(view->getViewer());
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(recorder.opened, 1);
    std::shared_ptr<quor::RenderDocPage> page = viewer->getCurrentPage().getRenderDocPage();
    ASSERT_NE(page, nullptr);
    ASSERT_FALSE(page->getChildren().empty());
    quor::Container *content = page->getChildren().back();
    EXPECT_EQ(content->getId(), 77u);
    // Fitted against its size on the page: the start rectangle is the viewport.
    const double cw = content->getMarginBoxWidth(), ch = content->getMarginBoxHeight();
    quor::ViewerZoomLimits limits =
        quor::computeViewerZoomLimits(cw, ch, 150, 75, page->getContentWidth(), page->getContentHeight(), 150);
    ASSERT_TRUE(limits.valid);
    EXPECT_DOUBLE_EQ(viewer->getInitialZoom(), limits.initial);
    EXPECT_DOUBLE_EQ(viewer->getPanZoomHandler()->getMaxZoom(), limits.maximum);
    view->closeViewer();
    EXPECT_EQ(recorder.closed, 1);
}

// The viewer's loader.

// An image that loads only on a loader and draws once loaded; it keeps the loaders it was
// handed. The loader thread may draw it.
class LoaderImage : public quor::VariableQualityImage {
public:
    // Reports 300 x 150, the size kBook gives photo, and counts its draws in the image, which has
    // to outlive it.
    class Drawable : public quor::ImageDrawable {
    public:
        explicit Drawable(LoaderImage &image) : m_image(image) {}
        float getWidth() const override { return 300; }
        float getHeight() const override { return 150; }
        bool isNativeImage() const override { return false; }
        void drawAt(quor::__AbstractCanvas &, float, float) override
        {
            std::lock_guard<std::mutex> hold(m_image.m_lock);
            ++m_image.m_draws;
        }

    private:
        LoaderImage &m_image;
    };

    bool prepareFor(quor::Preloader::AsyncLoader *loader, const std::shared_ptr<quor::AbstractGC> &, int32_t,
                    int32_t) override
    {
        return take(loader);
    }
    void preloadFor(quor::Preloader::AsyncLoader *loader, const std::shared_ptr<quor::AbstractGC> &, int32_t,
                    int32_t) override
    {
        take(loader);
    }
    void setQuality(quor::Preloader::AsyncLoader *loader, int32_t, bool) override { take(loader); }
    bool isLoaded() const override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_loaded;
    }
    std::shared_ptr<quor::ImageDrawable> getDrawableFor(quor::Preloader::AsyncLoader *loader,
                                                        const std::shared_ptr<quor::AbstractGC> &, bool) override
    {
        // take locks and unlocks m_lock itself, so it has to come before the lock below: a
        // std::mutex must not be locked twice by one thread.
        const bool loaded = take(loader);
        std::unique_lock<std::mutex> hold(m_lock);
        // Threads other than the one that closed the gate are held, so the main thread can go on
        // drawing while the loader waits.
        if (m_gated && std::this_thread::get_id() != m_mainThread) {
            // Drawn on the loader thread: held there until the gate opens.
            m_entered = true;
            m_changed.notify_all();
            // wait gives up the lock while it blocks, so openGate and the getters can still get
            // in. The condition is tested first, so a gate opened early does not hold the thread.
            m_changed.wait(hold, [this] { return m_open; });
            // One hold for each gate: later draws go straight through.
            m_gated = false;
            m_passed = true;
        }
        return loaded ? std::make_shared<Drawable>(*this) : nullptr;
    }

    // From now on a draw off this thread waits at the gate.
    void closeGate()
    {
        // Has to run on the test's main thread before the viewer opens, since this thread is the
        // one let through and the loader may draw soon after.
        std::lock_guard<std::mutex> hold(m_lock);
        m_gated = true;
        m_mainThread = std::this_thread::get_id();
    }
    void waitUntilHeld()
    {
        // Blocks without a time limit, so it needs a closed gate and a page with this image
        // already on its way to the loader.
        std::unique_lock<std::mutex> hold(m_lock);
        m_changed.wait(hold, [this] { return m_entered; });
    }
    void openGate()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_open = true;
        m_changed.notify_all();
    }
    bool passedGate() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_passed;
    }

    std::vector<quor::Preloader::AsyncLoader *> loaders() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_loaders;
    }
    int draws() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_draws;
    }

private:
    // Notes the loader it was handed and answers whether the image is loaded. The first loader
    // that is not null loads it for good; a null one is noted but changes nothing. Callers must
    // not hold m_lock.
    bool take(quor::Preloader::AsyncLoader *loader)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_loaders.push_back(loader);
        if (loader) m_loaded = true;
        return m_loaded;
    }

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<quor::Preloader::AsyncLoader *> m_loaders;
    bool m_loaded = false;
    int m_draws = 0;
    // closeGate sets m_gated, the arriving loader thread m_entered, openGate m_open, and the
    // thread let through clears m_gated and sets m_passed. m_entered and m_open are not taken
    // back, so one image serves for a single hold.
    bool m_gated = false, m_entered = false, m_open = false, m_passed = false;
    std::thread::id m_mainThread;
};

// The composition root's loader and page images behind the fakes; the picture "photo" is a
// LoaderImage. With preloading the loader has its thread.
class ViewerLoader : public ComponentViewers {
protected:
    void SetUp() override
    {
        // The defaults pass the loader calls on to the root, and an EXPECT_CALL without an action
        // of its own still falls back to them, so tests can count or order calls that really run.
        // They have to stand before the base SetUp, which builds the view and with it the loader.
        quor::ResourceServices &root = quor::rootResourceServices();
        ON_CALL(resources, createPreloader(_, _))
            .WillByDefault(Invoke(&root, &quor::ResourceServices::createPreloader));
        ON_CALL(resources, startPreloader(_)).WillByDefault(Invoke(&root, &quor::ResourceServices::startPreloader));
        ON_CALL(resources, stopPreloader(_)).WillByDefault(Invoke(&root, &quor::ResourceServices::stopPreloader));
        ON_CALL(resources, destroyPreloader(_)).WillByDefault(Invoke(&root, &quor::ResourceServices::destroyPreloader));
        ON_CALL(resources, isPreloaderRunning(_))
            .WillByDefault(Invoke(&root, &quor::ResourceServices::isPreloaderRunning));
        ON_CALL(resources, isLoaderThread(_)).WillByDefault(Invoke(&root, &quor::ResourceServices::isLoaderThread));
        ON_CALL(resources, layoutSection(_, _, _)).WillByDefault(Invoke(&root, &quor::ResourceServices::layoutSection));
        ON_CALL(resources, layoutPages(_, _, _)).WillByDefault(Invoke(&root, &quor::ResourceServices::layoutPages));
        ON_CALL(resources, layoutPageFromStructure(_, _))
            .WillByDefault(Invoke(&root, &quor::ResourceServices::layoutPageFromStructure));
        ON_CALL(resources, layoutAndRenderState(_, _))
            .WillByDefault(Invoke(&root, &quor::ResourceServices::layoutAndRenderState));
        ON_CALL(resources, performNow(_)).WillByDefault(Invoke(&root, &quor::ResourceServices::performNow));
        ON_CALL(resources, takeResults(_, _)).WillByDefault(Invoke(&root, &quor::ResourceServices::takeResults));
        ON_CALL(resources, takeZoomStates(_, _, _, _))
            .WillByDefault(Invoke(&root, &quor::ResourceServices::takeZoomStates));
        ON_CALL(resources, cancelQueuedWork(_)).WillByDefault(Invoke(&root, &quor::ResourceServices::cancelQueuedWork));
        ON_CALL(resources, cancelViewWork(_, _, _))
            .WillByDefault(Invoke(&root, &quor::ResourceServices::cancelViewWork));
        ON_CALL(resources, createPageImage(_)).WillByDefault(Invoke(&root, &quor::ResourceServices::createPageImage));
        ON_CALL(resources, renderPage(_, _, _, _)).WillByDefault(Invoke(&root, &quor::ResourceServices::renderPage));
        ON_CALL(resources, requestRender(_, _, _, _))
            .WillByDefault(Invoke(&root, &quor::ResourceServices::requestRender));
        ComponentViewers::SetUp();
        // Comes after the base SetUp, because symbol needs the book opened there.
        ON_CALL(resources, createImage(quorsdk::SymbolID(symbol("photo")), _)).WillByDefault(Return(image));
    }
    // The view again, with preloading as asked.
    void remakeView(bool preloading)
    {
        // The old view goes first, so its loader is gone before the new view makes another; the
        // rest repeats what SetUp does for the view.
        view.reset();
        quor::Settings settings;
        settings.setWidth(600);
        settings.setHeight(800);
        settings.setPreloading(preloading);
        view.reset(new quor::DocRenderImpl(settings, *document, document->getReadingOrder()));
        view->setCanvas(canvas);
        view->addNavigationHandler(&recorder);
        ASSERT_TRUE(view->goToFirstSection());
    }
    quor::DocRenderImpl *openPicture()
    {
        Rectangle start(50, 60, 150, 75);
        return view->openImageViewer(77, &start, "photo") ? view->getViewer() : nullptr;
    }

    std::shared_ptr<LoaderImage> image = std::make_shared<LoaderImage>();
};

TEST_F(ViewerLoader, AnImageViewerLoadsItsPictureOnTheViewsLoaderAndDrawsIt)
{
    // Without preloading the loader works in place, frame by frame.
    remakeView(false);
    quor::Preloader::AsyncLoader *loader = view->getPreloader();
    ASSERT_NE(loader, nullptr);
    // With preloading off there is a loader but no running thread, so the frames below do its work
    // on this thread.
    ASSERT_FALSE(quor::rootResourceServices().isPreloaderRunning(loader));
    // The viewer neither starts, stops nor ends the view's loader, nor withdraws the view's work.
    EXPECT_CALL(resources, startPreloader(_)).Times(0);
    EXPECT_CALL(resources, stopPreloader(_)).Times(0);
    EXPECT_CALL(resources, destroyPreloader(_)).Times(0);
    EXPECT_CALL(resources, cancelQueuedWork(_)).Times(0);
    EXPECT_CALL(resources, setPreloaderGLContext(_, _, _)).Times(0);

    quor::DocRenderImpl *viewer = openPicture();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->getPreloader(), loader);
    EXPECT_FALSE(viewer->ownsPreloader());
    EXPECT_TRUE(view->ownsPreloader());
    // Gives the viewer a chance to touch the loader it shares; the expectations above would catch
    // a stop or an end.
    viewer->releaseResources();
    for (int i = 0; i < 4; ++i) frame(100000);
    const std::vector<quor::Preloader::AsyncLoader *> given = image->loaders();
    ASSERT_FALSE(given.empty());
    for (quor::Preloader::AsyncLoader *one : given) EXPECT_EQ(one, loader);
    EXPECT_TRUE(image->isLoaded());
    EXPECT_GT(image->draws(), 0);
    EXPECT_EQ(view->render(0, Rectangle(), Rectangle()), 1001);

    // Closing takes out only the viewer's own work, and waits for it.
    EXPECT_CALL(resources, cancelViewWork(loader, viewer, true)).Times(1);
    view->closeViewer();
    ::testing::Mock::VerifyAndClearExpectations(&resources);
    EXPECT_EQ(view->getPreloader(), loader);
}

TEST_F(ViewerLoader, ClosingTheViewerLeavesTheViewsLoaderRunningWithTheViewsResults)
{
    quor::ResourceServices &root = quor::rootResourceServices();
    quor::Preloader::AsyncLoader *loader = view->getPreloader();
    ASSERT_TRUE(root.isPreloaderRunning(loader));
    quor::DocRenderImpl *viewer = openPicture();
    ASSERT_NE(viewer, nullptr);
    // Laid out for the view while the viewer is open: it waits in the loader's lists.
    root.layoutSection(loader, symbol("s1"), 0);
    // Drives the viewer alone: an update of the view could collect the waiting result before the
    // test looks for it.
    for (int i = 0; i < 3; ++i) {
        viewer->update(100000);
        viewer->render(0, Rectangle(), Rectangle());
    }
    view->closeViewer();
    EXPECT_TRUE(root.isPreloaderRunning(loader));
    EXPECT_EQ(view->getPreloader(), loader);
    std::vector<quor::LoaderResult> results;
    root.takeResults(loader, results);
    // Exactly one result, and it names the view as its owner, so closing the viewer neither took
    // it away nor left results of its own.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].sectionId, symbol("s1"));
    EXPECT_EQ(results[0].owner, view.get());
    // The loader goes on working for the view.
    results.clear();
    root.layoutSection(loader, symbol("s1"), 0);
    root.takeResults(loader, results);
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(ViewerLoader, ClosingTheViewerWaitsForTheLoaderToFinishDrawingItsPage)
{
    // Closed before the viewer opens, so that the loader's first draw of the picture is already
    // held.
    image->closeGate();
    quor::DocRenderImpl *viewer = openPicture();
    ASSERT_NE(viewer, nullptr);
    frame(100000);
    // The loader thread is drawing the viewer's page and holds at the picture.
    image->waitUntilHeld();
    // closeViewer blocks until the loader is done with the page, and the loader waits at the gate.
    // A call to openGate after it on this thread would never be reached, so another thread makes
    // it.
    std::thread opener([this] { image->openGate(); });
    view->closeViewer();
    // Read before the join, so it is the wait inside closeViewer that has to have let the loader
    // through.
    EXPECT_TRUE(image->passedGate());
    opener.join();
    EXPECT_EQ(view->getViewer(), nullptr);
    EXPECT_TRUE(quor::rootResourceServices().isPreloaderRunning(view->getPreloader()));
}

TEST_F(ViewerLoader, TheViewGoesWithItsViewersOpenAfterItsLoaderStopsAndBeforeItIsDestroyed)
{
    quor::Preloader::AsyncLoader *loader = view->getPreloader();
    quor::DocRenderImpl *outer = openPicture();
    ASSERT_NE(outer, nullptr);
    quor::DocRenderImpl *inner = open("grid", outer);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->getPreloader(), loader);
    for (int i = 0; i < 3; ++i) frame(100000);
    ASSERT_EQ(outer->getViewer(), inner);
    {
        ::testing::InSequence order;
        // A viewer hands the loader to cancelViewWork as it closes, so the loader may be stopped
        // before but must exist until the last viewer is gone. The real calls still run through
        // the defaults of SetUp.
        EXPECT_CALL(resources, stopPreloader(loader));
        // A viewer closes its own viewer first.
        EXPECT_CALL(resources, cancelViewWork(loader, inner, true));
        EXPECT_CALL(resources, cancelViewWork(loader, outer, true));
        EXPECT_CALL(resources, destroyPreloader(loader));
    }
    view.reset();
    ::testing::Mock::VerifyAndClearExpectations(&resources);
    EXPECT_EQ(recorder.closed, 1);
}

TEST(ViewerImageOffset, ReadsNumbersAsFloatsAndOtherValuesAsIntegers)
{
    // An unset value reads as 0 and the integer 7 as 7.0.
    quor::PointF p = quor::getImageOffset(PropertyValue(), PropertyValue::setInteger(7, quorsdk::kUnitNone));
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, 7.0f);
    // The fraction of 2.5 is kept, while true, which is no number, goes the integer way and gives
    // 1.
    p = quor::getImageOffset(PropertyValue::fromDouble(2.5, quorsdk::kUnitNone), PropertyValue::makeTrue());
    EXPECT_EQ(p.x, 2.5f);
    EXPECT_EQ(p.y, 1.0f);
}

}  // namespace
