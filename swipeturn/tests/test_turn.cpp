// A page turn frame by frame: the neighbour is rendered into its image before it slides in, a
// finished transition commits the turn or moves the document back, a failed navigation is
// repeated or cancelled, and size changes remake the images.
#include "GLSpy.h"
#include "SwipeTurnTestSupport.h"

#include <Vesk/Core/RenderingStage.h>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using namespace swipetest;

namespace {

typedef std::vector<std::string> Calls;

// SetUp() draws one frame at rest and then empties both records, so the lists a test compares hold
// only what that test caused. navigation records the moves asked of the document, log the events
// posted on the way; takeCalls() and take() also empty them, so a later check sees only what came
// after.
class Turn : public SlideFixture {
protected:
    void SetUp() override
    {
        SlideFixture::SetUp();
        // A skip or fatal failure in the base SetUp() only returns from that function. Without
        // this check the rest would run on a fixture that was never finished.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Cleared page images are recognised by this colour.
        settings = boost::make_shared<FakeSettings>();
        settings->settings.setBackgroundColor(
            Vesk::Types::Color(static_cast<unsigned char>(10), static_cast<unsigned char>(20),
                               static_cast<unsigned char>(30), static_cast<unsigned char>(255)));
        // Installed before startPlugin(), so the colour is already there when the plug-in makes
        // its page images.
        host->setSettingsHandler(settings);
        startPlugin();
        frame();
        navigation->takeCalls();
        log->take();
    }
    boost::shared_ptr<UIHandle> touch(float x = 400)
    {
        boost::shared_ptr<UIHandle> handle = plugin->UIStartTransaction(x, 300, UIData::Touch);
        // The cast tells a gesture the plug-in keeps from the plain handle it gives when it keeps
        // none; the test goes on either way, but is marked as failed.
        EXPECT_TRUE(boost::dynamic_pointer_cast<Vesk::Plugin::SlideTransitionState::Transaction>(handle));
        return handle;
    }
    // Drags the gesture that began at 400 to where the progress is p.
    void slide(boost::shared_ptr<UIHandle> const& handle, double p)
    {
        // Progress is the distance from 400 divided by the page width: 0.3 gives x = 640, and -0.6
        // gives x = -80, beyond the left edge. It holds only for a gesture begun at 400, the
        // default of touch().
        EXPECT_TRUE(plugin->UISendEvent(handle, datum(UIData::Drag, static_cast<float>(400 + p * kWidth))));
    }
    // Page images cleared while recording: clears with the page background off screen.
    static int pageClears()
    {
        int count = 0;
        // Framebuffer 0 is the screen, so its clears are left out. GL takes clear colours as
        // floats, so they are scaled back and rounded to bytes before comparing; 10 arrives as
        // about 0.039.
        for (glspy::Clear const& clear : glspy::clears())
            if (clear.framebuffer != 0 && std::lround(clear.rgba[0] * 255) == 10 &&
                std::lround(clear.rgba[1] * 255) == 20 && std::lround(clear.rgba[2] * 255) == 30)
                ++count;
        return count;
    }
    void nextFrame()
    {
        // The clock moves first, so the frame is drawn for the new time.
        clock.advanceMilliseconds(16);
        frame();
    }
    // The document moved one page right and the right page, now at rest, shows.
    void expectTurnedRight()
    {
        // A single move is expected: the document went right when the neighbour was rendered, and
        // finishing the turn must not move it again.
        EXPECT_EQ(Calls{"right queued 1"}, navigation->takeCalls());
        EXPECT_EQ((Calls{"6", "4 true"}), log->take());
        nextFrame();
        EXPECT_TRUE(uniform(row(), 0, kWidth - 1, kBlue));
    }

    boost::shared_ptr<FakeSettings> settings;
};

TEST_F(Turn, DraggingRightRendersTheLeftPageOnce)
{
    boost::shared_ptr<UIHandle> handle = touch();
    // 0.005 of 800 is 4 pixels, while the document moves only past 8.
    slide(handle, 0.005); // not yet beyond 0.01
    nextFrame();
    EXPECT_TRUE(navigation->takeCalls().empty());

    glspy::start();
    slide(handle, 0.3);
    // The frames are drawn at 0.3, 0.3 and 0.35. The left image is still valid in the later ones,
    // so neither a second move nor a second clear may follow.
    for (int i = 0; i < 3; ++i) {
        nextFrame();
        slide(handle, 0.3 + 0.05 * i);
    }
    glspy::stop();
    EXPECT_EQ(Calls{"left queued 1"}, navigation->takeCalls());
    EXPECT_EQ(Calls{"5"}, log->take());
    EXPECT_EQ(1, pageClears());
    EXPECT_TRUE(plugin->isPreviousPageReady());
    EXPECT_TRUE(plugin->isCurrentPageReady());
    EXPECT_FALSE(plugin->isNextPageReady());
}

TEST_F(Turn, EventTwoMarksTheImageBeingRenderedInto)
{
    boost::shared_ptr<UIHandle> handle = touch();
    slide(handle, 0.3);
    // Only the pre pass runs here, without the book drawing, so the image stays not ready until
    // the event below arrives.
    prePass(); // the document moves left; its image is cleared
    EXPECT_FALSE(plugin->isPreviousPageReady());
    host->bus()->postEvent(Event(Event::eFrameDrawn));
    host->flush();
    EXPECT_TRUE(plugin->isPreviousPageReady());
    EXPECT_FALSE(plugin->isNextPageReady());

    // Other types change nothing.
    navigation->takeCalls();
    // These go straight to notifyEvent(), past the bus, so the result does not depend on which
    // types the plug-in is registered for.
    for (Event::EventType type : {Event::eApplySettings, Event::eContentReady, Event::ePageTransitionComplete})
        plugin->notifyEvent(Event(type, boost::any(true)));
    EXPECT_TRUE(navigation->takeCalls().empty());
    EXPECT_TRUE(plugin->isPreviousPageReady());
    EXPECT_TRUE(plugin->isCurrentPageReady());
    EXPECT_DOUBLE_EQ(0.3, progress());
}

TEST_F(Turn, ReleasedBeyondHalfThePageTurnsToTheLeft)
{
    boost::shared_ptr<UIHandle> handle = touch();
    slide(handle, 0.6);
    nextFrame();
    // During the slide the stage renders into the left image. The pointer is kept to recognise
    // that same buffer after the turn.
    boost::shared_ptr<Vesk::Core::OffscreenBuffer> const leftImage = stage.getOffscreenBuffer();
    plugin->UIEndTransaction(handle);
    EXPECT_TRUE(plugin->isTransitionInProgress());
    runAnimation();

    EXPECT_EQ(Calls{"left queued 1"}, navigation->takeCalls());
    EXPECT_EQ((Calls{"5", "4 true"}), log->take());
    EXPECT_EQ(0.0, progress());
    // The images change roles: the left one is now the centre and keeps its content, while both
    // neighbours count as empty until they are rendered for the new position.
    EXPECT_TRUE(plugin->isCurrentPageReady());
    EXPECT_FALSE(plugin->isPreviousPageReady());
    EXPECT_FALSE(plugin->isNextPageReady());
    // At rest again the stage renders into the old left image, now the centre; it shows the
    // left page without being painted again.
    prePass();
    EXPECT_EQ(leftImage, stage.getOffscreenBuffer());
    draw();
    EXPECT_TRUE(uniform(row(), 0, kWidth - 1, kRed));
    EXPECT_EQ(-1, navigation->offset);
}

TEST_F(Turn, ReleasedBeyondHalfThePageTurnsToTheRight)
{
    boost::shared_ptr<UIHandle> handle = touch();
    slide(handle, -0.6);
    nextFrame();
    plugin->UIEndTransaction(handle);
    runAnimation();
    expectTurnedRight();
}

// The document has already moved right for rendering, so a release below half must also undo that.
// The move back posts its own event, hence 6, then 5, before the transition ends with false.
TEST_F(Turn, ASpringBackFromTheRightMovesTheDocumentBack)
{
    boost::shared_ptr<UIHandle> handle = touch();
    slide(handle, -0.3);
    nextFrame();
    EXPECT_EQ(Calls{"right queued 1"}, navigation->takeCalls());
    plugin->UIEndTransaction(handle);
    runAnimation();
    EXPECT_EQ(Calls{"left queued 1"}, navigation->takeCalls());
    EXPECT_EQ((Calls{"6", "5", "4 false"}), log->take());
    EXPECT_EQ(0, navigation->offset);
    nextFrame();
    EXPECT_TRUE(uniform(row(), 0, kWidth - 1, kGreen));
}

TEST_F(Turn, ADragBackToRestMovesTheDocumentBackAtOnce)
{
    boost::shared_ptr<UIHandle> handle = touch();
    slide(handle, 0.3);
    nextFrame();
    slide(handle, 0);
    plugin->UIEndTransaction(handle);
    EXPECT_FALSE(plugin->isTransitionInProgress());
    // Both moves are there with no further frame drawn: at progress 0 there is nothing to animate,
    // so the way back does not wait for an animation.
    EXPECT_EQ((Calls{"left queued 1", "right queued 1"}), navigation->takeCalls());
    EXPECT_EQ(0, navigation->offset);
}

TEST_F(Turn, CrossingRestTowardTheRightMovesTheDocumentTwoPages)
{
    boost::shared_ptr<UIHandle> handle = touch();
    slide(handle, 0.3);
    nextFrame();
    slide(handle, -0.3);
    nextFrame();
    // The document stands at -1 for the left image and must reach +1, so one request covers both
    // pages: -1 + 2 = 1. It posts a single event 6.
    EXPECT_EQ((Calls{"left queued 1", "right queued 2"}), navigation->takeCalls());
    EXPECT_EQ((Calls{"5", "6"}), log->take());
    EXPECT_EQ(1, navigation->offset);
    std::vector<RGB> const line = row();
    // At -0.3 the centre is shifted left by 240 pixels and ends at 559; the right page fills the
    // rest.
    EXPECT_TRUE(uniform(line, 0, 559, kGreen));
    EXPECT_TRUE(uniform(line, 560, kWidth - 1, kBlue));
}

TEST_F(Turn, ATapRendersTheNeighbourAndTurns)
{
    boost::shared_ptr<UIHandle> handle = touch(780);
    ASSERT_TRUE(plugin->UISendEvent(handle, datum(UIData::UnconfirmedClick, 780)));
    // The touch ends before any frame is drawn, so the animation alone has to render the right
    // page and carry the turn to its end.
    plugin->UIEndTransaction(handle);
    runAnimation();
    expectTurnedRight();
}

// A failure with the left image ready repeats the same move, with its event, and keeps the
// gesture. Compare the next test, where the image is empty and the turn is cancelled.
TEST_F(Turn, AFailedMoveIsMadeAgainWhenItsImageIsReady)
{
    navigation->failing = true; // the document stays where it is
    boost::shared_ptr<UIHandle> handle = touch();
    slide(handle, 0.3);
    nextFrame(); // the book renders into the left image all the same
    ASSERT_TRUE(plugin->isPreviousPageReady());
    navigation->announceFailure();
    host->flush();
    EXPECT_EQ((Calls{"left queued 1", "left queued 1"}), navigation->takeCalls());
    EXPECT_EQ((Calls{"5", "5"}), log->take());
    EXPECT_FALSE(plugin->isTransitionCancelled());
    // The gesture goes on.
    slide(handle, 0.4);
    EXPECT_DOUBLE_EQ(0.4, progress());
}

TEST_F(Turn, AFailedMoveWithoutItsImageCancelsTheTurn)
{
    navigation->failing = true;
    navigation->firstVisible = 0;
    bool lockFree = false;
    // Runs while the plug-in is asking for the position. notifyEvent() could not return promptly
    // here if the plug-in still held its lock during that call.
    navigation->onGotoPosition = [&] {
        lockFree = returnsPromptly([this] { plugin->notifyEvent(Event(Event::eFrameDrawn)); });
    };
    boost::shared_ptr<UIHandle> handle = touch();
    slide(handle, 0.3);
    clock.advanceMilliseconds(16);
    frame(false); // the book does not render: the left image stays empty
    ASSERT_FALSE(plugin->isPreviousPageReady());
    navigation->failing = false;
    navigation->announceFailure();
    host->flush();
    EXPECT_EQ((Calls{"left queued 1", "position 0"}), navigation->takeCalls());
    EXPECT_TRUE(lockFree);
    EXPECT_TRUE(plugin->isTransitionCancelled());
    // Cancelled does not mean finished: the slide still has to run back to rest, and only then is
    // the flag cleared.
    EXPECT_TRUE(plugin->isTransitionInProgress());
    EXPECT_DOUBLE_EQ(0.3, progress()); // the centre is ready: the slide goes back from where it is
    // The gesture has ended: a new touch is a gesture of its own.
    EXPECT_TRUE(touch(100));

    runAnimation();
    // The jump to position 0 already put the document back, so the end of the animation must not
    // add a move as an ordinary spring back does.
    EXPECT_TRUE(navigation->takeCalls().empty());
    EXPECT_EQ((Calls{"5", "4 false"}), log->take());
    EXPECT_FALSE(plugin->isTransitionCancelled());
    nextFrame();
    EXPECT_TRUE(uniform(row(), 0, kWidth - 1, kGreen));
}

TEST_F(Turn, ASecondFailureWhileCancelledChangesNothing)
{
    navigation->failing = true;
    boost::shared_ptr<UIHandle> handle = touch();
    slide(handle, -0.3);
    // The pre pass alone asks for the move and leaves the right image empty, so the first failure
    // cancels.
    prePass();
    navigation->announceFailure();
    host->flush();
    ASSERT_TRUE(plugin->isTransitionCancelled());
    navigation->takeCalls();
    navigation->announceFailure();
    host->flush();
    EXPECT_TRUE(navigation->takeCalls().empty());
}

TEST_F(Turn, TheSameRectangleChangesNothing)
{
    boost::shared_ptr<UIHandle> handle = touch();
    slide(handle, 0.3);
    nextFrame();
    glspy::start();
    plugin->hostSizeChanged(Rect25D(0, 0, kWidth, kHeight, 0));
    glspy::stop();
    EXPECT_TRUE(glspy::clears().empty());
    EXPECT_TRUE(plugin->isPreviousPageReady());
    EXPECT_TRUE(plugin->isCurrentPageReady());
    slide(handle, 0.4); // the gesture is still running
    EXPECT_DOUBLE_EQ(0.4, progress());
}

TEST_F(Turn, AZeroSideIsOnlyStored)
{
    boost::shared_ptr<UIHandle> handle = touch();
    slide(handle, 0.3);
    nextFrame();
    // A rectangle with no width or no height is taken over as the plug-in's rectangle, but the
    // images made for the earlier size stay valid.
    for (Rect25D const& rect : {Rect25D(0, 0, 0, kHeight, 0), Rect25D(0, 0, kWidth, 0, 0)}) {
        plugin->hostSizeChanged(rect);
        EXPECT_EQ(rect, plugin->getRect());
        EXPECT_TRUE(plugin->isPreviousPageReady());
        EXPECT_TRUE(plugin->isCurrentPageReady());
    }
}

TEST_F(Turn, ANewSizeRemakesTheImagesAndDropsTheGesture)
{
    boost::shared_ptr<UIHandle> handle = touch();
    slide(handle, 0.3);
    nextFrame();
    plugin->hostSizeChanged(Rect25D(0, 0, 640, 480, 0));
    EXPECT_FALSE(plugin->isPreviousPageReady());
    EXPECT_FALSE(plugin->isCurrentPageReady()); // no centre until the next pre pass
    EXPECT_FALSE(plugin->isNextPageReady());
    EXPECT_TRUE(plugin->needsRedraw(clock.now()));
    // The old handle is still accepted. Had the drag counted, progress would have left 0.3: from
    // 400 to 600 is 0.25 of 800, or 0.3125 of 640.
    EXPECT_TRUE(plugin->UISendEvent(handle, datum(UIData::Drag, 600))); // no gesture: no effect
    EXPECT_DOUBLE_EQ(0.3, progress());
    // The new images carry the page background.
    plugin->hostSizeChanged(Rect25D(0, 0, kWidth, kHeight, 0));
    prePass();
    draw();
    std::vector<RGB> const line = row();
    // Progress is still 0.3, so the left image covers the first 240 pixels. The book has not drawn
    // into it, which leaves the cleared colour visible.
    EXPECT_TRUE(uniform(line, 0, 239, RGB{10, 20, 30}));
}

TEST_F(Turn, ABufferThatCannotBeMadeIsReportedAndPassedOnWithTheLockFree)
{
    // The zero width makes the buffer's constructor throw. The option is set before makePlugin(),
    // so the plug-in made there uses it.
    options.makeBuffer = [](int, int height, Vesk::Types::Color const& colour) {
        return boost::make_shared<Vesk::Core::OffscreenBuffer>(0, height, colour, false);
    };
    makePlugin();
    testing::internal::CaptureStdout();
    EXPECT_THROW(plugin->hostSizeChanged(Rect25D(0, 0, kWidth, kHeight, 0)), std::range_error);
    EXPECT_EQ("ERROR:  SwipeTurnPlugin OffscreenBuffer threw an exception Please inform width and height to create "
              "an offscreen buffer.\n",
              testing::internal::GetCapturedStdout());
    // The exception must release the lock on its way out, or this call would hang.
    EXPECT_TRUE(returnsPromptly([this] { plugin->notifyEvent(Event(Event::eFrameDrawn)); }));
}

TEST_F(Turn, TheQueriesAnswerFalseBeforeAnyImageIsMade)
{
    makePlugin();
    EXPECT_FALSE(plugin->isPreviousPageReady());
    EXPECT_FALSE(plugin->isCurrentPageReady());
    EXPECT_FALSE(plugin->isNextPageReady());
    // Starting from 5 shows that zeros are really written; null pointers are accepted for values
    // the caller does not want.
    double p = 5;
    int d = 5;
    plugin->getTransitionInfo(nullptr, nullptr);
    plugin->getTransitionInfo(&p, &d);
    EXPECT_EQ(0.0, p);
    EXPECT_EQ(0, d);
    // With no images made yet, both passes must return without touching the null stage.
    plugin->postRenderLoopPass(nullptr);
    plugin->preRenderLoopPass(nullptr, clock.now());
    EXPECT_FALSE(plugin->isCurrentPageReady());
}

} // namespace
