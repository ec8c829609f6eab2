#pragma once

#include <Vesk/Core/Export.h>
#include <Vesk/Core/NavigationHandler.h>
#include <Vesk/Types/Position.h>

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/recursive_mutex.hpp>
#include <boost/weak_ptr.hpp>

#include <list>

namespace Vesk {
namespace Core {

// Back and forward history of the jumps a view makes (page turns are not recorded). Always
// held through a shared pointer, since it registers itself with the navigation handler.
// goBack and goForward hold the lock while they call the handler, so a handler that reports
// the jump start on the same thread re-enters it.
class VESK_CORE_API HistoryManager : public NavigationListener,
                                     public boost::enable_shared_from_this<HistoryManager> {
public:
    // With skipFirstJump set, the first jump after construction is not recorded.
    explicit HistoryManager(bool skipFirstJump = true);
    ~HistoryManager() override;

    // Moves the registration from the old handler (if alive) to the new one (if alive).
    virtual void setNavigationHandler(boost::weak_ptr<NavigationHandler> handler);
    virtual bool canGoBack() const;
    virtual bool canGoForward() const;
    // Goes to the newest back position; the shown position goes to the front of the forward
    // list. False, changing nothing, without a handler or history.
    virtual bool goBack();
    // Goes to the next forward position; the shown position goes to the end of the back list.
    virtual bool goForward();

    std::list<Types::Position> getBackList() const;
    std::list<Types::Position> getForwardList() const;

    void onPageTransitionStart(NavigationTransitionEventArgs const& args) override;
    void onPageTransitionAnimationEnd(bool completed) override;
    void onPageTransitionEnd(NavigationTransitionEndEventArgs const& args) override;
    // Records the position the jump starts from and empties the forward list.
    void onGotoTransitionStart(NavigationTransitionEventArgs const& args) override;
    void onGotoTransitionEnd(NavigationTransitionEndEventArgs const& args) override;
    void onNavigationLayoutEnd(NavigationTransitionEndEventArgs const& args) override;
    void onPageChange(NavigationTransitionEndEventArgs const& args) override;
    void onExternalFullscreenViewOpened() override;
    void onExternalFullscreenViewClosed() override;
    void onViewportChanged() override;
    void onExternalLinkClicked(char const* url) override;

private:
    mutable boost::recursive_mutex m_lock;
    std::list<Types::Position> m_back;
    std::list<Types::Position> m_forward;
    bool m_skipNextJump;
    boost::weak_ptr<NavigationHandler> m_navigationHandler;
};

} // namespace Core
} // namespace Vesk
