// The document view with a book shown (a real plug-in host of the harness book, its context
// on a pbuffer that stands for the window): navigation, zoom, input and window events, and
// what an open that fails or a destruction releases.
#include "ViewTestSupport.h"

#include "E2EBook.h"
#include "SurfacelessWindows.h"

#include <quordoc/QuorDocView.h>
#include <quordoc/ThumbnailRenderer.h>

#include <Vesk/Core/Book.h>
#include <Vesk/Core/Exception.h>
#include <Vesk/Core/ViewSettings.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>

using quordoc::QuorDocView;
using quordoc::Result;
using Vesk::Core::ViewSettings;
using veskdirect_e2e::Document;
using namespace veskdirect_test;

namespace {

// The view with its device pixel ratio in the test's hands.
class RatioView : public QuorDocView {
public:
    RatioView(ViewSettings const& settings, bool userAction, bool keyAndTap) : QuorDocView(settings, userAction, keyAndTap)
    {
    }
    void setRatio(float ratio) { devicePixelRatio = ratio; }
    bool pressed() const { return mousePressed; }
    bool moved() const { return mouseMoved; }
};

class ShownViewTest : public ViewFixture<RatioView> {
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        settings.setMaxPageZoom(3.0f);
    }
    // A view showing the document at the start section, once its render thread has drawn:
    // input reaches the plug-ins only after the host has its context and size.
    void show(int start = -1, bool keyAndTap = true)
    {
        view.reset(new RatioView(settings, true, keyAndTap));
        int const frames = document->frames.load();
        ASSERT_EQ(quordoc::kSuccess, open(document, start));
        auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (document->frames.load() == frames && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_NE(frames, document->frames.load()) << "the view's render thread drew nothing";
        document->journal->clear();
    }
    std::vector<std::string> entries(std::string const& prefix) const { return document->journal->entries(prefix); }
    // The widget's size and a resize event from the old size.
    void resizeTo(QSize size, QSize old)
    {
        view->resize(size);
        QResizeEvent event(size, old);
        QCoreApplication::sendEvent(view.get(), &event);
    }
    void send(QEvent::Type type, QPointF point)
    {
        QMouseEvent event(type, point, Qt::LeftButton, type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &event);
    }
    void key(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, code, modifiers);
        QCoreApplication::sendEvent(view.get(), &event);
    }
};

TEST_F(ShownViewTest, PageStepsAskFirstAndStopAtTheEnds)
{
    show(11);
    EXPECT_EQ(quordoc::kFailed, view->nextPage());
    EXPECT_EQ((std::vector<std::string>{"nav.canGotoNextPage"}), entries("nav."));
    EXPECT_EQ(quordoc::kSuccess, view->previousPage());
    // Sections are asked for without a question first, and a refusal is a failure.
    EXPECT_EQ(quordoc::kSuccess, view->nextSection());
    EXPECT_EQ(quordoc::kFailed, view->nextSection());
    EXPECT_EQ((std::vector<std::string>{"nav.canGotoNextPage", "nav.canGotoPreviousPage", "nav.gotoPreviousPage",
                                        "nav.gotoNextSection", "nav.gotoNextSection"}),
              entries("nav."));
    document->journal->clear();
    // A page past the count is not asked for; a page within is reached by its position.
    EXPECT_EQ(quordoc::kFailed, view->gotoPage(12));
    EXPECT_TRUE(entries("nav.").empty());
    EXPECT_EQ(quordoc::kSuccess, view->gotoPage(5));
    EXPECT_EQ(quordoc::kSuccess, view->gotoSection(2));
    EXPECT_EQ(quordoc::kSuccess, view->previousSection());
    EXPECT_EQ((std::vector<std::string>{"nav.gotoPosition 5", "nav.gotoSection 2", "nav.gotoPreviousSection"}),
              entries("nav."));
    int count = 0;
    EXPECT_EQ(quordoc::kSuccess, view->getPageCount(count));
    EXPECT_EQ(12, count);
}

TEST_F(ShownViewTest, ZoomRaisesTheMaximumBeforeSettingThePageZoom)
{
    show();
    for (float const bad : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(quordoc::kFailed, view->zoom(bad, -1.0f, -1.0f, 0.0f));
    }
    boost::shared_ptr<ViewSettings> const shared = document->viewerSettings.lock();
    ASSERT_TRUE(shared);
    EXPECT_EQ(3.0f, shared->getMaxPageZoom());
    EXPECT_TRUE(entries("settings.").empty());

    // Above the maximum: the maximum is raised and applied, then the zoom is set.
    EXPECT_EQ(quordoc::kSuccess, view->zoom(4.0f, -1.0f, -1.0f, 0.0f));
    EXPECT_EQ((std::vector<std::string>{"settings.apply maxPageZoom=4 orientation=2", "settings.setPageZoom 4"}),
              entries("settings."));
    EXPECT_EQ(4.0f, shared->getMaxPageZoom());
    // At the maximum: nothing to apply.
    document->journal->clear();
    EXPECT_EQ(quordoc::kSuccess, view->zoom(4.0f, -1.0f, -1.0f, 0.0f));
    EXPECT_EQ((std::vector<std::string>{"settings.setPageZoom 4"}), entries("settings."));
}

TEST_F(ShownViewTest, AnUnknownDocumentStopsTheShownBookAndReachesTheCaller)
{
    show();
    boost::any unknown = std::string("not a book");
    EXPECT_THROW(view->openBook(unknown, -1), Vesk::Core::UnknownFormat);
    // Stopped before it was released, and both before the open was tried.
    int const stop = document->journal->indexOf("render.stop");
    ASSERT_GE(stop, 0);
    EXPECT_LT(stop, document->journal->indexOf("viewer.released"));
    EXPECT_LT(document->journal->indexOf("viewer.released"), document->journal->indexOf("book.released"));

    EXPECT_FALSE(view->getBook());
    int count = 77;
    EXPECT_EQ(quordoc::kFailed, view->getPageCount(count));
    EXPECT_EQ(77, count);
    EXPECT_EQ(quordoc::kFailed, view->nextPage());
    EXPECT_EQ(quordoc::kFailed, view->gotoPage(0));
    EXPECT_EQ(quordoc::kFailed, view->refresh());
    // Shown again by the next open.
    EXPECT_EQ(quordoc::kSuccess, open(document));
    EXPECT_EQ(quordoc::kSuccess, view->getPageCount(count));
    EXPECT_EQ(12, count);
}

TEST_F(ShownViewTest, RefreshMakesNewPageInformationOrLeavesNoBook)
{
    show();
    boost::shared_ptr<Vesk::Core::PageInfoProvider> const first = view->getPageInfoProvider();
    EXPECT_EQ(quordoc::kSuccess, view->refresh());
    EXPECT_NE(first, view->getPageInfoProvider());
    EXPECT_EQ((std::vector<std::string>{"nav.refresh"}), entries("nav."));
    document->makePageInfoProvider = false;
    EXPECT_EQ(quordoc::kBookNotOpened, view->refresh());
    EXPECT_FALSE(view->getBook());
    EXPECT_EQ(1u, entries("render.stop").size());
    EXPECT_EQ(quordoc::kFailed, view->nextPage());
}

TEST_F(ShownViewTest, AThumbnailRendererSharesTheShownBook)
{
    show();
    boost::shared_ptr<quordoc::ThumbnailRenderer> renderer;
    ASSERT_EQ(quordoc::kSuccess, view->getThumbnailRenderer(renderer, boost::make_shared<ViewSettings>()));
    ASSERT_TRUE(renderer);
    EXPECT_EQ(12u, renderer->pageCount());
    EXPECT_EQ(QSize(113, 150), renderer->thumbnailImageOfSize(150, 150, 2).size());
    EXPECT_TRUE(entries("book.opened").empty());
}

TEST_F(ShownViewTest, ADragPansMoveByMoveAndSendsNoTap)
{
    show();
    view->setRatio(2.0f);
    send(QEvent::MouseButtonPress, QPointF(20, 30));
    send(QEvent::MouseMove, QPointF(30, 30));
    send(QEvent::MouseMove, QPointF(35, 35));
    send(QEvent::MouseButtonRelease, QPointF(35, 35));
    EXPECT_EQ((std::vector<std::string>{"ui.start 40 60 1", "ui.send {1,1,40,60,0,20,0,1,1}", "ui.end",
                                        "ui.start 60 60 1", "ui.send {1,1,60,60,0,10,10,1,1}", "ui.end"}),
              entries("ui."));
    EXPECT_FALSE(view->pressed());
    EXPECT_FALSE(view->moved());
}

TEST_F(ShownViewTest, AClickIsATapOnlyWhenTapsAreOn)
{
    show();
    view->setRatio(1.5f);
    send(QEvent::MouseButtonPress, QPointF(3, 4));
    send(QEvent::MouseButtonRelease, QPointF(3, 4));
    // 4.5 and 6 in device pixels: halves round up.
    EXPECT_EQ((std::vector<std::string>{"ui.start 5 6 1", "ui.send {1,5,5,6,0,0,0,1,1}", "ui.end"}), entries("ui."));

    // As the program makes it: no taps, no keys.
    show(-1, false);
    view->setRatio(1.5f);
    send(QEvent::MouseButtonPress, QPointF(3, 4));
    send(QEvent::MouseButtonRelease, QPointF(3, 4));
    key(Qt::Key_Right);
    EXPECT_TRUE(entries("ui.").empty());
    EXPECT_TRUE(entries("nav.").empty());
    // A move after the tap's press still drags (the press stays remembered).
    send(QEvent::MouseMove, QPointF(4, 4));
    EXPECT_EQ(3u, entries("ui.").size());
}

TEST_F(ShownViewTest, UserActionsOffStopTheMouseButNotTheKeys)
{
    show();
    EXPECT_TRUE(view->isUserActionEnabled());
    EXPECT_EQ(quordoc::kSuccess, view->enableUserAction(false));
    EXPECT_FALSE(view->isUserActionEnabled());
    send(QEvent::MouseButtonPress, QPointF(3, 4));
    send(QEvent::MouseMove, QPointF(30, 4));
    send(QEvent::MouseButtonRelease, QPointF(30, 4));
    EXPECT_TRUE(entries("ui.").empty());
    key(Qt::Key_Right);
    EXPECT_EQ((std::vector<std::string>{"nav.canGotoNextPage", "nav.gotoNextPage"}), entries("nav."));
    // A move without an accepted press sends nothing.
    view->enableUserAction(true);
    send(QEvent::MouseMove, QPointF(40, 4));
    EXPECT_TRUE(entries("ui.").empty());
}

TEST_F(ShownViewTest, AnUnconsumedPanStillEndsItsTransaction)
{
    show();
    document->consumeInput = false;
    EXPECT_EQ(quordoc::kFailed, view->pan(10, 10, 30, 10));
    // Left open, the gesture would hold the plug-ins in the middle of a drag.
    EXPECT_EQ((std::vector<std::string>{"ui.start 10 10 1", "ui.send {1,1,10,10,0,20,0,1,1}", "ui.end"}), entries("ui."));
    document->consumeInput = true;
    document->journal->clear();
    EXPECT_EQ(quordoc::kSuccess, view->pan(10, 10, 10, 30));
    EXPECT_EQ((std::vector<std::string>{"ui.start 10 10 1", "ui.send {1,1,10,10,0,0,20,1,1}", "ui.end"}), entries("ui."));
}

TEST_F(ShownViewTest, FourKeysTurnPagesAndSections)
{
    show();
    key(Qt::Key_Right);
    key(Qt::Key_Left);
    key(Qt::Key_N, Qt::ControlModifier);
    key(Qt::Key_P);
    key(Qt::Key_Up);
    EXPECT_EQ((std::vector<std::string>{"nav.canGotoNextPage", "nav.gotoNextPage", "nav.canGotoPreviousPage",
                                        "nav.gotoPreviousPage", "nav.gotoNextSection", "nav.gotoPreviousSection"}),
              entries("nav."));
}

TEST_F(ShownViewTest, PaintAndChangeEventsAskForRedraws)
{
    show();
    QPaintEvent paint(QRect(0, 0, 10, 10));
    QCoreApplication::sendEvent(view.get(), &paint);
    EXPECT_EQ((std::vector<std::string>{"render.redraw 1"}), entries("render.redraw"));
    QEvent change(QEvent::FontChange);
    QCoreApplication::sendEvent(view.get(), &change);
    EXPECT_EQ((std::vector<std::string>{"render.redraw 1", "render.redraw 0"}), entries("render.redraw"));
    view->pause();
    view->resume(true);
    EXPECT_EQ((std::vector<std::string>{"render.pause 0"}), entries("render.pause"));
    EXPECT_EQ((std::vector<std::string>{"render.resume 1"}), entries("render.resume"));
}

TEST_F(ShownViewTest, AResizeHandsSizeScaleAndDpiToTheViewThenTheWindow)
{
    show();
    boost::shared_ptr<ViewSettings> const shared = document->viewerSettings.lock();
    ASSERT_TRUE(shared);
    // The first resize has no valid old size: the settings keep their size.
    resizeTo(QSize(800, 600), QSize(-1, -1));
    EXPECT_EQ(640, shared->getWidth());
    EXPECT_TRUE(entries("render.updateGraphicsContext").empty());
    // The size the settings hold already.
    resizeTo(QSize(640, 480), QSize(800, 600));
    EXPECT_TRUE(entries("render.updateGraphicsContext").empty());

    resizeTo(QSize(1024, 768), QSize(800, 600));
    QWindow* const window = view->windowHandle();
    ASSERT_TRUE(window);
    float const ratio = static_cast<float>(window->devicePixelRatio());
    float const dpi = ratio * static_cast<float>(window->screen()->physicalDotsPerInch());
    // The settings were complete when the window was handed on.
    EXPECT_EQ((std::vector<std::string>{"render.updateGraphicsContext " +
                                        veskdirect_e2e::number(double(view->winId())) + " size=1024x768 scale=" +
                                        veskdirect_e2e::number(ratio) + " dpi=" + veskdirect_e2e::number(dpi)}),
              entries("render.updateGraphicsContext"));
    EXPECT_EQ(1024, shared->getWidth());
    EXPECT_EQ(768, shared->getHeight());
    EXPECT_TRUE(view->updatesEnabled());
}

// A resize made while the widget was hidden arrives when it is shown again, without an old
// size and before its native window has the size: handed over from the event loop, with the
// widget's size then.
TEST_F(ShownViewTest, ALaterResizeWithoutAnOldSizeIsHandedOverOnceTheWindowHasIt)
{
    show();
    boost::shared_ptr<ViewSettings> const shared = document->viewerSettings.lock();
    ASSERT_TRUE(shared);
    resizeTo(QSize(640, 480), QSize(-1, -1));
    resizeTo(QSize(900, 700), QSize(-1, -1));
    EXPECT_TRUE(entries("render.updateGraphicsContext").empty());
    view->resize(QSize(910, 710));
    QCoreApplication::sendPostedEvents();
    std::vector<std::string> const updates = entries("render.updateGraphicsContext");
    ASSERT_EQ(1u, updates.size());
    EXPECT_NE(std::string::npos, updates[0].find(" size=910x710 "));
    EXPECT_EQ(910, shared->getWidth());
    EXPECT_EQ(710, shared->getHeight());
    // A view gone before the event loop runs is left alone.
    resizeTo(QSize(500, 400), QSize(-1, -1));
    view.reset();
    QCoreApplication::sendPostedEvents();
}

TEST_F(ShownViewTest, DestructionStopsTheRenderingBeforeReleasingTheBook)
{
    show();
    boost::weak_ptr<ViewSettings> const shared = document->viewerSettings;
    boost::weak_ptr<Vesk::Core::ContentViewer> const viewer = document->viewer;
    view.reset();
    EXPECT_EQ((std::vector<std::string>{"render.stop", "viewer.released", "book.released"}),
              [&] {
                  std::vector<std::string> found;
                  for (std::string const& entry : document->journal->entries())
                      if (entry == "render.stop" || entry == "viewer.released" || entry == "book.released")
                          found.push_back(entry);
                  return found;
              }());
    EXPECT_TRUE(viewer.expired());
    EXPECT_TRUE(shared.expired());
}

} // namespace
