// What a document view answers its selection handler, and the handler the composition root
// makes for a view whose book cannot place a selection.
#include "ViewFixtures.h"

#include "interface/Composition.h"
#include "interface/QuorException.h"
#include "interface/SelectionHandler.h"

namespace view_test {
namespace {

TEST_F(ViewTest, AViewWithoutAPageAnswersItsSelectionNeutrally)
{
    quor::DocRenderImpl &view = makeView();
    std::unique_ptr<quor::SelectionHost> host = quor::makeViewSelectionHost(&view);
    ASSERT_TRUE(host);
    EXPECT_EQ(host->getBook(), book.get());
    EXPECT_EQ(host->getSettings()->width().value, 600);
    EXPECT_FALSE(host->hasPage());
    EXPECT_FALSE(host->isPageDisplayed());
    quorsdk::Position p;
    p.elementId = 5;
    EXPECT_FALSE(host->pageContains(p));
    quorsdk::Position start, end;
    EXPECT_FALSE(host->hitTestNearest(1, 1, 0, start, end));
    EXPECT_FALSE(host->hitTestNearest(1, 1, 5, start, end));
    // Unlike the two nearest hit tests this one answers with a result code, so it is compared with
    // the success value; as a bool it would read the wrong way round.
    EXPECT_NE(host->hitTestSelectable(1, 1, 18, start, end), quor::kResultSuccess);
    std::vector<quor::Rectangle> rects;
    // Preset to 7, a value the call would not leave by chance, so the check below shows that the
    // index is not touched when there is no page.
    uint32_t first = 7, last = 7;
    host->getRangeRects(p, p, rects, first, last);
    EXPECT_TRUE(rects.empty());
    EXPECT_EQ(first, 7u);
    host->getRangeSetRects(quorsdk::__PositionSet(), rects);
    EXPECT_TRUE(rects.empty());
    int32_t width = 0, height = 0;
    quor::QuorTransform toView, zoomed;
    bool isZoomed = false;
    EXPECT_FALSE(host->getElementFrame(5, width, height, toView, zoomed, isZoomed));
    EXPECT_FALSE(host->isImageElement(5));
    // Without a view there is no host at all, in contrast to a view without a page, which gets a
    // host with neutral answers.
    EXPECT_EQ(quor::makeViewSelectionHost(nullptr), nullptr);
}

// The last argument decides how the same lack of words is reported: with false the handler is
// simply null, with true the call throws. A null view also gives null.
TEST_F(ViewTest, ABookWithoutWordsLeavesTheViewWithoutASelection)
{
    quor::DocRenderImpl &view = makeView();
    quor::InteractionServices &root = quor::rootInteractionServices();
    EXPECT_EQ(root.createSelectionHandler(&view, 0.25, false), nullptr);
    EXPECT_EQ(root.createSelectionHandler(nullptr, 0.25, false), nullptr);
    try {
        root.createSelectionHandler(&view, 0, true);
        // Reached if nothing was thrown; without it the test would pass silently, since the checks
        // on the exception sit in the handler.
        ADD_FAILURE() << "a transient highlighter without words";
    } catch (const QuorException &e) {
        EXPECT_EQ(e.getCode(), 15);
        EXPECT_STREQ(e.what(), "interface\\SelectionHandler:102");
    }
}

}  // namespace
}  // namespace view_test
