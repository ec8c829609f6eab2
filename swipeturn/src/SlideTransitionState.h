#pragma once

#include <Vesk/Core/UIEventHandler.h>
#include <Vesk/Core/UIHandle.h>
#include <Vesk/Types/Rect25D.h>

#include <boost/chrono.hpp>
#include <functional>
#include <boost/shared_ptr.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include <cstdint>

namespace Vesk {
namespace Core {
class NavigationHandler;
class PageTransitionPlugin;
}
namespace Plugin {

// Where the slide of a page turn stands and how it settles. The progress is 0 with the page at
// rest, +1 when the pages have slid one page width to the right (the left page fills the view)
// and -1 when they have slid one width to the left. A drag moves it with the finger; a swipe,
// a tap in the tap region or the end of a drag animates it toward the next whole value.
//
// Every operation holds the state's recursive lock for its whole length. It is called on the
// input thread, the render thread and the event bus thread; it never takes the plug-in's lock,
// so callers holding that lock may call in.
class SlideTransitionState {
public:
    typedef boost::chrono::steady_clock::time_point TimePoint;
    typedef std::function<TimePoint()> Clock;

    enum AnimationState { eIdle = 0, eAnimating = 1, eFinished = 2 };

    // The handle of one touch gesture.
    class Transaction : public Core::UIHandle {
    public:
        Transaction();
        ~Transaction() override;
        // A click of this gesture was already taken as a tap (or refused as one).
        bool tapHandled;
    };

    static int64_t const kNormalDuration = 300000;    // microseconds
    static int64_t const kFastFlipDuration = 200000;  // microseconds
    static int64_t const kFastFlipWindow = 500;       // milliseconds between two touch starts
    static float const kSwipeVelocity;
    static double const kCompletionThreshold;

    // The quadratic ease-in-out on a time fraction, and its inverse on a progress fraction.
    static double easeInOut(double t);
    static double easeInOutInverse(double y);

    // The clock gives "now" for the touch times and the animation; a frame time handed to
    // update must come from the same clock.
    explicit SlideTransitionState(Clock const& clock);
    ~SlideTransitionState();
    SlideTransitionState(SlideTransitionState const&) = delete;
    SlideTransitionState& operator=(SlideTransitionState const&) = delete;

    // A touch gesture begins at (x, y). While an animation runs only the fast-flip flag moves.
    boost::shared_ptr<Transaction> beginGesture(boost::shared_ptr<Core::NavigationHandler> const& navigation, float x,
                                                float y);
    void updateFastFlip();
    // Reads which way the document can turn; both ways are refused without a handler.
    void updateAllowedDirections(boost::shared_ptr<Core::NavigationHandler> const& navigation);
    // True when the datum is consumed. The rectangle is the plug-in's; the plug-in answers the
    // tap-region test. A handle that is no Transaction of this state's kind changes nothing.
    bool handleEvent(boost::shared_ptr<Core::UIHandle> const& handle, Core::UIData const& datum,
                     Types::Rect25D const& rect, Core::PageTransitionPlugin const& plugin);
    // The gesture ends: a displaced page settles on the nearer whole value unless a swipe or a
    // tap has already chosen a direction.
    void release();
    // Stops the turn after a failed navigation and animates back to rest.
    void cancel(bool keepProgress);
    void startAnimation();
    // Advances the animation to the frame time; true when an animation ran in this frame.
    bool update(TimePoint const& frameTime);
    void reset();

    double getProgress() const;
    int getDirection() const;
    bool isIdle() const;
    bool isAnimating() const;
    bool isFinished() const;
    bool isFastFlip() const;
    bool isCancelled() const;
    // Length of the present (or last) animation in microseconds.
    int64_t getDuration() const;

private:
    mutable boost::recursive_mutex m_lock;
    Clock m_clock;
    double m_progress;
    float m_startX;
    int m_direction;
    int m_animationState;
    bool m_fastFlip;
    int64_t m_duration;
    TimePoint m_lastTouchTime;
    bool m_mayMovePositive;
    bool m_mayMoveNegative;
    TimePoint m_animationStart;
    TimePoint m_animationEnd;
    bool m_cancelled;
};

} // namespace Plugin
} // namespace Vesk
