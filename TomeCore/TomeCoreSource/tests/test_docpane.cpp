// The document pane: its page layout by zoom mode at a known screen resolution, pages
// without a size, the wheel and keys, the controller's zoom steps and preview round trip,
// the navigation actions against the page list, and the go-to-page dialog.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest/QTest>

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "AppContext.h"
#include "BookFactory.h"
#include "DocumentPane/QtDocumentPaneView.h"
#include "DocumentPaneController.h"
#include "EGLInterpose.h"
#include "IGotoPageDialog.h"
#include "IPageManagerView.h"
#include "MetricManager.h"
#include "MetricTable.h"
#include "NavigationActions.h"
#include "PageManager/QtGotoPageDialog.h"
#include "PageManager/ui_QtGotoPageDialog.h"
#include "PageManagerController.h"
#include "PropertyValue.h"
#include "QtEventDispatcher.h"
#include "QtPlatform.h"
#include "QtTomePlatform.h"
#include "ProjectTestSupport.h"
#include "ShellTestSupport.h"
#include "SilqWorkspaceBook.h"
#include "TestPdf.h"
#include "TomeActionProcessor.h"
#include "TomeEvents.h"
#include "UlxSymbols.h"

using namespace tomecore;
using quorsdk::SharedPtr;

namespace {

const float kDpi = 96.0f;

// Mesa's softpipe: llvmpipe's compiled code deadlocks the full unwinds of the leak attribution.
const bool kSoftpipe = (setenv("GALLIUM_DRIVER", "softpipe", 0), true);

// The list as far as going to a page needs it.
class ListView : public IPageManagerView {
public:
    void show() override {}
    void hide() override {}
    bool close() override { return true; }
    void setVisible(bool aVisible) override { visible = aVisible; }
    void populate(int) override {}
    void setThumbnail(int, const boost::shared_ptr<IImageData> &) override {}
    void clearThumbnail(int) override {}
    void setCurrentPage(int aIndex) override { current = aIndex; }
    void getVisibleRange(int &aFirst, int &aLast) override
    {
        aFirst = 0;
        aLast = 0;
    }
    void getSelectedRange(int &, int &, int &) override {}
    void moveItem(int, int) override {}
    void relabel(int, int) override {}
    void removeItem(int) override {}
    void insertItem(int) override {}
    int current = -1;
    bool visible = true;
};

// Answers the page number it is told to, remembering the page count it was given.
class AnswerDialog : public IGotoPageDialog {
public:
    explicit AnswerDialog(int aAnswer) : answer(aAnswer) {}
    void show() override {}
    void hide() override {}
    bool close() override { return true; }
    void setVisible(bool) override {}
    void setPageCount(int aCount) override { count = aCount; }
    int getPageNumber() override { return answer; }
    int answer;
    int count = -1;
};

class PanePlatform : public tomeqt::QtTomePlatform {
public:
    bool getScreenDpi(float *aDpiX, float *aDpiY, int aScreen) override
    {
        if (aScreen != 0 || !aDpiX) return false;
        *aDpiX = kDpi;
        if (aDpiY) *aDpiY = kDpi;
        return true;
    }
    boost::shared_ptr<IPageManagerView> createPageManagerView(const boost::shared_ptr<AppContext> &) override
    {
        return list;
    }
    boost::shared_ptr<IGotoPageDialog> createGotoPageDialog() override
    {
        ++dialogs;
        return dialog;
    }
    boost::shared_ptr<ListView> list{new ListView};
    boost::shared_ptr<AnswerDialog> dialog{new AnswerDialog(-1)};
    int dialogs = 0;
};

struct RecordingChannel : metrics::IChannel {
    void addEntry(boost::shared_ptr<metrics::MetricEntry> aEntry) override
    {
        names.push_back(aEntry->getMetric().getName());
    }
    std::vector<std::string> names;
};

// The go-to ends the view's navigation listener hears for one page shown. The test's book has
// no position ids, so an end names its page by the go-to it ends: the page the go-to started
// after `expect` was shown for, once that go-to's page was laid out; -1 for an end heard
// between its start and its layout, which cannot be its own. Ends before that start belong to
// earlier go-tos and are not kept.
class GoToLog : public Vesk::Core::NavigationListener {
public:
    void expect(int aPage)
    {
        std::lock_guard<std::mutex> hold(fMutex);
        fPage = aPage;
        fStarted = false;
        fLaidOut = false;
        fHeard.clear();
    }
    std::vector<int> heard() const
    {
        std::lock_guard<std::mutex> hold(fMutex);
        return fHeard;
    }
    // An end after the layout of the go-to was heard.
    bool heardItsEnd() const
    {
        std::lock_guard<std::mutex> hold(fMutex);
        return std::find(fHeard.begin(), fHeard.end(), fPage) != fHeard.end();
    }
    void onGotoTransitionStart(const Vesk::Core::NavigationTransitionEventArgs &) override
    {
        std::lock_guard<std::mutex> hold(fMutex);
        fStarted = true;
        fLaidOut = false;
    }
    void onNavigationLayoutEnd(const Vesk::Core::NavigationTransitionEndEventArgs &) override
    {
        std::lock_guard<std::mutex> hold(fMutex);
        if (fStarted) fLaidOut = true;
    }
    void onGotoTransitionEnd(const Vesk::Core::NavigationTransitionEndEventArgs &) override
    {
        std::lock_guard<std::mutex> hold(fMutex);
        if (fStarted) fHeard.push_back(fLaidOut ? fPage : -1);
    }
    void onPageTransitionStart(const Vesk::Core::NavigationTransitionEventArgs &) override {}
    void onPageTransitionAnimationEnd(bool) override {}
    void onPageTransitionEnd(const Vesk::Core::NavigationTransitionEndEventArgs &) override {}
    void onPageChange(const Vesk::Core::NavigationTransitionEndEventArgs &) override {}
    void onExternalFullscreenViewOpened() override {}
    void onExternalFullscreenViewClosed() override {}
    void onViewportChanged() override {}
    void onExternalLinkClicked(const char *) override {}

private:
    mutable std::mutex fMutex;
    int fPage = -1;
    bool fStarted = false;
    bool fLaidOut = false;
    std::vector<int> fHeard;
};

// A page of the test book: its size in points as the resource gives it (none when not
// sized), and the page of the stored PDF it shows.
struct PageSpec {
    float width;
    float height;
    bool sized;
    int pdfPage;
};

class DocPaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shell_test::prepareEnvironment();
        app.reset(new QApplication(args.argc, args.argv()));
        metrics::initializeMetrics();
        dispatcher = SharedPtr<EventDispatcher>(new tomeqt::QtEventDispatcher());
        platform.reset(new PanePlatform());
        channel = boost::make_shared<RecordingChannel>();
        metricManager = boost::make_shared<metrics::MetricManager>(channel, true);
        context.reset(new AppContext(platform, dispatcher, metricManager, boost::shared_ptr<IAppData>()));
        recorder.reset(new shell_test::Recorder(
            dispatcher, {kEventChangeZoom, kEventGotoPageInternal, kEventPageChanged, kEventDocChangeInitiated,
                         kEventNextPage, kEventPreviousPage, kEventPreviewerClosed, kEventDocViewNavigated}));
    }
    void TearDown() override
    {
        pane.reset();
        pages.reset();
        controller.reset();
        recorder.reset();
        if (context) context->getActionProcessor()->clear();
        if (context) context->getActionProcessor()->release();
        context.reset();
        platform.reset();
        dispatcher = SharedPtr<EventDispatcher>();
        shell_test::deleteLaterObjects();
        project_test::removeProject(workspace);
        quorsdk::BookFactory::terminate();
        app.reset();
    }

    // A project whose book has the pages, each showing a page of one stored PDF.
    void openBook(const std::vector<PageSpec> &aPages)
    {
        ASSERT_EQ(0, createWorkspace(workspace));
        book = getDigitalBook(workspace);
        SharedPtr<silq::ISilqObjectFactory> objects;
        SharedPtr<silq::ISilqReadingOrder> order;
        ASSERT_EQ(silq::kError_Success, book->getObjectFactory(objects));
        ASSERT_EQ(silq::kError_Success, book->getReadingOrder(order, 0));
        std::string stream;
        int32_t record = 0;
        if (!aPages.empty()) {
            const std::string pdf = folder.file("pages.pdf");
            ASSERT_TRUE(folimor_test::TempDir::write(
                pdf, shell_test::makePdf({std::make_tuple(200, 100, "1 0 0"), std::make_tuple(100, 300, "0 0 1")})));
            ASSERT_EQ(silq::kError_Success, objects->importResourceFile(pdf.c_str(), stream, record));
        }
        for (const PageSpec &spec : aPages) {
            SharedPtr<silq::ISilqSection> section;
            ASSERT_EQ(silq::kError_Success, objects->createSection(section, true));
            SharedPtr<silq::ISilqStoryline> storyline;
            ASSERT_FALSE(section->getTemplates().empty());
            ASSERT_EQ(silq::kError_Success, section->getTemplates().front()->getStoryline(storyline));
            SharedPtr<silq::ISilqContainer> frame;
            ASSERT_EQ(silq::kError_Success, objects->createContainer(frame, true));
            ASSERT_EQ(silq::kError_Success, storyline->addContainer(frame));
            if (spec.sized) {
                // A sized page's frame is fitted to the page's size, as a converted page's is.
                ASSERT_EQ(silq::kError_Success, frame->setLayout(quorsdk::PropertyValue::initSymbol(quorsdk::kSym_scale_fit)));
                ASSERT_EQ(silq::kError_Success,
                          frame->setProperty(quorsdk::kSym_fixed_width, quorsdk::PropertyValue::setNumber(spec.width, 0), true));
                ASSERT_EQ(silq::kError_Success,
                          frame->setProperty(quorsdk::kSym_fixed_height, quorsdk::PropertyValue::setNumber(spec.height, 0), true));
            }
            SharedPtr<silq::ISilqImageContainer> image;
            ASSERT_EQ(silq::kError_Success, objects->createImageContainer(image, true));
            ASSERT_EQ(silq::kError_Success, frame->addChild(image));
            SharedPtr<silq::ISilqResource> resource;
            ASSERT_EQ(silq::kError_Success, objects->createResource(resource, true));
            ASSERT_EQ(silq::kError_Success, resource->setLocation(stream.c_str(), record));
            resource->setProperty(quorsdk::kSym_format, quorsdk::PropertyValue::initSymbol(quorsdk::kSym_pdf));
            resource->setProperty(quorsdk::kSym_page_index, quorsdk::PropertyValue::setInteger(spec.pdfPage, 0));
            if (spec.sized) {
                resource->setProperty(quorsdk::kSym_resource_width, quorsdk::PropertyValue::setNumber(spec.width, 0));
                resource->setProperty(quorsdk::kSym_resource_height,
                                      quorsdk::PropertyValue::setNumber(spec.height, 0));
            }
            ASSERT_EQ(silq::kError_Success, image->setImage(resource));
            ASSERT_EQ(silq::kError_Success, order->addSection(section, -1));
            resources.push_back(resource);
        }
        context->setWorkspace(workspace);
    }

    // A pane of 410 x 310 (a box of 400 x 300) shown with the book.
    tomeqt::DocumentPaneView &showPane()
    {
        pane = boost::dynamic_pointer_cast<tomeqt::DocumentPaneView>(platform->createDocumentPaneView(context));
        pane->setBook(book);
        pane->frame()->resize(410, 310);
        pane->frame()->show();
        QCoreApplication::processEvents();
        return *pane;
    }
    // The content zoom the view holds; NaN without a view.
    static float contentZoom(quordoc::QuorDocView *aView)
    {
        float zoom = std::nanf("");
        if (aView) aView->getContentZoom(zoom);
        return zoom;
    }
    // The view's listener from now on.
    boost::shared_ptr<GoToLog> listen(quordoc::QuorDocView *aView)
    {
        boost::shared_ptr<GoToLog> log = boost::make_shared<GoToLog>();
        if (aView) aView->addNavigationListener(log);
        return log;
    }
    // Shows the page (aShown once in the book's range) and waits up to 10 s for the view's
    // listener to hear the end of that go-to. The go-to ends once and is the last end heard,
    // after at most the end of the go-to before, broadcast on the bus's thread while this one
    // started.
    void expectShownAndHeard(tomeqt::DocumentPaneView &aView, GoToLog &aLog, int aPage, int aShown)
    {
        aLog.expect(aShown);
        aView.showPage(aPage);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!aLog.heardItsEnd() && std::chrono::steady_clock::now() < end)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const std::vector<int> heard = aLog.heard();
        ASSERT_FALSE(heard.empty()) << "no go-to end heard";
        EXPECT_EQ(aShown, heard.back());
        EXPECT_EQ(1, std::count(heard.begin(), heard.end(), aShown));
        EXPECT_LE(heard.size(), 2u);
    }
    void startController()
    {
        controller.reset(new DocumentPaneController(context, book));
        pane = boost::dynamic_pointer_cast<tomeqt::DocumentPaneView>(controller->getView());
    }
    void publish(Event *aEvent)
    {
        dispatcher->publishEvent(SharedPtr<Event>(aEvent));
        QCoreApplication::processEvents();
    }
    // The recorded events as "id" or "id:value" for the value events.
    std::vector<std::string> recorded() const
    {
        std::vector<std::string> out;
        for (const auto &event : recorder->events) {
            std::string text = std::to_string(event->getId());
            if (auto zoom = boost::dynamic_pointer_cast<tomeevents::ChangeZoomEvent>(event))
                text += ":" + std::to_string(zoom->fValue);
            if (auto go = boost::dynamic_pointer_cast<tomeevents::GotoPageInternalEvent>(event))
                text += ":" + std::to_string(go->fValue);
            if (auto changed = boost::dynamic_pointer_cast<tomeevents::PageChangedEvent>(event))
                text += ":" + std::to_string(changed->fValue);
            out.push_back(text);
        }
        return out;
    }
    std::vector<std::string> takeRecorded()
    {
        std::vector<std::string> out = recorded();
        recorder->events.clear();
        return out;
    }
    // Subscribers of one id are called in no fixed order: nested events are compared sorted.
    std::vector<std::string> takeSorted()
    {
        std::vector<std::string> out = takeRecorded();
        std::sort(out.begin(), out.end());
        return out;
    }
    // The metric of the timer the recorded event carries; empty when it carries none.
    std::string timerOf(std::size_t aEvent) const
    {
        if (aEvent >= recorder->events.size()) return std::string();
        auto initiated = boost::dynamic_pointer_cast<tomeevents::DocChangeInitiatedEvent>(recorder->events[aEvent]);
        return initiated && initiated->fTimer ? initiated->fTimer->getMetric().getName() : std::string();
    }
    long zoomCounts() const { return std::count(channel->names.begin(), channel->names.end(), "ZoomCount"); }

    shell_test::TestArgs args{{"docpane-test"}};
    std::unique_ptr<QApplication> app;
    folimor_test::TempDir folder{"docpane"};
    SharedPtr<EventDispatcher> dispatcher;
    boost::shared_ptr<PanePlatform> platform;
    boost::shared_ptr<RecordingChannel> channel;
    boost::shared_ptr<metrics::MetricManager> metricManager;
    boost::shared_ptr<AppContext> context;
    std::unique_ptr<shell_test::Recorder> recorder;
    boost::shared_ptr<IWorkspace> workspace;
    SharedPtr<silq::ISilqDigitalBook> book;
    std::vector<SharedPtr<silq::ISilqResource>> resources;
    boost::shared_ptr<tomeqt::DocumentPaneView> pane;
    std::unique_ptr<PageManagerController> pages;
    std::unique_ptr<DocumentPaneController> controller;
};

// A portrait page of 612 x 792 points (816 x 1056 pixels at 96 dpi) and a landscape one of
// 300 x 100 (400 x 133.3).
const std::vector<PageSpec> kTwoPages = {{612, 792, true, 1}, {300, 100, true, 0}};

struct LayoutCase {
    int page;
    int mode;      // eZoomMode
    float factor;  // for kZoomModeFactor
    QSize size;
    int sectionLayout;
    float contentZoom;
    float storedFactor;
};

// Each open makes a document view and each close ends it: the EGL display stays initialised
// between them (initialising it again loads the GL driver) and is terminated once, with the
// platform.
TEST_F(DocPaneTest, TheDisplayOutlivesEachDocumentViewAndEndsWithThePlatform)
{
    std::unique_ptr<tomeqt::QtTomePlatform> own(new tomeqt::QtTomePlatform());
    egltest::reset();
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<quordoc::QuorDocView> view(own->createDocumentView(200, 300));
        ASSERT_TRUE(view);
        view.reset();
        EXPECT_EQ(egltest::calls(egltest::kTerminate), 0) << "view " << i;
    }
    own.reset();
    EXPECT_EQ(egltest::calls(egltest::kTerminate), 1);
    // A platform that never made a view holds nothing.
    own.reset(new tomeqt::QtTomePlatform());
    own.reset();
    EXPECT_EQ(egltest::calls(egltest::kTerminate), 1);
}

TEST_F(DocPaneTest, PagesAreLaidOutByZoomModeFromTheirSizeAndTheScreensResolution)
{
    openBook(kTwoPages);
    const LayoutCase cases[] = {
        // Fitted into the 400 x 300 box; the factor becomes the fitted width over 816.
        {0, kZoomModeFitWindow, 0, QSize(231, 300), 1, 1.0f, 231.0f / 816.0f},
        {1, kZoomModeFitWindow, 0, QSize(400, 133), 1, 1.0f, 1.0f},
        // The box's width; the height is cut to the box.
        {0, kZoomModeFitWidth, 0, QSize(400, 300), 2, 1.0f, 400.0f / 816.0f},
        {1, kZoomModeFitWidth, 0, QSize(400, 133), 2, 1.0f, 1.0f},
        // 800 x 266.7 overflows the width only: the widget fills the width, zoomed by 2.
        {1, kZoomModeFactor, 2.0f, QSize(400, 266), 1, 2.0f, 2.0f},
        // 1632 x 2112 overflows both: the larger ratio, 2112 / 300.
        {0, kZoomModeFactor, 2.0f, QSize(400, 300), 1, 7.04f, 2.0f},
        // 200 x 66.7 fits: the page fitted into 200 x 66.
        {1, kZoomModeFactor, 0.5f, QSize(198, 66), 1, 1.0f, 0.5f},
    };
    for (const LayoutCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.page << " mode " << c.mode << " factor " << c.factor);
        recorder->events.clear();
        tomeqt::DocumentPaneView &view = showPane();
        ASSERT_TRUE(view.getDocumentView());
        if (c.mode == kZoomModeFactor) view.setZoomFactor(c.factor);
        else view.setZoomMode(c.mode);
        boost::shared_ptr<GoToLog> log = listen(view.getDocumentView());
        // The view's go-to ends on the page shown.
        expectShownAndHeard(view, *log, c.page, c.page);
        quordoc::QuorDocView *shown = view.getDocumentView();
        EXPECT_EQ(c.size, shown->size());
        EXPECT_EQ(c.size, shown->minimumSize());
        EXPECT_EQ(c.sectionLayout, view.getSectionLayout());
        EXPECT_NEAR(c.contentZoom, contentZoom(shown), 1e-4);
        EXPECT_NEAR(c.storedFactor, view.getZoomFactor(), 1e-5);
        EXPECT_EQ(c.mode, view.getZoomMode());
        EXPECT_EQ(c.page, view.getCurrentPage());
        pane.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The pane's navigation listener publishes that a go-to ended, and nothing for the view's
// other navigation calls.
TEST_F(DocPaneTest, TheNavigationListenerPublishesTheEndOfAGoToOnly)
{
    DocViewNavigationListener listener(dispatcher);
    const Vesk::Core::NavigationTransitionEndEventArgs end(nullptr, nullptr, false);
    const Vesk::Core::NavigationTransitionEventArgs start(nullptr, false);
    listener.onPageTransitionStart(start);
    listener.onPageTransitionAnimationEnd(true);
    listener.onPageTransitionEnd(end);
    listener.onGotoTransitionStart(start);
    listener.onNavigationLayoutEnd(end);
    listener.onPageChange(end);
    listener.onExternalFullscreenViewOpened();
    listener.onExternalFullscreenViewClosed();
    listener.onViewportChanged();
    listener.onExternalLinkClicked("http://example.com/");
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder->ids().empty());
    listener.onGotoTransitionEnd(end);
    listener.onGotoTransitionEnd(end);
    QCoreApplication::processEvents();
    EXPECT_EQ(std::vector<int>(2, int(kEventDocViewNavigated)), recorder->ids());
    // Without a dispatcher nothing is published and nothing fails.
    DocViewNavigationListener(SharedPtr<EventDispatcher>()).onGotoTransitionEnd(end);
}

// With a GL context the view's go-to ends: the pane's navigation listener publishes it.
TEST_F(DocPaneTest, AGoToEndsAndThePanePublishesIt)
{
    openBook(kTwoPages);
    tomeqt::DocumentPaneView &view = showPane();
    ASSERT_TRUE(view.getDocumentView());
    boost::shared_ptr<GoToLog> log = listen(view.getDocumentView());
    for (int page : {1, 0, 1, 1, 0}) {
        SCOPED_TRACE(testing::Message() << "page " << page);
        recorder->events.clear();
        // The go-to ends once, after its page was laid out: the view's listener hears the page
        // shown last, not an end heard while the page was laid out.
        expectShownAndHeard(view, *log, page, page);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (recorder->ids().empty() && std::chrono::steady_clock::now() < end)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_FALSE(recorder->ids().empty());
        EXPECT_EQ(kEventDocViewNavigated, recorder->ids().back());
    }
}

// The zoom box says "Fit in Window" from the start: the page the pane first shows is fitted.
TEST_F(DocPaneTest, TheFirstShowLaysThePageOutByTheZoomMode)
{
    openBook(kTwoPages);
    tomeqt::DocumentPaneView &view = showPane();
    quordoc::QuorDocView *shown = view.getDocumentView();
    ASSERT_TRUE(shown);
    EXPECT_EQ(QSize(231, 300), shown->size());
    EXPECT_EQ(1, view.getSectionLayout());
    EXPECT_NEAR(231.0f / 816.0f, view.getZoomFactor(), 1e-5);
    // Fitted into the pane: the whole page in the view.
    EXPECT_NEAR(1.0f, contentZoom(shown), 1e-5);
}

TEST_F(DocPaneTest, ThePageIsDrawnCentredOnTheGreyAndAResizeLaysItOutAgain)
{
    openBook(kTwoPages);
    tomeqt::DocumentPaneView &view = showPane();
    ASSERT_TRUE(view.getDocumentView());
    boost::shared_ptr<GoToLog> log = listen(view.getDocumentView());
    expectShownAndHeard(view, *log, 1, 1);
    EXPECT_EQ(QSize(400, 133), view.getDocumentView()->size());
    QApplication::processEvents();
    const QImage shown = view.frame()->grab().toImage();
    // Around the page view the pane's grey.
    EXPECT_EQ(qRgb(140, 147, 155), shown.pixel(205, 5));
    view.frame()->resize(310, 410);
    QApplication::processEvents();
    EXPECT_EQ(QSize(300, 100), view.getDocumentView()->size());
    EXPECT_EQ(1, view.getCurrentPage());
    // Past the last page: the last page.
    expectShownAndHeard(view, *log, 7, 1);
    EXPECT_EQ(1, view.getCurrentPage());
    // The same factor or mode again lays nothing out.
    recorder->events.clear();
    view.setZoomMode(kZoomModeFitWindow);
    view.setZoomFactor(view.getZoomFactor());
    EXPECT_TRUE(recorder->events.empty());
}

TEST_F(DocPaneTest, PagesWithoutASizeTakeThePanesBoxAndABookWithoutPagesShowsNothing)
{
    // No size at all, a width of 0, and a normal page after them.
    openBook({{0, 0, false, 0}, {0, 500, true, 0}, {300, 100, true, 0}});
    tomeqt::DocumentPaneView &view = showPane();
    // The first page has no size: the page view is still made, at the box.
    ASSERT_TRUE(view.getDocumentView());
    for (int page : {0, 1}) {
        for (int mode : {kZoomModeFitWindow, kZoomModeFitWidth, kZoomModeFactor}) {
            SCOPED_TRACE(testing::Message() << "page " << page << " mode " << mode);
            if (mode == kZoomModeFactor) view.setZoomFactor(2.0f);
            else view.setZoomMode(mode);
            view.showPage(page);
            EXPECT_EQ(QSize(400, 300), view.getDocumentView()->size());
            EXPECT_TRUE(std::isfinite(view.getZoomFactor()));
            EXPECT_GT(view.getZoomFactor(), 0.0f);
            EXPECT_TRUE(std::isfinite(contentZoom(view.getDocumentView())));
        }
    }
    view.setZoomMode(kZoomModeFitWindow);
    view.showPage(2);
    EXPECT_EQ(QSize(400, 133), view.getDocumentView()->size());
    pane.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A book without pages: no page view, and going to a page goes nowhere.
    context->setWorkspace(boost::shared_ptr<IWorkspace>());
    const std::string path = workspace->getPath();
    workspace.reset();
    boost::filesystem::remove_all(path);
    openBook({});
    tomeqt::DocumentPaneView &empty = showPane();
    EXPECT_FALSE(empty.getDocumentView());
    empty.showPage(3);
    empty.setZoomFactor(1.5f);
    EXPECT_EQ(0, empty.getCurrentPage());
}

TEST_F(DocPaneTest, ThePageSizeIsTheResourceSizeElseItsFixedSize)
{
    openBook({{612, 792, true, 0}, {0, 0, false, 0}, {0, 0, false, 0}, {0, 0, false, 0}});
    resources[1]->setProperty(quorsdk::kSym_fixed_width, quorsdk::PropertyValue::setNumber(500, 0));
    resources[1]->setProperty(quorsdk::kSym_fixed_height, quorsdk::PropertyValue::setNumber(400, 0));
    // Only a resource width: the fixed size is read instead.
    resources[2]->setProperty(quorsdk::kSym_resource_width, quorsdk::PropertyValue::setNumber(300, 0));
    resources[2]->setProperty(quorsdk::kSym_fixed_width, quorsdk::PropertyValue::setNumber(250, 0));
    resources[2]->setProperty(quorsdk::kSym_fixed_height, quorsdk::PropertyValue::setNumber(350, 0));
    const struct {
        int index;
        bool found;
        float width, height;
    } cases[] = {{0, true, 612, 792}, {1, true, 500, 400}, {2, true, 250, 350}, {3, false, 0, 0},
                 {4, false, 0, 0},    {-1, false, 0, 0}};
    for (const auto &c : cases) {
        float width = -1, height = -1;
        EXPECT_EQ(c.found, tomeqt::readPageSize(book, c.index, width, height)) << c.index;
        if (c.found) {
            EXPECT_EQ(c.width, width) << c.index;
            EXPECT_EQ(c.height, height) << c.index;
        }
    }
    float width = 0, height = 0;
    EXPECT_FALSE(tomeqt::readPageSize(SharedPtr<silq::ISilqDigitalBook>(), 0, width, height));
}

struct WheelStep {
    Qt::ScrollPhase phase;
    int angle;
    int pixels;
};

TEST_F(DocPaneTest, WheelNotchesAndPixelScrollsTurnPagesAndTheArrowKeysToo)
{
    tomeqt::DocumentPaneView &view = showPane();
    const struct {
        std::vector<WheelStep> steps;
        std::vector<int> events;
    } cases[] = {
        {{{Qt::ScrollUpdate, 120, 0}}, {kEventPreviousPage}},
        {{{Qt::ScrollUpdate, -120, 0}}, {kEventNextPage}},
        {{{Qt::ScrollUpdate, 60, 0}, {Qt::ScrollUpdate, -60, 0}}, {}},
        {{{Qt::NoScrollPhase, 120, 0}, {Qt::NoScrollPhase, -120, 0}}, {kEventPreviousPage, kEventNextPage}},
        // Pixels add up until the gesture ends: above 10 up is the previous page.
        {{{Qt::ScrollBegin, 0, 0}, {Qt::ScrollUpdate, 0, 6}, {Qt::ScrollUpdate, 0, 6}, {Qt::ScrollEnd, 0, 0}},
         {kEventPreviousPage}},
        {{{Qt::ScrollUpdate, 0, -4}, {Qt::ScrollUpdate, 0, -4}, {Qt::ScrollEnd, 0, 0}}, {}},
        // The sum starts again after each end.
        {{{Qt::ScrollUpdate, 0, -30}, {Qt::ScrollEnd, 0, 0}, {Qt::ScrollEnd, 0, 0}}, {kEventNextPage}},
        {{{Qt::ScrollUpdate, 0, 30}, {Qt::ScrollBegin, 0, 0}, {Qt::ScrollEnd, 0, 0}}, {}},
    };
    int row = 0;
    for (const auto &c : cases) {
        recorder->events.clear();
        for (const WheelStep &step : c.steps) {
            QWheelEvent event(QPointF(50, 50), QPointF(50, 50), QPoint(0, step.pixels), QPoint(0, step.angle),
                              Qt::NoButton, Qt::NoModifier, step.phase, false);
            QCoreApplication::sendEvent(view.frame(), &event);
            EXPECT_TRUE(event.isAccepted());
        }
        EXPECT_EQ(c.events, recorder->ids()) << "row " << row;
        ++row;
    }

    recorder->events.clear();
    view.frame()->activateWindow();
    view.frame()->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.frame()));
    QTest::keyClick(view.frame(), Qt::Key_Down);
    QTest::keyClick(view.frame(), Qt::Key_Up);
    EXPECT_EQ((std::vector<int>{kEventNextPage, kEventPreviousPage}), recorder->ids());
}

// Turns the page again from inside the handling of a page turn.
class Reentrant : public EventHandler {
public:
    Reentrant(const SharedPtr<EventDispatcher> &aDispatcher, QWidget *aPane) : EventHandler(aDispatcher), fPane(aPane)
    {
        aDispatcher->subscribe(kEventNextPage, this);
    }
    void handleEvent(SharedPtr<Event>) override
    {
        QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::ScrollUpdate, false);
        QCoreApplication::sendEvent(fPane, &event);
    }
    QWidget *fPane;
};

TEST_F(DocPaneTest, ATurnArrivingWhileOneIsPublishedIsDropped)
{
    tomeqt::DocumentPaneView &view = showPane();
    Reentrant again(dispatcher, view.frame());
    QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::ScrollUpdate, false);
    QCoreApplication::sendEvent(view.frame(), &event);
    EXPECT_EQ((std::vector<int>{kEventNextPage}), recorder->ids());
}

TEST_F(DocPaneTest, ZoomStepsFromTheStoredFactorAndEveryZoomTravelsAsOneEvent)
{
    openBook(kTwoPages);
    const struct {
        int start;  // a zoom applied first; 0 for the start
        int event;
        std::vector<std::string> published;
        float factor;
        int mode;
    } cases[] = {
        {0, kEventZoomIn, {"19:125"}, 1.25f, kZoomModeFactor},
        {0, kEventZoomOut, {"19:75"}, 0.75f, kZoomModeFactor},
        {200, kEventZoomIn, {}, 2.0f, kZoomModeFactor},
        {25, kEventZoomOut, {}, 0.25f, kZoomModeFactor},
        {150, kEventZoomOut, {"19:125"}, 1.25f, kZoomModeFactor},
        {75, kEventZoomIn, {"19:100"}, 1.0f, kZoomModeFactor},
        {0, kEventFitToWidth, {"19:-2"}, 1.0f, kZoomModeFitWidth},
        {150, kEventFitToWindow, {"19:-1"}, 1.5f, kZoomModeFitWindow},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " event " << c.event);
        startController();
        if (c.start) controller->applyZoom(c.start);
        recorder->events.clear();
        publish(new Event(c.event));
        EXPECT_EQ(c.published, recorded());
        EXPECT_FLOAT_EQ(c.factor, pane->getZoomFactor());
        EXPECT_EQ(c.mode, pane->getZoomMode());
        controller.reset();
        pane.reset();
    }

    // After fit page width, zoom in starts from the factor kept.
    startController();
    publish(new Event(kEventFitToWidth));
    recorder->events.clear();
    publish(new Event(kEventZoomIn));
    EXPECT_EQ((std::vector<std::string>{"19:125"}), recorded());

    // Each zoom but 0 is counted once.
    channel->names.clear();
    for (int zoom : {0, -1, -2, 150}) publish(new tomeevents::ChangeZoomEvent(zoom));
    EXPECT_EQ(3, zoomCounts());
    EXPECT_FLOAT_EQ(1.5f, pane->getZoomFactor());
    publish(new tomeevents::ChangeZoomEvent(0));
    EXPECT_EQ(kZoomModeFactor, pane->getZoomMode());
    EXPECT_EQ(3, zoomCounts());
}

class Undoable : public Action {
public:
    int execute() override { return 0; }
    bool isUndoable() override { return true; }
};

TEST_F(DocPaneTest, NextAndPreviousStayWithinTheBookAndGoToPageAsksForANumber)
{
    std::vector<PageSpec> twelve(12, PageSpec{300, 100, true, 0});
    openBook(twelve);
    pages.reset(new PageManagerController(context, nullptr, 12));
    startController();
    // An edit undone before the navigation can be redone after it.
    context->getActionProcessor()->execute(SharedPtr<Action>(new Undoable()));
    context->getActionProcessor()->undo();
    ASSERT_TRUE(context->getActionProcessor()->canRedo());

    publish(new tomeevents::PageChangedEvent(11));
    EXPECT_EQ(11, controller->getCurrentPage());
    recorder->events.clear();
    publish(new Event(kEventNextPage));
    EXPECT_EQ((std::vector<std::string>{"1010:12", "1011:11", "20"}), takeSorted());
    EXPECT_EQ(11, controller->getCurrentPage());
    EXPECT_EQ(11, platform->list->current);
    publish(new tomeevents::PageChangedEvent(0));
    takeRecorded();
    publish(new Event(kEventPreviousPage));
    EXPECT_EQ((std::vector<std::string>{"1010:-1", "1011:0", "21"}), takeSorted());
    publish(new Event(kEventNextPage));
    EXPECT_EQ((std::vector<std::string>{"1010:1", "1011:1", "20"}), takeSorted());
    EXPECT_EQ(1, controller->getCurrentPage());

    // Page 5 of 12 is index 4, timed once as "GotoPage".
    platform->dialog->answer = 5;
    channel->names.clear();
    GotoPageAction go(context, pages.get());
    EXPECT_EQ(0, go.execute());
    EXPECT_EQ(12, platform->dialog->count);
    EXPECT_EQ(5, go.getPageNumber());
    EXPECT_EQ("GotoPage", timerOf(0));
    EXPECT_EQ((std::vector<std::string>{"1020", "1011:4"}), takeRecorded());
    EXPECT_EQ(4, platform->list->current);
    EXPECT_EQ(4, controller->getCurrentPage());
    // Cancelled: nothing happens.
    platform->dialog->answer = -1;
    EXPECT_EQ(0, GotoPageAction(context, pages.get()).execute());
    EXPECT_TRUE(takeRecorded().empty());
    EXPECT_EQ(4, platform->list->current);
    EXPECT_EQ(2, platform->dialogs);

    // A selection in the list: the timing first, then the page.
    EXPECT_EQ(0, ItemChangedAction(context, 7).execute());
    EXPECT_EQ("LoadPage", timerOf(0));
    EXPECT_EQ((std::vector<std::string>{"1020", "1011:7"}), takeRecorded());
    EXPECT_EQ(0, TogglePageManagerAction(context, pages.get(), false).execute());
    EXPECT_FALSE(platform->list->visible);
    EXPECT_EQ(0, TogglePageManagerAction(context, pages.get(), true).execute());
    EXPECT_TRUE(platform->list->visible);
    EXPECT_TRUE(context->getActionProcessor()->canRedo());
    EXPECT_FALSE(context->getActionProcessor()->canUndo());
}

TEST_F(DocPaneTest, ABookWithoutPagesAsksForNoPageNumber)
{
    openBook({});
    pages.reset(new PageManagerController(context, nullptr, 0));
    platform->dialog->answer = 1;
    GotoPageAction go(context, pages.get());
    EXPECT_EQ(0, go.execute());
    EXPECT_EQ(0, platform->dialogs);
    EXPECT_EQ(-1, go.getPageNumber());
    EXPECT_TRUE(recorded().empty());
}

TEST_F(DocPaneTest, ThePreviewNoticeStandsInForThePageUntilThePreviewerCloses)
{
    openBook(kTwoPages);
    startController();
    pane->frame()->resize(410, 310);
    pane->frame()->show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(pane->getDocumentView());
    publish(new tomeevents::PageChangedEvent(1));
    publish(new tomeevents::ChangeZoomEvent(150));
    const QSize before = pane->getDocumentView()->size();
    EXPECT_EQ(QSize(400, 200), before);

    publish(new Event(kEventPreview));
    EXPECT_FALSE(pane->getDocumentView());
    QLabel *notice = pane->noticeLabel();
    ASSERT_TRUE(notice);
    const QString expected = boost::dynamic_pointer_cast<tomeqt::QtLocaleString>(
                                 platform->createLocaleString("closePreviewerText"))
                                 ->toQString();
    EXPECT_EQ(expected, notice->text());
    EXPECT_FALSE(notice->text().isEmpty());
    EXPECT_EQ(pane->frame()->rect(), notice->geometry());
    EXPECT_EQ(Qt::AlignHCenter | Qt::AlignVCenter, notice->alignment());
    EXPECT_TRUE(notice->isVisible());
    // Without a page view these change nothing.
    for (int id : {kEventRefreshDocument, kEventEditStarted, kEventEditFinished}) publish(new Event(id));
    pane->frame()->resize(420, 320);
    QCoreApplication::processEvents();
    EXPECT_FALSE(pane->getDocumentView());

    recorder->events.clear();
    TomePreviewerEventHandler(context).previewerClosed();
    QCoreApplication::processEvents();
    const std::vector<int> ids = recorder->ids();
    EXPECT_EQ(1, std::count(ids.begin(), ids.end(), int(kEventPreviewerClosed)));
    ASSERT_TRUE(pane->getDocumentView());
    EXPECT_FALSE(pane->noticeLabel());
    EXPECT_EQ(1, pane->getCurrentPage());
    EXPECT_FLOAT_EQ(1.5f, pane->getZoomFactor());
    EXPECT_EQ(kZoomModeFactor, pane->getZoomMode());
    pane->frame()->resize(410, 310);
    QCoreApplication::processEvents();
    EXPECT_EQ(before, pane->getDocumentView()->size());
}

TEST_F(DocPaneTest, TheGoToPageDialogTakesOneToThePageCount)
{
    tomeqt::QtGotoPageDialog dialog;
    dialog.setPageCount(12);
    const Ui::QtGotoPageDialog &form = dialog.form();
    EXPECT_EQ(QString("Go to Page"), dialog.dialog()->windowTitle());
    EXPECT_EQ(QString("Enter a Page number between 1 and 12."), form.pageLabel->text());
    EXPECT_EQ(1, form.pageSpinBox->minimum());
    EXPECT_EQ(12, form.pageSpinBox->maximum());
    EXPECT_EQ(1, form.pageSpinBox->value());
    EXPECT_FALSE(dialog.dialog()->windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_TRUE(dialog.dialog()->windowFlags() & Qt::WindowCloseButtonHint);

    const struct {
        const char *typed;
        std::function<void(QDialog *)> end;
        int answer;
    } cases[] = {
        {"5", [&](QDialog *) { form.buttonBox->button(QDialogButtonBox::Ok)->click(); }, 5},
        // The preselected 1 is replaced; the spin box keeps to the range.
        {"99", [&](QDialog *) { form.buttonBox->button(QDialogButtonBox::Ok)->click(); }, 9},
        {"5", [&](QDialog *) { form.buttonBox->button(QDialogButtonBox::Cancel)->click(); }, -1},
        {"5", [&](QDialog *aDialog) { QTest::keyClick(aDialog, Qt::Key_Escape); }, -1},
        {"5", [&](QDialog *aDialog) { aDialog->close(); }, -1},
    };
    for (const auto &c : cases) {
        dialog.setPageCount(12);
        QTimer::singleShot(0, [&] {
            QTest::keyClicks(form.pageSpinBox, QString::fromUtf8(c.typed));
            c.end(dialog.dialog());
        });
        EXPECT_EQ(c.answer, dialog.getPageNumber()) << c.typed;
    }
}

}  // namespace
