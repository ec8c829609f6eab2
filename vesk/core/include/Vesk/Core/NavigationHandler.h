/*
 * Declares the interface through which a content view is navigated and the notifications that
 * report the outcome. Callers ask a NavigationHandler to move, and the returned bool covers only
 * the request; the page reached arrives separately through the registered NavigationListener
 * objects. Start notifications carry one page range, while end, layout and page-change
 * notifications carry both the page reached and the page left. The handler and listener are purely
 * abstract apart from their destructors, so an implementation must supply every operation.
 */
#pragma once

#include <Vesk/Core/BookInfo.h>
#include <Vesk/Core/Export.h>
#include <Vesk/Types/PositionRange.h>

#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace Vesk {
namespace Core {

// The page a navigation concerns and whether it is a page turn.
class VESK_CORE_API NavigationTransitionEventArgs {
public:
    // An empty range pointer gives two default positions.
    NavigationTransitionEventArgs(boost::shared_ptr<Types::PositionRange> range, bool pageTurn);
    virtual ~NavigationTransitionEventArgs();
    // The reference points into this object, so a listener that needs the range after the callback
    // must copy it.
    Types::PositionRange const& getPositionRange() const { return m_range; }
    bool isPageTurn() const { return m_pageTurn; }

private:
    // Held by value, so the arguments stay valid after the shared pointer given to the constructor
    // is released.
    Types::PositionRange m_range;
    bool m_pageTurn;
};

// The page reached (in the base) and the page left.
class VESK_CORE_API NavigationTransitionEndEventArgs : public NavigationTransitionEventArgs {
public:
    // Both ranges have the same type, so swapping them compiles silently: the page left comes
    // first, although the base class stores the page reached.
    NavigationTransitionEndEventArgs(boost::shared_ptr<Types::PositionRange> left,
                                     boost::shared_ptr<Types::PositionRange> reached, bool pageTurn);
    ~NavigationTransitionEndEventArgs() override;
    Types::PositionRange const& getPreviousPositionRange() const { return m_previous; }

private:
    Types::PositionRange m_previous;
};

class VESK_CORE_API NavigationListener {
public:
    virtual void onPageTransitionStart(NavigationTransitionEventArgs const& args) = 0;
    virtual void onPageTransitionAnimationEnd(bool completed) = 0;
    virtual void onPageTransitionEnd(NavigationTransitionEndEventArgs const& args) = 0;
    virtual void onGotoTransitionStart(NavigationTransitionEventArgs const& args) = 0;
    virtual void onGotoTransitionEnd(NavigationTransitionEndEventArgs const& args) = 0;
    virtual void onNavigationLayoutEnd(NavigationTransitionEndEventArgs const& args) = 0;
    virtual void onPageChange(NavigationTransitionEndEventArgs const& args) = 0;
    virtual void onExternalFullscreenViewOpened() = 0;
    virtual void onExternalFullscreenViewClosed() = 0;
    virtual void onViewportChanged() = 0;
    // A raw pointer conveys no ownership or lifetime; copy the text during the call if it is
    // needed later.
    virtual void onExternalLinkClicked(char const* url) = 0;
    virtual ~NavigationListener();
};

// Navigation in a content view; supplied by the book. The goto operations answer whether the
// request was accepted.
class VESK_CORE_API NavigationHandler {
public:
    virtual bool gotoFirstPage() = 0;
    virtual bool gotoLastPage() = 0;
    virtual bool gotoStartReadingLocation() = 0;
    virtual bool gotoCoverPage() = 0;
    virtual bool gotoTableOfContentsPage() = 0;
    virtual bool gotoLocation(int64_t location) = 0;
    virtual bool gotoPosition(Types::Position const& position) = 0;
    virtual bool gotoNextPage() = 0;
    virtual bool gotoPreviousPage() = 0;
    virtual bool gotoNextSection() = 0;
    virtual bool gotoPreviousSection() = 0;
    virtual bool gotoSection(unsigned int index) = 0;
    virtual void refresh() = 0;
    virtual void setEditMode(bool editing) = 0;
    // The count is unsigned, so the direction comes from the choice of method and cannot be
    // reversed with a negative number.
    virtual bool gotoLeftPage(bool queued, unsigned int count) = 0;
    virtual bool gotoRightPage(bool queued, unsigned int count) = 0;
    virtual bool canGotoNextPage() const = 0;
    virtual bool canGotoPreviousPage() const = 0;
    virtual bool canGotoTOCPage() const = 0;
    virtual bool canGotoCoverPage() const = 0;
    // Whether the position is on the shown page.
    virtual bool contains(Types::Position const& position) const = 0;
    // An implementation that stores this shared pointer keeps the listener alive until it is
    // removed.
    virtual void addNavigationListener(boost::shared_ptr<NavigationListener> listener) = 0;
    virtual void removeNavigationListener(boost::shared_ptr<NavigationListener> listener) = 0;
    // Returned by value, so the result is a snapshot that does not follow later page changes.
    virtual Types::Position getFirstVisiblePosition() const = 0;
    virtual Types::Position getLastVisiblePosition() const = 0;
    virtual BookInfo::eReadingDirection getReadingDirection() = 0;
    virtual bool openComponentViewer(Types::Position const& start, Types::Position const& end) = 0;
    virtual ~NavigationHandler();
};

} // namespace Core
} // namespace Vesk
