// The document view in a real window of an X server: the harness book's plug-in clears the
// window to the shown page's colour through the view's own EGL context.
#include "ViewTestSupport.h"

#include "E2EBook.h"
#include "GLTestDisplay.h"

#include <quordoc/QuorDocView.h>

#include <Vesk/Core/ViewSettings.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using quordoc::QuorDocView;
using namespace veskdirect_test;

namespace {

class XvfbViewTest : public ViewFixture<QuorDocView> {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != "xcb")
            FOLIMOR_GL_UNAVAILABLE("no X server (run under xvfb-run)");
        ViewFixture::SetUp();
        settings.setWidth(320);
        settings.setHeight(240);
    }
    // The colour in the middle of the view's window, 0xRRGGBB.
    uint32_t shownColour() const
    {
        QImage const image = QGuiApplication::primaryScreen()->grabWindow(view->winId()).toImage();
        if (image.isNull())
            return 0xffffffffu;
        return image.pixel(image.width() / 2, image.height() / 2) & 0xffffffu;
    }
    // A 320 x 240 view on screen showing the document from the start section, once the render
    // thread drew its first frame (a loaded machine may take a while).
    void showOpened(int start)
    {
        view.reset(new QuorDocView(settings, true, false));
        view->resize(320, 240);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        ASSERT_EQ(quordoc::kSuccess, open(document, start));
        auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (document->frames.load() == 0 && std::chrono::steady_clock::now() < end)
            QTest::qWait(5);
    }
    // Whether every pixel of the view's window has the colour, 0xRRGGBB.
    bool fills(uint32_t colour) const
    {
        QImage const image = QGuiApplication::primaryScreen()->grabWindow(view->winId()).toImage();
        if (image.size() != view->size())
            return false;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) & 0xffffffu) != colour)
                    return false;
        return true;
    }
    // Polls the window for up to two seconds.
    bool shows(uint32_t colour)
    {
        auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        for (;;) {
            if (shownColour() == colour)
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            QTest::qWait(20);
        }
    }
};

TEST_F(XvfbViewTest, TheShownPageIsDrawnIntoTheWindowAndFollowsNavigation)
{
    showOpened(4);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(shows(veskdirect_e2e::pageColor(4))) << std::hex << shownColour();
    ASSERT_EQ(quordoc::kSuccess, view->nextPage());
    EXPECT_TRUE(shows(veskdirect_e2e::pageColor(5))) << std::hex << shownColour();

    // Destruction stops the render thread before the viewer and the book go.
    EXPECT_GE(document->frames.load(), 2);
    view.reset();
    int const frames = document->frames.load();
    std::vector<std::string> order;
    for (std::string const& entry : document->journal->entries())
        if (entry == "render.stop" || entry == "viewer.released" || entry == "book.released")
            order.push_back(entry);
    EXPECT_EQ((std::vector<std::string>{"render.stop", "viewer.released", "book.released"}), order);
    QTest::qWait(100);
    EXPECT_EQ(frames, document->frames.load());
}

// A view resized after its book opened draws over its whole new size, not only over the
// corner of the size it opened with: also when it was hidden while it changed (the resize
// then reaches it when it is shown again, without an old size).
TEST_F(XvfbViewTest, AResizedViewDrawsOverItsWholeNewSize)
{
    showOpened(2);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(shows(veskdirect_e2e::pageColor(2))) << std::hex << shownColour();

    struct Step {
        QSize size;
        bool hidden;
    };
    unsigned int page = 2;
    for (Step const step : {Step{QSize(640, 480), false}, Step{QSize(200, 500), false}, Step{QSize(700, 560), true},
                            Step{QSize(300, 200), true}}) {
        SCOPED_TRACE(std::to_string(step.size.width()) + "x" + std::to_string(step.size.height()) +
                     (step.hidden ? " hidden" : ""));
        if (step.hidden)
            view->hide();
        view->resize(step.size);
        if (step.hidden) {
            view->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        }
        ASSERT_EQ(quordoc::kSuccess, view->nextPage());
        ++page;
        auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!fills(veskdirect_e2e::pageColor(page)) && std::chrono::steady_clock::now() < until)
            QTest::qWait(20);
        EXPECT_TRUE(fills(veskdirect_e2e::pageColor(page)));
    }
}

} // namespace
