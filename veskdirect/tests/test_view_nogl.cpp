// The document view where no window system gives it a GL context: opening still works,
// no book counts as shown, and the settings live in the widget.
#include "ViewTestSupport.h"

#include "E2EBook.h"
#include "EGLInterpose.h"

#include <quordoc/QuorDocView.h>
#include <quordoc/ThumbnailRenderer.h>

#include <Vesk/Core/Book.h>
#include <Vesk/Core/BookHandlers.h>
#include <Vesk/Core/NavigationHandler.h>

#include <gtest/gtest.h>

#include <memory>

using quordoc::QuorDocView;
using quordoc::Result;
using Vesk::Core::ViewSettings;
using veskdirect_e2e::Document;
using namespace veskdirect_test;

namespace {

class NoGLViewTest : public ViewFixture<QuorDocView> {
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        // No EGL context for the window, whatever the machine offers.
        egltest::failAfter(egltest::kCreateContext, 0, 1);
        view.reset(new QuorDocView(settings, true, true));
        egltest::reset();
    }
    // The navigation calls, without the listener the host adds for itself.
    std::vector<std::string> navigation() const
    {
        std::vector<std::string> calls = document->journal->entries("nav.");
        calls.erase(std::remove(calls.begin(), calls.end(), "nav.addNavigationListener"), calls.end());
        return calls;
    }
};

TEST_F(NoGLViewTest, ABookOpensButIsNeverShown)
{
    EXPECT_EQ(quordoc::kSuccess, open(document));
    EXPECT_TRUE(view->getBook());
    EXPECT_EQ((std::vector<std::string>{"render.setGLContext 0"}), document->journal->entries("render.setGLContext"));
    int count = 77;
    EXPECT_EQ(quordoc::kFailed, view->getPageCount(count));
    EXPECT_EQ(77, count);
    EXPECT_EQ(quordoc::kFailed, view->nextPage());
    EXPECT_EQ(quordoc::kFailed, view->previousPage());
    EXPECT_EQ(quordoc::kFailed, view->gotoPage(0));
    EXPECT_EQ(quordoc::kFailed, view->nextSection());
    EXPECT_EQ(quordoc::kFailed, view->previousSection());
    EXPECT_EQ(quordoc::kFailed, view->gotoSection(1));
    EXPECT_EQ(quordoc::kFailed, view->refresh());
    EXPECT_EQ(quordoc::kFailed, view->zoom(2.0f, -1.0f, -1.0f, 0.0f));
    EXPECT_EQ(quordoc::kFailed, view->pan(0, 0, 10, 10));
    boost::shared_ptr<quordoc::ThumbnailRenderer> const before(new quordoc::ThumbnailRenderer());
    boost::shared_ptr<quordoc::ThumbnailRenderer> renderer = before;
    EXPECT_EQ(quordoc::kFailed, view->getThumbnailRenderer(renderer, boost::make_shared<ViewSettings>()));
    EXPECT_EQ(before, renderer);
    // The only navigation was the open's own.
    EXPECT_EQ((std::vector<std::string>{"nav.setEditMode 1", "nav.gotoStartReadingLocation"}), navigation());
}

struct Start {
    int section;
    bool refused;
    std::string call;
};

TEST_F(NoGLViewTest, TheStartSectionChoosesTheFirstNavigation)
{
    Start const starts[] = {
        {-1, false, "nav.gotoStartReadingLocation"},
        {3, false, "nav.gotoSection 3"},
        {3, true, "nav.gotoSection 3"},
    };
    for (Start const& start : starts) {
        SCOPED_TRACE(start.call + (start.refused ? " refused" : ""));
        document->journal->clear();
        document->refuseGoto = start.refused;
        EXPECT_EQ(quordoc::kSuccess, open(document, start.section));
        EXPECT_EQ((std::vector<std::string>{"nav.setEditMode 1", start.call}), navigation());
    }
}

TEST_F(NoGLViewTest, AnOpenThatFailsLeavesNoBookButKeepsTheLastPageInformation)
{
    ASSERT_EQ(quordoc::kSuccess, open(document));
    boost::shared_ptr<Vesk::Core::PageInfoProvider> const pages = view->getPageInfoProvider();
    ASSERT_TRUE(pages);
    EXPECT_EQ(12u, pages->getPageCount());

    struct Broken {
        char const* what;
        bool Document::*part;
    } const broken[] = {
        {"no viewer", &Document::makeViewer},
        {"no rendering handler", &Document::makeRenderingHandler},
    };
    for (Broken const& each : broken) {
        SCOPED_TRACE(each.what);
        boost::shared_ptr<Document> const other = boost::make_shared<Document>();
        (*other).*each.part = false;
        EXPECT_EQ(quordoc::kBookNotOpened, open(other));
        EXPECT_FALSE(view->getBook());
        EXPECT_EQ(pages, view->getPageInfoProvider());
    }
    // No page information: the new provider is missing, so none is left either.
    boost::shared_ptr<Document> const other = boost::make_shared<Document>();
    other->makePageInfoProvider = false;
    EXPECT_EQ(quordoc::kBookNotOpened, open(other));
    EXPECT_FALSE(view->getBook());
    EXPECT_FALSE(view->getPageInfoProvider());
    // Every failed book was released.
    EXPECT_EQ(1u, other->journal->entries("book.released").size());
}

// A host's render thread calls the host's virtual functions: the view ends it before the
// host goes, also when the book's viewer gave no rendering handler, when the next book
// replaces it, and when the view itself goes.
TEST_F(NoGLViewTest, TheHostsRenderThreadEndsBeforeTheHostIsReleased)
{
    boost::shared_ptr<Document> const noHandler = boost::make_shared<Document>();
    noHandler->makeRenderingHandler = false;
    EXPECT_EQ(quordoc::kBookNotOpened, open(noHandler));
    ASSERT_EQ(quordoc::kSuccess, open(document));
    boost::shared_ptr<Document> const next = boost::make_shared<Document>();
    ASSERT_EQ(quordoc::kSuccess, open(next));
    view.reset();
    for (boost::shared_ptr<Document> const& each : {noHandler, document, next}) {
        EXPECT_EQ(1u, each->journal->entries("viewer.released").size());
        EXPECT_EQ(std::vector<std::string>(), each->journal->entries("viewer.running.at.release"));
        EXPECT_LE(0, each->journal->indexOf("viewer.stopped"));
        EXPECT_LT(each->journal->indexOf("viewer.stopped"), each->journal->indexOf("viewer.released"));
    }
}

TEST_F(NoGLViewTest, SettingsAreTheViewsOwnAndReachTheNextViewer)
{
    float zoom = 0;
    Vesk::Core::ViewSettings::eSectionLayout layout = ViewSettings::eSectionLayoutDefault;
    EXPECT_EQ(quordoc::kSuccess, view->setContentZoom(1.5f));
    EXPECT_EQ(quordoc::kSuccess, view->setSectionLayout(ViewSettings::eSectionLayout2));
    EXPECT_EQ(quordoc::kSuccess, view->getContentZoom(zoom));
    EXPECT_EQ(quordoc::kSuccess, view->getSectionLayout(layout));
    EXPECT_EQ(1.5f, zoom);
    EXPECT_EQ(ViewSettings::eSectionLayout2, layout);
    // Nothing to apply them to yet.
    EXPECT_EQ(quordoc::kFailed, view->applySettings());
    // The caller's object was copied: later changes stay with the caller.
    settings.setWidth(1);

    ASSERT_EQ(quordoc::kSuccess, open(document));
    boost::shared_ptr<ViewSettings> const shared = document->viewerSettings.lock();
    ASSERT_TRUE(shared);
    EXPECT_EQ(1.5f, shared->getContentZoom());
    EXPECT_EQ(ViewSettings::eSectionLayout2, shared->getSectionLayoutMode());
    EXPECT_EQ(640, shared->getWidth());
    view->setContentZoom(2.0f);
    EXPECT_EQ(2.0f, shared->getContentZoom());
    // A viewer is enough to apply, in neither fixed orientation.
    EXPECT_EQ(quordoc::kSuccess, view->applySettings());
    EXPECT_EQ((std::vector<std::string>{"settings.apply maxPageZoom=" + veskdirect_e2e::number(shared->getMaxPageZoom()) +
                                        " orientation=2"}),
              document->journal->entries("settings."));
}

TEST_F(NoGLViewTest, MissingViewerAndHandlersGiveEmptyAnswers)
{
    // No viewer at all.
    EXPECT_FALSE(view->getNavigationHandler());
    EXPECT_TRUE(view->getPageElements().empty());
    EXPECT_FALSE(view->getClosestElementPositionRange(1, 2, 3).getStart());
    view->addNavigationListener(boost::shared_ptr<Vesk::Core::NavigationListener>());
    view->pause();
    view->resume(true);
    view->redraw(true);

    // A viewer without navigation, settings, input or element handlers still opens.
    document->makeNavigationHandler = false;
    document->makeSettingsHandler = false;
    document->makeUIEventHandler = false;
    document->makePageElementProvider = false;
    ASSERT_EQ(quordoc::kSuccess, open(document));
    EXPECT_FALSE(view->getNavigationHandler());
    EXPECT_TRUE(view->getPageElements().empty());
    EXPECT_FALSE(view->getClosestElementPositionRange(1, 2, 3).getEnd());
    view->addNavigationListener(boost::shared_ptr<Vesk::Core::NavigationListener>());
    EXPECT_EQ(quordoc::kFailed, view->applySettings());

    // With an element provider: the shown page's elements.
    boost::shared_ptr<Document> const other = boost::make_shared<Document>();
    ASSERT_EQ(quordoc::kSuccess, open(other, 4));
    ASSERT_EQ(1u, view->getPageElements().size());
    EXPECT_EQ(4, view->getPageElements()[0]->getPositionRange().getStart().getShortPosition());
}

} // namespace
