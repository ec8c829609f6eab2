#pragma once

#include <Vesk/Core/Export.h>
#include <Vesk/Utils/SynchronizationCondition.h>

#include <boost/any.hpp>
#include <boost/chrono.hpp>
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace Vesk {
namespace Core {

// An event of a view's event bus. Copies clone the data and share the completion of a
// synchronous event.
class Event {
public:
    // The numbers are fixed between the libraries; other values pass through unchanged.
    enum EventType : int32_t {
        eContentReady = 1,             // bool: a turn or navigation ended and a frame was drawn
        eFrameDrawn = 2,
        eApplySettings = 3,            // shared pointer to the settings, synchronous
        ePageTransitionComplete = 4,   // bool
        eTurnToLeftPageStart = 5,
        eTurnToRightPageStart = 6,
        eNavigationRequestsQueued = 7,
        eQueuedNavigationFailed = 8,
        eMetric = 10,                  // map from property key to boost::any
        eNavigationEnd = 11,           // bool
        eNavigationStart = 12,
        eNavigationAction = 15,
        ePluginAction = 16
    };
    typedef boost::chrono::steady_clock Clock;

    // A synchronous event makes its poster wait until the bus has delivered it.
    Event(EventType type, boost::any const& data = boost::any(), bool synchronous = false)
        : m_type(type), m_data(data), m_time(Clock::now())
    {
        if (synchronous)
            m_completion = boost::make_shared<Utils::SynchronizationCondition>(true);
    }

    EventType getType() const { return m_type; }
    boost::any const& getData() const { return m_data; }
    Clock::time_point getTime() const { return m_time; }
    void setTime(Clock::time_point time) { m_time = time; }
    bool isSynchronous() const { return static_cast<bool>(m_completion); }
    boost::shared_ptr<Utils::SynchronizationCondition> const& getCompletion() const { return m_completion; }

private:
    EventType m_type;
    boost::any m_data;
    Clock::time_point m_time;
    boost::shared_ptr<Utils::SynchronizationCondition> m_completion;
};

// Receives the events of the channels and types it is registered for, on the bus's thread.
class VESK_CORE_API EventObserver {
public:
    EventObserver();
    EventObserver(EventObserver const& other);
    EventObserver& operator=(EventObserver const& other);
    virtual void notifyEvent(Event const& event) = 0;
    virtual ~EventObserver();
};

// Keys of the property map of a metric event.
VESK_CORE_API extern char const* const kTimestamp;
VESK_CORE_API extern char const* const kMetricName;
VESK_CORE_API extern char const* const kArticleID;
VESK_CORE_API extern char const* const kArticleTitle;
VESK_CORE_API extern char const* const kSegmentIndex;
VESK_CORE_API extern char const* const kSegmentCount;
VESK_CORE_API extern char const* const kIsPortraitOrientation;
VESK_CORE_API extern char const* const kHasAdvertisement;
VESK_CORE_API extern char const* const kMediaID;
VESK_CORE_API extern char const* const kOverlayID;
VESK_CORE_API extern char const* const kTargetURL;
VESK_CORE_API extern char const* const kPageChanged;
VESK_CORE_API extern char const* const kSegmentStart;
VESK_CORE_API extern char const* const kSegmentEnd;
VESK_CORE_API extern char const* const kResize;
VESK_CORE_API extern char const* const kStartMediaPlayback;
VESK_CORE_API extern char const* const kEndMediaPlayback;
VESK_CORE_API extern char const* const kLinkClicked;

} // namespace Core
} // namespace Vesk
