#pragma once

#include "SlideTransitionState.h"

#include <Vesk/Core/Event.h>
#include <Vesk/Core/VeskPlugin.h>
#include <Vesk/Types/Color.h>
#include <Vesk/Types/Rect25D.h>

#include <boost/any.hpp>
#include <boost/atomic.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/mutex.hpp>

#include <functional>
#include <memory>
#include <string>

namespace Vesk {
namespace Core {
class EventHandler;
class GLSLProgram;
class OffscreenBuffer;
class RenderingStage;
}
namespace Utils {
class AndroidSpinnerDrawable;
class GLESDrawingHelper;
}
namespace Plugin {

class RenderedPage;

// The page-transition plug-in: while the user drags, swipes or taps, the page shown slides
// sideways and the neighbouring page slides in beside it; when the gesture ends the slide
// settles on the new page or springs back.
//
// The book adapter renders the document into the offscreen buffer of the rendering stage below;
// before every frame this plug-in hands that stage the buffer of whichever of its three page
// images (left, centre, right) the document is being rendered into, and it draws the three as
// textured quads shifted by the slide's progress. To show a neighbour it moves the document to
// that side through the host's navigation handler; bus event 2 (a page was rendered) marks the
// image ready and event 8 (a queued navigation failed) repeats or cancels the move. It posts 5
// and 6 before it moves the document left or right, and 4 (bool: the page changed) when a
// transition has finished.
//
// Threads: the render thread runs the GL and render-loop operations, the input thread the
// UI-handler operations, the event bus thread notifyEvent. The plug-in lock (not recursive)
// guards the page images and the page position and is always taken before the transition
// state's lock. The current transaction, the flags and the rectangle are safe to read from any
// thread. Always owned by a shared pointer.
class SwipeTurnPlugin : public Core::PageTransitionPlugin, public Core::EventObserver {
public:
    enum PagePosition { eLeftPage = 0, eCentrePage = 1, eRightPage = 2 };

    typedef std::function<boost::shared_ptr<Core::OffscreenBuffer>(int width, int height,
                                                                   Types::Color const& clearColor)>
        BufferFactory;

    // What the plug-in takes from its surroundings. The defaults are the steady clock, the
    // slide's shaders and offscreen buffers without depth.
    struct Options {
        Options();
        SlideTransitionState::Clock clock;
        char const* vertexShader;
        char const* fragmentShader;
        BufferFactory makeBuffer;
    };

    explicit SwipeTurnPlugin(Options const& options = Options());
    ~SwipeTurnPlugin() override;
    SwipeTurnPlugin(SwipeTurnPlugin const&) = delete;
    SwipeTurnPlugin& operator=(SwipeTurnPlugin const&) = delete;

    // VeskPlugin
    std::string const getName() const override;
    boost::any const execute(boost::any const& argument) override;

    // OnScreenPlugin: the rectangle is kept where every thread may read it.
    void hostSizeChanged(Types::Rect25D const& hostRect) override;
    Types::Rect25D getRect() const override;
    void setRect(Types::Rect25D const& rect) override;

    // GLESPlugin
    void drawFrame(TimePoint const& now) override;
    bool needsRedraw(TimePoint const& now) override;
    void preRenderLoopPass(Core::RenderingStage* stage, TimePoint const& now) override;
    void postRenderLoopPass(Core::RenderingStage* stage) override;

    // PageTransitionPlugin
    bool gotoNextPage() override;
    bool gotoPreviousPage() override;
    void setSpinnerEnabled(bool enabled) override;
    bool isSpinnerEnabled() const override;
    // Whether a tap at (x, y) in plug-in coordinates turns the page: near either side and below
    // the band of the reading chrome.
    bool isWithinTapTransitionRegion(float x, float y) const override;

    // UIEventHandler
    boost::shared_ptr<Core::UIHandle> UIStartTransaction(float x, float y, Core::UIData::TransactionType type) override;
    bool UISendEvent(boost::shared_ptr<Core::UIHandle> handle, Core::UIData const& data) override;
    void UIEndTransaction(boost::shared_ptr<Core::UIHandle> handle) override;

    // EventObserver: 2 marks the image being rendered into as ready, 8 handles a failed move.
    void notifyEvent(Core::Event const& event) override;

    // Writes the progress and the direction of the slide to the pointers that are not null.
    void getTransitionInfo(double* progress, int* direction) const;
    bool isTransitionInProgress() const;
    bool isTransitionCancelled() const;
    bool isInFastFlipMode() const;
    bool wasLastTransitionFast() const;
    // Ready flags of the left, centre and right images; false for an image not made yet.
    bool isPreviousPageReady() const;
    bool isCurrentPageReady() const;
    bool isNextPageReady() const;
    bool pageNeedsRedraw() const;
    bool spinnerNeedsRedraw() const;

protected:
    void attached() override;
    void detaching() override;
    void doInitGC() override;
    void doFinalizeGC() override;

private:
    void drawPages(double progress);
    void drawQuad(int quad, boost::shared_ptr<RenderedPage> const& page);
    void checkSpinnerDraw(double progress);
    void makeSpinner();
    // The callers of these hold the plug-in lock.
    void endGesture();
    void moveTo(PagePosition position);
    boost::shared_ptr<RenderedPage> getCurrentRenderedPage() const;
    boost::shared_ptr<RenderedPage> pageAt(int position) const;
    void renderingComplete();
    void onAsyncNavigationFailed();
    // The host's event bus; empty when the host or its bus is gone.
    boost::shared_ptr<Core::EventHandler> eventBus() const;
    boost::shared_ptr<Core::EventObserver> asObserver();
    void postEvent(Core::Event::EventType type, boost::any const& data);
    boost::shared_ptr<RenderedPage> makePage(boost::shared_ptr<Core::PluginHost> const& host,
                                             Types::Color const& colour);
    void setRedraw();

    Options const m_options;
    boost::shared_ptr<Core::GLSLProgram> m_program;
    float m_pmv[16];
    int m_pmvLocation;
    int m_vertexLocation;
    int m_uvLocation;
    int m_samplerLocation;
    unsigned int m_vertexBuffer;
    boost::atomic<bool> m_spinnerNeedsRedraw;
    boost::atomic<bool> m_pageNeedsRedraw;
    boost::atomic<bool> m_spinnerEnabled;
    // Read and replaced with the atomic operations of boost::shared_ptr.
    boost::shared_ptr<SlideTransitionState::Transaction> m_currentTransaction;
    // Replaced on the render thread under the plug-in lock with atomic stores; other threads
    // read them with atomic loads.
    boost::shared_ptr<RenderedPage> m_leftPage;
    boost::shared_ptr<RenderedPage> m_centrePage;
    boost::shared_ptr<RenderedPage> m_rightPage;
    boost::shared_ptr<Utils::GLESDrawingHelper> m_drawingHelper;
    boost::shared_ptr<Utils::AndroidSpinnerDrawable> m_spinner;
    PagePosition m_pagePosition;
    std::unique_ptr<SlideTransitionState> m_transitionState;
    boost::mutex m_pluginLock;
    // The redraw flag as every thread sets it; needsRedraw also answers the base's flag, which
    // the base sets on the render thread.
    boost::atomic<bool> m_redraw;
    mutable boost::mutex m_rectLock;
    Types::Rect25D m_sharedRect;
};

} // namespace Plugin
} // namespace Vesk
