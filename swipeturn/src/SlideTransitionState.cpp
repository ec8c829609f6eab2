/*
 * Turns touch data into a signed slide progress and animates it back to rest or on to a full page.
 * beginGesture notes the start point and the allowed sides, handleEvent moves the progress or
 * picks a direction, release picks one if none was chosen, and startAnimation fixes the time span
 * that update walks through frame by frame. A finished slide waits for the plug-in to take it over
 * and call reset; until then gesture data are swallowed. Methods call one another with m_lock
 * held, so the mutex has to be recursive.
 */
#include "SlideTransitionState.h"

#include <Vesk/Core/BookInfo.h>
#include <Vesk/Core/NavigationHandler.h>
#include <Vesk/Core/VeskPlugin.h>

#include <boost/make_shared.hpp>
#include <boost/thread/lock_guard.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vesk {
namespace Plugin {

using Core::UIData;

namespace {

typedef boost::lock_guard<boost::recursive_mutex> Lock;

double clamp(double value, double low, double high) { return std::min(high, std::max(low, value)); }

// A displacement toward the side of dx is allowed; dx = 0 needs both sides.
bool allowed(float dx, bool mayMovePositive, bool mayMoveNegative)
{
    if (dx <= 0 && !mayMoveNegative)
        return false;
    if (dx >= 0 && !mayMovePositive)
        return false;
    return true;
}

} // namespace

// The values stand in the class; these definitions give the constants storage, which binding them
// to a reference needs.
int64_t const SlideTransitionState::kNormalDuration;
int64_t const SlideTransitionState::kFastFlipDuration;
int64_t const SlideTransitionState::kFastFlipWindow;
float const SlideTransitionState::kSwipeVelocity = 500.0f;
double const SlideTransitionState::kCompletionThreshold = 0.5;

SlideTransitionState::Transaction::Transaction() : tapHandled(false) {}
SlideTransitionState::Transaction::~Transaction() {}

// Two parabolas that meet at t = 0.5 with the value 0.5. The second equals 1 - 2(1 - t)^2, so t =
// 0.75 gives 0.875.
double SlideTransitionState::easeInOut(double t)
{
    if (t < 0.5)
        return 2 * t * t;
    return 4 * t - 2 * t * t - 1;
}

// Solves each half of easeInOut for t: y = 0.875 gives 1 - sqrt(0.0625) = 0.75. The fabs keeps the
// root real should y land slightly above 1.
double SlideTransitionState::easeInOutInverse(double y)
{
    if (y < 0.5)
        return std::sqrt(0.5 * y);
    return 1 - std::sqrt(0.5 * std::fabs(1 - y));
}

SlideTransitionState::SlideTransitionState(Clock const& clock)
    : m_clock(clock), m_progress(0), m_startX(0), m_direction(0), m_animationState(eIdle), m_fastFlip(false),
      m_duration(kNormalDuration), m_lastTouchTime(), m_mayMovePositive(false), m_mayMoveNegative(false),
      m_animationStart(), m_animationEnd(), m_cancelled(false)
{
}

SlideTransitionState::~SlideTransitionState() {}

boost::shared_ptr<SlideTransitionState::Transaction>
SlideTransitionState::beginGesture(boost::shared_ptr<Core::NavigationHandler> const& navigation, float x, float)
{
    Lock lock(m_lock);
    updateFastFlip();
    if (m_animationState == eIdle) {
        // These three belong to the slide under way, so a touch that lands during an animation
        // must not replace them.
        m_startX = x;
        updateAllowedDirections(navigation);
        m_direction = 0;
    }
    return boost::make_shared<Transaction>();
}

// The gap is compared in whole milliseconds: 499 after the last touch is fast, 500 is not.
// startAnimation reads the flag to choose its duration.
void SlideTransitionState::updateFastFlip()
{
    Lock lock(m_lock);
    TimePoint const now = m_clock();
    // The first touch has no predecessor to be quick after.
    m_fastFlip = m_lastTouchTime != TimePoint() &&
                 boost::chrono::duration_cast<boost::chrono::milliseconds>(now - m_lastTouchTime).count() <
                     kFastFlipWindow;
    m_lastTouchTime = now;
}

void SlideTransitionState::updateAllowedDirections(boost::shared_ptr<Core::NavigationHandler> const& navigation)
{
    Lock lock(m_lock);
    m_mayMovePositive = false;
    m_mayMoveNegative = false;
    if (!navigation)
        return;
    // A positive slide uncovers the left page, so it is tied to whichever turn has its page on the
    // left.
    Core::BookInfo::eReadingDirection const reading = navigation->getReadingDirection();
    // Reading directions 1 and 3 have the previous page on the left.
    if (reading == Core::BookInfo::eVerticalLeftToRight || reading == Core::BookInfo::eHorizontalLeftToRight) {
        m_mayMovePositive = navigation->canGotoPreviousPage();
        m_mayMoveNegative = navigation->canGotoNextPage();
    } else {
        m_mayMovePositive = navigation->canGotoNextPage();
        m_mayMoveNegative = navigation->canGotoPreviousPage();
    }
}

bool SlideTransitionState::handleEvent(boost::shared_ptr<Core::UIHandle> const& handle, UIData const& datum,
                                       Types::Rect25D const& rect, Core::PageTransitionPlugin const& plugin)
{
    Lock lock(m_lock);
    if (!handle)
        return false;
    boost::shared_ptr<Transaction> const transaction = boost::dynamic_pointer_cast<Transaction>(handle);
    if (!transaction)
        return true;
    // While a transition animates or waits to be committed, the gesture is swallowed.
    if (m_animationState != eIdle)
        return true;
    uint32_t const width = rect.getWidth();
    switch (datum.eventType) {
    case UIData::Drag: {
        float const dx = datum.x - m_startX;
        if (!allowed(dx, m_mayMovePositive, m_mayMoveNegative))
            return false;
        // Without a width (or with a coordinate that is no number) there is no progress to give.
        if (width == 0 || std::isnan(dx))
            return false;
        // With a width of 1000, a start at 200 and the finger at 500, the progress is 0.3.
        m_progress = clamp(static_cast<double>(dx) / width, -1.0, 1.0);
        // A drag leaves the direction open, so that release can choose it by distance.
        m_direction = 0;
        return true;
    }
    case UIData::Swipe: {
        // The last position is taken even from a slow swipe, so release judges the whole distance.
        float const dx = datum.x - m_startX;
        if (allowed(dx, m_mayMovePositive, m_mayMoveNegative) && width != 0 && !std::isnan(dx))
            m_progress = clamp(static_cast<double>(dx) / width, -1.0, 1.0);
        // A swipe's dx is measured against kSwipeVelocity. From 500 on it decides alone, whatever
        // the distance: a progress of -0.2 with a value of 600 slides back to 0.
        float const v = datum.dx;
        if (v >= kSwipeVelocity && m_mayMovePositive) {
            m_direction = 1;
            startAnimation();
            return true;
        }
        if (v <= -kSwipeVelocity && m_mayMoveNegative) {
            m_direction = -1;
            startAnimation();
            return true;
        }
        // A slower swipe toward an open side is consumed without a direction; release then settles
        // the page.
        if (v >= 0 && m_mayMovePositive)
            return true;
        if (v <= 0 && m_mayMoveNegative)
            return true;
        return false;
    }
    case UIData::Click:
        if (transaction->tapHandled)
            return false;
        [[fallthrough]];
    case UIData::UnconfirmedClick:
    case UIData::DoubleClick:
        // Set before the tests below, so a tap refused by them is not tried again by a later Click
        // of the same gesture.
        transaction->tapHandled = true;
        if (!plugin.isWithinTapTransitionRegion(datum.x, datum.y))
            return false;
        // A tap in the left half slides toward the left page, one in the right half toward the
        // right page.
        if (datum.x < static_cast<float>(width / 2)) {
            if (!m_mayMovePositive)
                return false;
            m_direction = 1;
        } else {
            if (!m_mayMoveNegative)
                return false;
            m_direction = -1;
        }
        startAnimation();
        return true;
    default:
        // A displaced page keeps the gesture to itself.
        return std::fabs(m_progress) > std::numeric_limits<double>::epsilon();
    }
}

void SlideTransitionState::release()
{
    Lock lock(m_lock);
    // A direction already chosen must not be overruled, and a page at rest has nothing to settle.
    if (m_direction != 0 || m_progress == 0)
        return;
    // A progress of 0.3 gets direction -1 and returns to 0; 0.6 gets direction 1 and runs on to 1.
    // Exactly 0.5 completes the turn.
    if (std::fabs(m_progress) < kCompletionThreshold || m_cancelled)
        m_direction = m_progress > 0 ? -1 : 1;
    else
        m_direction = m_progress > 0 ? 1 : -1;
    if (!m_cancelled)
        startAnimation();
}

void SlideTransitionState::cancel(bool keepProgress)
{
    Lock lock(m_lock);
    m_cancelled = true;
    if (!keepProgress)
        m_progress = 0;
    // The direction points back to rest. Even with nothing to slide an animation is started,
    // because it ends as finished and the reset that follows clears m_cancelled.
    m_direction = m_progress == 0 ? 0 : (m_progress > 0 ? -1 : 1);
    startAnimation();
}

void SlideTransitionState::startAnimation()
{
    Lock lock(m_lock);
    // The curve is entered part-way, so the page goes on from where the finger left it. For
    // progress 0.3 and direction 1, covered is 0.3 and c about 0.387; of 300000 microseconds some
    // 116000 count as elapsed and 184000 remain.
    double const p = m_progress;
    int const d = m_direction;
    // The share of the curve already behind the present progress.
    double covered = 0;
    if (p > 0)
        covered = d > 0 ? p : 1 - p;
    else if (p < 0)
        covered = d > 0 ? 1 + p : -p;
    double const c = easeInOutInverse(covered);
    m_duration = m_fastFlip ? kFastFlipDuration : kNormalDuration;
    int32_t const elapsed = static_cast<int32_t>(c * static_cast<double>(m_duration));
    m_animationStart = m_clock() - boost::chrono::microseconds(elapsed);
    m_animationEnd = m_clock() + boost::chrono::microseconds(m_duration - elapsed);
    m_animationState = eAnimating;
}

bool SlideTransitionState::update(TimePoint const& frameTime)
{
    Lock lock(m_lock);
    if (m_animationState != eAnimating)
        return false;
    int64_t const elapsed =
        boost::chrono::duration_cast<boost::chrono::microseconds>(frameTime - m_animationStart).count();
    // A frame stamped shortly before the start gives a negative time; its size is used, so 2 ms
    // early reads as 2 ms in.
    double const t = static_cast<double>(elapsed < 0 ? -elapsed : elapsed) / static_cast<double>(m_duration);
    // Past its end the curve would turn back; it stays at its end value instead.
    bool const curveComplete = t >= 1;
    double const h = curveComplete ? 1.0 : clamp(easeInOut(t), 0.0, 1.0);
    // The sign of the progress tells the side the page is on, and d whether it moves on or back:
    // from the right, direction -1 follows 1 - h down to 0. At exactly 0 the direction alone picks
    // the side.
    double const p = m_progress;
    int const d = m_direction;
    if (p > 0)
        m_progress = d == 1 ? h : 1 - h;
    else if (p < 0)
        m_progress = d == 1 ? h - 1 : -h;
    else
        m_progress = h * d;
    // Once the end time has passed, the progress is snapped to exactly -1, 0 or 1.
    if (m_clock() > m_animationEnd) {
        m_animationState = eFinished;
        if (m_progress > 0)
            m_progress = d == 1 ? 1 : 0;
        else if (m_progress < 0)
            m_progress = d == -1 ? -1 : 0;
        m_direction = 0;
    } else if (std::fabs(m_progress) >= 1 || curveComplete) {
        // A slide back that reached rest ends here too: from a progress of 0 the next frame
        // would carry it on past rest toward the other page.
        m_animationState = eFinished;
    }
    return true;
}

// The fast-flip flag and the duration are kept, so the length of the last transition can still be
// asked for.
void SlideTransitionState::reset()
{
    Lock lock(m_lock);
    m_progress = 0;
    m_direction = 0;
    m_animationState = eIdle;
    m_cancelled = false;
}

double SlideTransitionState::getProgress() const
{
    Lock lock(m_lock);
    return m_progress;
}

int SlideTransitionState::getDirection() const
{
    Lock lock(m_lock);
    return m_direction;
}

bool SlideTransitionState::isIdle() const
{
    Lock lock(m_lock);
    return m_animationState == eIdle;
}

bool SlideTransitionState::isAnimating() const
{
    Lock lock(m_lock);
    return m_animationState == eAnimating;
}

bool SlideTransitionState::isFinished() const
{
    Lock lock(m_lock);
    return m_animationState == eFinished;
}

bool SlideTransitionState::isFastFlip() const
{
    Lock lock(m_lock);
    return m_fastFlip;
}

bool SlideTransitionState::isCancelled() const
{
    Lock lock(m_lock);
    return m_cancelled;
}

int64_t SlideTransitionState::getDuration() const
{
    Lock lock(m_lock);
    return m_duration;
}

} // namespace Plugin
} // namespace Vesk
